// One QApplication per GUI test program, created on first use and run offscreen.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <functional>
#include <memory>

inline QApplication& guiTestApp()
{
    static int g_argc = 1;
    static char g_name[] = "orvikview_test";
    static char* g_argv[] = {g_name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication g_app(g_argc, g_argv);
    return g_app;
}

// Runs `step` once the next modal dialog or box is up (polled from the event loop, never slept),
// giving up after `budgetMs` so a broken test fails instead of hanging.
inline void whenModalShown(std::function<void(QWidget*)> step, int budgetMs = 5000)
{
    auto* poll = new QTimer;
    auto elapsed = std::make_shared<int>(0);
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, [poll, elapsed, step, budgetMs]() {
        *elapsed += 5;
        QWidget* modal = QApplication::activeModalWidget();
        if (modal != nullptr && modal->isVisible()) {
            poll->stop();
            poll->deleteLater();
            step(modal);
        } else if (*elapsed > budgetMs) {
            poll->stop();
            poll->deleteLater();
            const auto tops = QApplication::topLevelWidgets();
            for (QWidget* w : tops) {
                if (auto* d = qobject_cast<QDialog*>(w); d != nullptr && d->isVisible())
                    d->reject();
            }
        }
    });
    poll->start();
}
