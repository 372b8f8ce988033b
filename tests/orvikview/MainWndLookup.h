// The main window's own actions and menus, found by their object names; a missing one fails the test.
#pragma once

#include "orvikview/app/shell/MainWnd.h"

#include <QAction>
#include <QMenu>
#include <QString>

#include <gtest/gtest.h>

inline QAction* act(MainWnd& w, const char* name)
{
    auto* a = w.findChild<QAction*>(QString::fromLatin1(name));
    EXPECT_NE(a, nullptr) << name;
    return a;
}

inline QMenu* menuOf(MainWnd& w, const char* name)
{
    auto* m = w.findChild<QMenu*>(QString::fromLatin1(name));
    EXPECT_NE(m, nullptr) << name;
    return m;
}
