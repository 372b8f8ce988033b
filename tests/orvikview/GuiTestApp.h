// One QApplication per GUI test program, created on first use and run offscreen.
#pragma once

#include "orvikview/pages/initQmlEngine.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QQmlEngine>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

inline QApplication& guiTestApp()
{
    static int g_argc = 1;
    static char g_name[] = "orvikview_test";
    static char* g_argv[] = {g_name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never destroyed: a QApplication torn down among the exit-time statics runs Qt's clean-up
    // after parts of Qt are already gone (a crash at exit under xcb).
    static QApplication* g_app = new QApplication(g_argc, g_argv);
    // The shared Qt Quick engine hangs off the application, which is never destroyed; what QML
    // keeps in its own heap is freed only by the engine, so it goes once every test has run.
    struct QmlEngineRelease : ::testing::Environment {
        void TearDown() override { delete sharedQmlEngine(); }
    };
    static const bool g_released = (::testing::AddGlobalTestEnvironment(new QmlEngineRelease), true);
    (void)g_released;
    return *g_app;
}

// Polls every 5 ms from the event loop (never sleeps) for `find` to give a visible window, runs
// `step` on it once, and stops when that window closes. When `budgetMs` pass without that, it
// stops and `giveUp` gets the window still open (after the step) or the one `find` gives (before
// it), and whether the step ran.
inline void whenWindowShown(std::function<QWidget*()> find, std::function<void(QWidget*)> step, int budgetMs,
                            std::function<void(QWidget* stuck, bool stepped)> giveUp)
{
    auto* poll = new QTimer;
    auto ticks = std::make_shared<int>(0);
    auto target = std::make_shared<QPointer<QWidget>>();
    auto stepped = std::make_shared<bool>(false);
    const int limit = budgetMs / 5;
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, [=]() {
        ++*ticks;
        if (!*stepped) {
            QWidget* shown = find();
            if (shown != nullptr && shown->isVisible()) {
                *stepped = true;
                *target = shown;
                *ticks = 0;
                step(shown);
                return;
            }
        } else if (target->isNull() || !(*target)->isVisible()) {
            poll->stop();
            poll->deleteLater();
            return;
        }
        if (*ticks > limit) {
            poll->stop();
            poll->deleteLater();
            giveUp(*stepped ? target->data() : find(), *stepped);
        }
    });
    poll->start();
}

// Runs `step` once the next modal dialog or box is up. A dialog still open `budgetMs` after that
// (or no dialog at all by then) is rejected, so a broken test fails on its expectations instead
// of hanging in the modal loop.
inline void whenModalShown(std::function<void(QWidget*)> step, int budgetMs = 5000)
{
    whenWindowShown(&QApplication::activeModalWidget, std::move(step), budgetMs, [](QWidget* stuck, bool) {
        if (auto* d = qobject_cast<QDialog*>(stuck); d != nullptr && d->isVisible()) {
            ADD_FAILURE() << "modal dialog left open: " << d->windowTitle().toStdString();
            d->reject();
        }
    });
}

// Runs `step` once the next popup (a context menu run modally by a press handler) is up. A popup
// still open `budgetMs` after that (or none at all by then) is closed with a failure, so the press
// handler returns instead of hanging in the menu's loop.
inline void whenPopupShown(std::function<void(QWidget*)> step, int budgetMs = 5000)
{
    whenWindowShown(&QApplication::activePopupWidget, std::move(step), budgetMs, [](QWidget* stuck, bool stepped) {
        if (stuck != nullptr && stuck->isVisible()) {
            ADD_FAILURE() << "popup left open";
            stuck->close();
        } else if (!stepped) {
            ADD_FAILURE() << "no popup was shown";
        }
    });
}
