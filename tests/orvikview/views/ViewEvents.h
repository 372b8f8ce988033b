// Driving the block views in tests: typed entries, wheel turns, slider drags, focus, waits on events.
#pragma once

#include "tests/orvikview/controls/ControlEvents.h"
#include "tests/support/PollUntil.h"

#include <QAbstractSpinBox>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QWheelEvent>

#include <chrono>

// Polls pred while the GUI thread's events (timers included) run.
template <typename Pred>
bool processUntil(Pred&& pred, std::chrono::milliseconds limit = std::chrono::milliseconds(3000))
{
    return fakes::pollUntil(std::forward<Pred>(pred), limit, [](std::chrono::milliseconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QTest::qSleep(1);
        return true;
    });
}

// One wheel notch; returns whether the event was accepted.
inline bool wheelOver(QWidget& w, int delta = 120)
{
    const QPointF at(w.width() / 2.0, w.height() / 2.0);
    QWheelEvent ev(at, w.mapToGlobal(at.toPoint()), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
    QApplication::sendEvent(&w, &ev);
    return ev.isAccepted();
}

// Replaces the box's text and presses Return (the box reports on Return: keyboard tracking is off).
inline void typeInto(QAbstractSpinBox& box, const QString& text)
{
    box.findChild<QLineEdit*>()->selectAll();
    QTest::keyClicks(&box, text);
    QTest::keyClick(&box, Qt::Key_Return);
}

inline void focusIn(QWidget& w)
{
    QFocusEvent ev(QEvent::FocusIn, Qt::MouseFocusReason);
    QApplication::sendEvent(&w, &ev);
}

// Centre of the slider's handle as its style draws it now.
inline QPointF handleCentre(const QSlider& s)
{
    QStyleOptionSlider opt;
    opt.initFrom(&s);
    opt.subControls = QStyle::SC_All;
    opt.orientation = s.orientation();
    opt.minimum = s.minimum();
    opt.maximum = s.maximum();
    opt.sliderPosition = s.sliderPosition();
    opt.sliderValue = s.value();
    opt.singleStep = s.singleStep();
    opt.pageStep = s.pageStep();
    opt.upsideDown = s.invertedAppearance();
    return QRectF(s.style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, &s)).center();
}

// Presses the handle, moves it dx in `moves` equal steps, and releases it there.
inline void dragHandle(QSlider& s, double dx, int moves)
{
    const QPointF from = handleCentre(s);
    pressAt(s, from);
    for (int i = 1; i <= moves; ++i)
        moveTo(s, from + QPointF(dx * i / moves, 0));
    releaseAt(s, from + QPointF(dx, 0));
}

// The pressed flags (last argument) of every recorded emission, in order.
inline std::vector<bool> pressedFlags(const QSignalSpy& spy)
{
    std::vector<bool> flags;
    for (const auto& args : spy)
        flags.push_back(args.last().toBool());
    return flags;
}
