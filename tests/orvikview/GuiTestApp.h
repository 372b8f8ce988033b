// One QApplication per GUI test program, created on first use and run offscreen.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QPointer>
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
    return *g_app;
}

// Runs `step` once the next modal dialog or box is up (polled from the event loop, never slept).
// A dialog still open `budgetMs` after that (or no dialog at all by then) is rejected, so a
// broken test fails on its expectations instead of hanging in the modal loop.
inline void whenModalShown(std::function<void(QWidget*)> step, int budgetMs = 5000)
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
            QWidget* modal = QApplication::activeModalWidget();
            if (modal != nullptr && modal->isVisible()) {
                *stepped = true;
                *target = modal;
                *ticks = 0;
                step(modal);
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
            QWidget* stuck = *stepped ? target->data() : QApplication::activeModalWidget();
            if (auto* d = qobject_cast<QDialog*>(stuck); d != nullptr && d->isVisible()) {
                ADD_FAILURE() << "modal dialog left open: " << d->windowTitle().toStdString();
                d->reject();
            }
        }
    });
    poll->start();
}

// Runs `step` once the next popup (a context menu run modally by a press handler) is up, polled
// from the event loop. A popup still open `budgetMs` after that (or none at all by then) is
// closed with a failure, so the press handler returns instead of hanging in the menu's loop.
inline void whenPopupShown(std::function<void(QWidget*)> step, int budgetMs = 5000)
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
            QWidget* popup = QApplication::activePopupWidget();
            if (popup != nullptr && popup->isVisible()) {
                *stepped = true;
                *target = popup;
                *ticks = 0;
                step(popup);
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
            QWidget* stuck = *stepped ? target->data() : QApplication::activePopupWidget();
            if (stuck != nullptr && stuck->isVisible()) {
                ADD_FAILURE() << "popup left open";
                stuck->close();
            } else if (!*stepped) {
                ADD_FAILURE() << "no popup was shown";
            }
        }
    });
    poll->start();
}
