// The message-box seam: overrides answer boxes, the real box still runs and returns its button.
#include "orvikview/app/kit/MsgBox.h"
#include "orvikview/app/kit/askConfirm.h"
#include "tests/orvikview/GuiTestApp.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(MsgBox, OverrideSeesEveryKindAndReturnsItsAnswer)
{
    guiTestApp();
    std::vector<MsgBox::Request> seen;
    // The override lasts as long as this object, so the calls below are answered by the lambda and
    // no box blocks the test.
    MsgBox::Override answer([&](const MsgBox::Request& r) {
        seen.push_back(r);
        return int(QMessageBox::Ok);
    });

    EXPECT_EQ(MsgBox::critical(nullptr, QString(), "Core Broken"), QMessageBox::Ok);
    EXPECT_EQ(MsgBox::warning(nullptr, "w", "warn text"), QMessageBox::Ok);
    EXPECT_EQ(MsgBox::information(nullptr, "i", "info text"), QMessageBox::Ok);

    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].kind, MsgBox::Kind::Critical);
    EXPECT_TRUE(seen[0].title.isEmpty());
    EXPECT_EQ(seen[0].text, "Core Broken");
    EXPECT_EQ(seen[0].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    EXPECT_EQ(seen[1].kind, MsgBox::Kind::Warning);
    EXPECT_EQ(seen[2].kind, MsgBox::Kind::Information);
    EXPECT_EQ(seen[2].title, "i");
}

TEST(MsgBox, OverridesNestAndRestore)
{
    guiTestApp();
    int outer = 0;
    int inner = 0;
    MsgBox::Override a([&](const MsgBox::Request&) {
        ++outer;
        return int(QMessageBox::Cancel);
    });
    {
        // The newer override takes over while it lives; when b is destroyed at the end of the
        // block, a answers again.
        MsgBox::Override b([&](const MsgBox::Request&) {
            ++inner;
            return int(QMessageBox::Ok);
        });
        EXPECT_EQ(askConfirm("inner?", nullptr), QMessageBox::Ok);
    }
    EXPECT_EQ(askConfirm("outer?", nullptr), QMessageBox::Cancel);
    // One call each shows that the inner question was not passed on to the outer handler as well.
    EXPECT_EQ(inner, 1);
    EXPECT_EQ(outer, 1);
}

TEST(MsgBox, AskConfirmAsksTooltipWithCancelDefault)
{
    guiTestApp();
    MsgBox::Request got;
    // The request is copied, so its fields can be examined after askConfirm has returned.
    MsgBox::Override answer([&](const MsgBox::Request& r) {
        got = r;
        return int(QMessageBox::Cancel);
    });
    QWidget parent;
    EXPECT_EQ(askConfirm("Switch Preset(3) ?", &parent), QMessageBox::Cancel);
    EXPECT_EQ(got.kind, MsgBox::Kind::Question);
    EXPECT_EQ(got.parent, &parent);
    EXPECT_EQ(got.title, "Tooltip");
    EXPECT_EQ(got.text, "Switch Preset(3) ?");
    EXPECT_EQ(got.buttons, QMessageBox::Ok | QMessageBox::Cancel);
    EXPECT_EQ(got.defaultButton, QMessageBox::Cancel);
    EXPECT_TRUE(got.styleSheet.startsWith("QMessageBox {   background-color: #1e1e1e;"));
}

// The default handler runs a real box; driven from the event loop it returns what was pressed.
TEST(MsgBox, RealBoxReturnsPressedButton)
{
    guiTestApp();
    struct Case {
        const char* press;
        int expected;
    };
    const Case cases[] = {
        {"enter", QMessageBox::Cancel}, // Cancel is the default button
        {"ok", QMessageBox::Ok},
        {"escape", QMessageBox::Cancel},
    };
    for (const Case& c : cases) {
        QString title;
        // This has to be set up before askConfirm, which blocks until the box closes; the handler
        // then runs from the box's own event loop. title is captured by reference and outlives
        // that call.
        whenModalShown([&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            // A failed ASSERT here leaves only the lambda, not the test.
            ASSERT_NE(box, nullptr);
            title = box->windowTitle();
            const QString press = c.press;
            if (press == "ok")
                box->button(QMessageBox::Ok)->click();
            else if (press == "enter")
                QTest::keyClick(box, Qt::Key_Return);
            else
                QTest::keyClick(box, Qt::Key_Escape);
        });
        // Return and Escape both end in Cancel, so confirming takes a deliberate press of Ok.
        EXPECT_EQ(askConfirm("real?", nullptr), c.expected) << c.press;
        EXPECT_EQ(title, "Tooltip");
    }
}

} // namespace
