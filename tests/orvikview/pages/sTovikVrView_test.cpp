// Fixed LN panel page: its form, the two floating PEQ windows and their lifetime.
#include "orvikview/pages/sTovikVrView.h"
#include "orvikview/views/viewPeqHlpf.h"
#include "tests/orvikview/GuiTestApp.h"

#include <QDial>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

namespace {

// Builds the page alone, finds its controls by object name and drives them by clicks or an emitted
// released(). The first test pins the fixed size, the dial ranges and the button states. The
// second follows the eight floating windows that the page holds without being their Qt parent,
// from hidden at the start, through opening by button, to their end with the page.
TEST(LnPanel, FixedSizeFormAndControlsThatOnlyChangeThemselves)
{
    guiTestApp();
    sTovikVrView page;
    EXPECT_EQ(page.objectName(), QStringLiteral("sTovikVrView"));
    EXPECT_EQ(page.minimumSize(), QSize(1045, 557));
    EXPECT_EQ(page.maximumSize(), QSize(1045, 557));
    // methodCount() includes inherited methods, so equality with QWidget means the class adds none
    // of its own.
    EXPECT_EQ(page.metaObject()->methodCount(), QWidget::staticMetaObject.methodCount()) << "no signals or slots";

    auto* logo = page.findChild<QLabel*>(QStringLiteral("label_logo"));
    ASSERT_NE(logo, nullptr);
    EXPECT_EQ(logo->size(), QSize(105, 105));
    EXPECT_FALSE(logo->pixmap(Qt::ReturnByValue).isNull());
    EXPECT_EQ(page.findChild<QLabel*>(QStringLiteral("label"))->text(), QStringLiteral("MIRTO47K"));

    for (const char* dial : {"dial_i1", "dial_o1", "dial__o2"}) {
        auto* d = page.findChild<QDial*>(QLatin1String(dial));
        ASSERT_NE(d, nullptr) << dial;
        EXPECT_EQ(d->minimum(), -60);
        EXPECT_EQ(d->maximum(), 12);
        EXPECT_EQ(d->value(), 0);
    }
    for (const char* b : {"pushButton_mutei1", "pushButton_invi1", "pushButton_muteo1", "pushButton_invo1",
                          "pushButton_muteo2", "pushButton_invo2"}) {
        auto* button = page.findChild<QPushButton*>(QLatin1String(b));
        ASSERT_NE(button, nullptr) << b;
        EXPECT_TRUE(button->isCheckable()) << b;
        // click() toggles a checkable button, so each one must start unchecked for the next check
        // to hold.
        button->click();
        EXPECT_TRUE(button->isChecked()) << b;
    }
    auto* far = page.findChild<QRadioButton*>(QStringLiteral("radioButton_far"));
    auto* near = page.findChild<QRadioButton*>(QStringLiteral("radioButton_near"));
    auto* many = page.findChild<QRadioButton*>(QStringLiteral("radioButton_1016"));
    far->click();
    near->click();
    EXPECT_FALSE(far->isChecked()) << "one choice among all ten";
    many->click();
    EXPECT_FALSE(near->isChecked());
    EXPECT_EQ(page.findChild<QGroupBox*>(QStringLiteral("groupBox_inpeq"))->findChildren<QRadioButton*>().size(), 10);
}

TEST(LnPanel, PeqWindowsOpenFromTheirButtonsAndDieWithThePage)
{
    guiTestApp();
    // A QPointer turns null when its object is destroyed. Both stand outside the block so they can
    // be read after the page is gone.
    QPointer<viewPeqHlpf> six;
    QPointer<viewPeqHlpf> seven;
    {
        sTovikVrView page;
        ASSERT_EQ(page.peqWindows().size(), 8);
        for (viewPeqHlpf* w : page.peqWindows()) {
            // With no parent, Qt does not delete these windows along with the page; the page has
            // to do it.
            EXPECT_EQ(w->parent(), nullptr);
            EXPECT_FALSE(w->isVisible());
            // In 8 bits 0.95 becomes 242 of 255, about 0.949, hence the tolerance.
            EXPECT_NEAR(w->windowOpacity(), 0.95, 0.005); // kept in 8 bits
            EXPECT_FALSE(w->testAttribute(Qt::WA_QuitOnClose)) << "a floating window never keeps the program up";
        }
        six = page.peqWindows()[6];
        seven = page.peqWindows()[7];
        auto* o1 = page.findChild<QPushButton*>(QStringLiteral("pushButton_o1peq"));
        emit o1->released();
        // A second release must leave the window open, not toggle it shut.
        emit o1->released();
        EXPECT_TRUE(six->isVisible());
        EXPECT_FALSE(seven->isVisible());
        emit page.findChild<QPushButton*>(QStringLiteral("pushButton_o2peq"))->released();
        EXPECT_TRUE(seven->isVisible());
        int open = 0;
        for (viewPeqHlpf* w : page.peqWindows())
            open += w->isVisible() ? 1 : 0;
        EXPECT_EQ(open, 2) << "windows 0 to 5 are never shown";
    }
    EXPECT_TRUE(six.isNull());
    EXPECT_TRUE(seven.isNull());
}

} // namespace
