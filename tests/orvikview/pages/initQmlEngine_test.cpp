/*
 * Checks that a QML engine is made once for a caller's pointer, belongs to the parent object, and
 * that the pointer turns null when the parent goes.
 */
#include <gtest/gtest.h>

#include <QObject>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QQuickWindow>

#include "orvikview/pages/initQmlEngine.h"
#include "tests/orvikview/GuiTestApp.h"

TEST(InitQmlEngine, SecondCallKeepsTheFirstEngineOwnedByTheParent)
{
    guiTestApp();
    QObject parent;
    QQmlEngine* slot = nullptr;
    initQmlEngine(&slot, &parent);
    ASSERT_NE(slot, nullptr);
    QQmlEngine* first = slot;
    initQmlEngine(&slot, &parent);
    EXPECT_EQ(slot, first);
    EXPECT_EQ(parent.findChildren<QQmlEngine*>().size(), 1);
    EXPECT_EQ(first->parent(), &parent);
    EXPECT_EQ(QQmlEngine::objectOwnership(first), QQmlEngine::CppOwnership);
    EXPECT_EQ(QQuickWindow::sceneGraphBackend(), QStringLiteral("software"));
    EXPECT_EQ(QQuickStyle::name(), QStringLiteral("Universal"));
}

TEST(InitQmlEngine, SlotIsClearedWhenTheParentGoes)
{
    guiTestApp();
    QQmlEngine* slot = nullptr;
    {
        // The inner scope destroys the parent, and the engine as its child, while slot is still
        // there to be read.
        QObject parent;
        initQmlEngine(&slot, &parent);
        ASSERT_NE(slot, nullptr);
    }
    EXPECT_EQ(slot, nullptr);
}
