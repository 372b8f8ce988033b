// Mouse and key events for the painted controls, sent straight to the widget with the button held.
#pragma once

#include "orvikview/app/kit/GuiLog.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStringList>
#include <QWidget>

inline void pressAt(QWidget& w, const QPointF& at, Qt::MouseButton button = Qt::LeftButton)
{
    QMouseEvent ev(QEvent::MouseButtonPress, at, button, button, Qt::NoModifier);
    QApplication::sendEvent(&w, &ev);
}

// A move has no causing button, so the button that stays down goes only into the held set; pass
// Qt::NoButton to imitate a plain hover.
inline void moveTo(QWidget& w, const QPointF& at, Qt::MouseButtons held = Qt::LeftButton)
{
    QMouseEvent ev(QEvent::MouseMove, at, Qt::NoButton, held, Qt::NoModifier);
    QApplication::sendEvent(&w, &ev);
}

// The held set is empty because Qt leaves the button that caused a release out of buttons().
inline void releaseAt(QWidget& w, const QPointF& at, Qt::MouseButton button = Qt::LeftButton)
{
    QMouseEvent ev(QEvent::MouseButtonRelease, at, button, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &ev);
}

inline void clickAt(QWidget& w, const QPointF& at, Qt::MouseButton button = Qt::LeftButton)
{
    pressAt(w, at, button);
    releaseAt(w, at, button);
}

inline bool keyPress(QWidget& w, int key)
{
    QKeyEvent ev(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(&w, &ev);
    // QWidget's default key handler ignores the event, so false means the key went unhandled. An
    // ignored key is offered to the parent widgets too, so true can come from an ancestor.
    return ev.isAccepted();
}

// Records the GUI log lines of one test.
struct LogRecorder {
    QStringList lines;
    // Declared after lines, so the list exists before the sink can append to it. The lambda keeps
    // this, so a recorder must stay where it was built.
    GuiLog::Sink previous = GuiLog::setSink([this](int, const QString& t) { lines.append(t); });
    ~LogRecorder() { GuiLog::setSink(previous); }
};
