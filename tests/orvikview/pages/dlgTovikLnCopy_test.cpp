/*
 * Drives the copy dialog and its QML page as a user would: the fixture finds switches and the Copy
 * button in the item tree, clicks them through the widget, and the tests then read the accepted
 * flag and the zero-based channel and module sets. Modal runs go through runWith(), whose step
 * must end by closing the dialog, or run() does not return. The dialog uses a shared QML engine,
 * which each test deletes after the dialog is gone. One test without the fixture covers a page
 * that cannot be loaded.
 */
#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QQmlEngine>
#include <QQmlError>
#include <QQuickItem>
#include <QQuickWidget>
#include <QQuickWindow>
#include <QTest>

#include "orvikview/app/kit/GuiLog.h"
#include "orvikview/pages/dlgTovikLnCopy.h"
#include "orvikview/pages/initQmlEngine.h"
#include "tests/orvikview/GuiTestApp.h"
#include "tests/orvikview/ScreenshotFile.h"

#include <functional>
#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace {

// Repeater delegates are not QObject children of the page: walk the item tree.
void collectSwitches(QQuickItem* item, std::vector<QQuickItem*>& out)
{
    for (QQuickItem* child : item->childItems()) {
        // The class is matched by its meta-object name, because Qt keeps the C++ type in private
        // headers. A switch is added before its own children, so the list keeps tree order.
        if (child->inherits("QQuickSwitch"))
            out.push_back(child);
        collectSwitches(child, out);
    }
}

QString textOf(QQuickItem* item)
{
    return item->property("text").toString();
}

class CopyDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Qt needs the application object before the first widget is built.
        guiTestApp();
        m_dlg = std::make_unique<dlgTovikLnCopy>();
        ASSERT_NE(m_dlg->quickWidget()->rootObject(), nullptr);
    }

    // The engine goes with the test: what QML keeps in its own heap is freed only by the engine.
    void TearDown() override
    {
        // The dialog goes first, since its page still uses the engine.
        m_dlg.reset();
        delete sharedQmlEngine();
    }

    QQuickItem* root() const { return m_dlg->quickWidget()->rootObject(); }

    // The page's switches in tree order; a shown page is rendered first so that they have positions.
    std::vector<QQuickItem*> switches() const
    {
        if (m_dlg->isVisible())
            m_dlg->quickWidget()->grabFramebuffer();
        std::vector<QQuickItem*> out;
        collectSwitches(root(), out);
        return out;
    }
    QStringList switchTexts() const
    {
        QStringList t;
        for (QQuickItem* s : switches())
            t << textOf(s);
        return t;
    }
    QQuickItem* switchNamed(const QString& text) const
    {
        for (QQuickItem* s : switches())
            if (textOf(s) == text)
                return s;
        // A missing switch fails the test but does not stop it: click() ignores the null returned
        // here.
        ADD_FAILURE() << "no switch " << text.toStdString();
        return nullptr;
    }

    // A real click in the middle of the item, through the widget.
    void click(QQuickItem* item) const
    {
        if (item == nullptr)
            return;
        // Scene coordinates serve as widget coordinates because the page's root fills the widget.
        // A 40 by 20 item at (100, 50) is clicked at (120, 60).
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(m_dlg->quickWidget(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    }
    void clickAll(const QStringList& texts) const
    {
        // Each name is looked up afresh, so positions are current even if an earlier click moved
        // something.
        for (const QString& t : texts)
            click(switchNamed(t));
    }
    QQuickItem* copyButton() const
    {
        std::vector<QQuickItem*> all{root()};
        // A breadth-first search whose list grows during the loop; it goes by index because
        // push_back can invalidate iterators.
        for (size_t i = 0; i < all.size(); ++i) {
            if (all[i]->inherits("QQuickRoundButton"))
                return all[i];
            for (QQuickItem* c : all[i]->childItems())
                all.push_back(c);
        }
        ADD_FAILURE() << "no Copy button";
        return nullptr;
    }

    // Runs the dialog modally; step acts on it while it is up.
    void runWith(std::function<void()> step)
    {
        // The step is armed before run(), which blocks until the dialog closes.
        whenModalShown([step = std::move(step)](QWidget*) { step(); });
        m_dlg->run();
    }

    void resetSwitches()
    {
        // Emptying both lists first makes the page drop its switches. Setting a count of 8 over 8
        // would be no change, and the old switches would stay with their checked state.
        m_dlg->setButtonCount(0);
        m_dlg->setModuleList({});
        m_dlg->setButtonCount(8);
        m_dlg->setModuleList({"Gain", "Mute", "Polarity", "Delay", "Compress", "Limit", "EQ", "HLPF"});
    }

    std::unique_ptr<dlgTovikLnCopy> m_dlg;
};

} // namespace

TEST_F(CopyDialogTest, PageIsCompiledInAndLoadsWithoutErrors)
{
    QQuickWidget* w = m_dlg->quickWidget();
    QStringList errors;
    for (const QQmlError& e : w->errors())
        errors << e.toString();
    EXPECT_EQ(w->status(), QQuickWidget::Ready) << errors.join('\n').toStdString();
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    EXPECT_EQ(w->resizeMode(), QQuickWidget::SizeRootObjectToView);
    EXPECT_EQ(w->engine(), sharedQmlEngine());
    EXPECT_EQ(m_dlg->windowTitle(), QStringLiteral("Copy View"));
    EXPECT_TRUE(m_dlg->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_TRUE(m_dlg->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(root()->property("m_title").toString(), QStringLiteral("CH TITLE"));
    // Eight outputs is the starting state; the click tests rely on it when they press OUT5 without
    // setting a count.
    EXPECT_EQ(root()->property("m_buttonCount").toInt(), 8);
    EXPECT_FALSE(root()->property("m_isinDir").toBool());
}

TEST_F(CopyDialogTest, DialogBuiltFirstCreatesTheSharedEngineOnTheApplication)
{
    ASSERT_NE(sharedQmlEngine(), nullptr);
    EXPECT_EQ(sharedQmlEngine()->parent(), QCoreApplication::instance());
    EXPECT_EQ(QQuickWindow::sceneGraphBackend(), QStringLiteral("software"));
}

TEST_F(CopyDialogTest, SwitchTextsFollowDirectionAndCount)
{
    const QStringList modules{"Gain", "Mute", "Polarity", "Delay", "Compress", "Limit", "EQ", "HLPF"};
    struct Case {
        bool inDir;
        int count;
        QStringList channels;
        const char* why;
    };
    const Case cases[] = {
        {true, 4, {"A", "B", "C", "D"}, "inputs by letter"},
        {false, 2, {"OUT1", "OUT2"}, "outputs by number from 1"},
        {false, 0, {}, "no channel switches at all"},
    };
    // The cases share one dialog and never touch the module list, so the module switches must
    // follow the channel switches each time.
    for (const Case& c : cases) {
        m_dlg->setInDir(c.inDir);
        m_dlg->setButtonCount(c.count);
        EXPECT_EQ(switchTexts(), c.channels + modules) << c.why;
    }
    // The count is still 0 from the last case, so one module is all that is left.
    m_dlg->setModuleList({"EQ"});
    EXPECT_EQ(switchTexts(), QStringList{"EQ"}) << "module list replaced";
}

TEST_F(CopyDialogTest, ClicksChooseChannelsAndModules)
{
    runWith([&] {
        clickAll({"OUT2", "OUT5", "Gain", "EQ"});
        click(copyButton());
    });
    EXPECT_TRUE(m_dlg->m_accepted);
    // The sets hold zero-based positions: OUT2 is 1, OUT5 is 4, Gain is 0 and EQ is 6.
    EXPECT_EQ(m_dlg->m_channels, (std::set<int>{1, 4}));
    EXPECT_EQ(m_dlg->m_modules, (std::set<int>{0, 6}));
}

TEST_F(CopyDialogTest, SwitchTurnedOffLeavesTheChoice)
{
    runWith([&] {
        // OUT2 and Mute are pressed twice, so only OUT5 (4) and Delay (3) remain.
        clickAll({"OUT2", "OUT5", "OUT2", "Mute", "Delay", "Mute"});
        click(copyButton());
    });
    EXPECT_TRUE(m_dlg->m_accepted);
    EXPECT_EQ(m_dlg->m_channels, (std::set<int>{4}));
    EXPECT_EQ(m_dlg->m_modules, (std::set<int>{3}));
}

TEST_F(CopyDialogTest, CopyWithNothingOnIsAcceptedEmpty)
{
    runWith([&] { click(copyButton()); });
    // Empty sets can come with an accepted run, so a caller has to test the flag, not the sets.
    EXPECT_TRUE(m_dlg->m_accepted);
    EXPECT_TRUE(m_dlg->m_channels.empty());
    EXPECT_TRUE(m_dlg->m_modules.empty());
}

TEST_F(CopyDialogTest, ClosingTheWindowIsNotAccepted)
{
    runWith([&] {
        clickAll({"OUT1", "Gain"});
        QCloseEvent close; // what the window's close button sends
        QCoreApplication::sendEvent(m_dlg.get(), &close);
    });
    EXPECT_FALSE(m_dlg->isVisible());
    EXPECT_FALSE(m_dlg->m_accepted);
}

TEST_F(CopyDialogTest, NextRunStartsEmptyAndResetSwitchesComeBackUnchecked)
{
    runWith([&] {
        clickAll({"OUT3", "Limit"});
        click(copyButton());
    });
    ASSERT_TRUE(m_dlg->m_accepted);
    ASSERT_EQ(m_dlg->m_channels, (std::set<int>{2}));

    // The caller's order before each run: count 0 and an empty list, then the new values.
    resetSwitches();
    for (QQuickItem* s : switches())
        EXPECT_FALSE(s->property("checked").toBool()) << textOf(s).toStdString();
    ASSERT_EQ(switches().size(), 16u);

    bool emptyAtStart = false;
    runWith([&] {
        // Read inside the run: the previous one left the flag set and channel 2 chosen, and
        // afterwards the new choice would hide whether run() had cleared them.
        emptyAtStart = !m_dlg->m_accepted && m_dlg->m_channels.empty() && m_dlg->m_modules.empty();
        click(switchNamed("OUT1"));
        click(copyButton());
    });
    EXPECT_TRUE(emptyAtStart);
    EXPECT_EQ(m_dlg->m_channels, (std::set<int>{0}));
    EXPECT_TRUE(m_dlg->m_modules.empty());
}

TEST(CopyDialogNoPage, PageThatFailsLogsOnceAndSettersWarn)
{
    guiTestApp();
    std::vector<std::pair<int, QString>> lines;
    // The sink refers to a local list, so the previous one is put back before the test ends.
    auto previous = GuiLog::setSink([&](int level, const QString& text) { lines.emplace_back(level, text); });
    {
        dlgTovikLnCopy dlg(nullptr, QUrl(QStringLiteral("qrc:/qjs/noSuchPage.qml")));
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].first, GuiLog::Error);
        EXPECT_TRUE(lines[0].second.contains(QStringLiteral("noSuchPage.qml"))) << lines[0].second.toStdString();

        dlg.setTitle(QStringLiteral("x"));
        dlg.setModuleList({});
        dlg.setInDir(true);
        dlg.setButtonCount(2);
        // One error from the constructor plus a warning from each of the four setters.
        ASSERT_EQ(lines.size(), 5u);
        for (size_t i = 1; i < lines.size(); ++i)
            EXPECT_EQ(lines[i].first, GuiLog::Warn) << lines[i].second.toStdString();

        whenModalShown([&](QWidget* modal) { modal->close(); });
        dlg.run();
        EXPECT_FALSE(dlg.m_accepted);
    }
    GuiLog::setSink(previous);
    delete sharedQmlEngine();
}

TEST_F(CopyDialogTest, Screenshots)
{
    m_dlg->show();
    saveScreenshot(m_dlg->quickWidget()->grabFramebuffer(), QStringLiteral("copy_dialog_out"));

    m_dlg->setInDir(true);
    m_dlg->setButtonCount(4);
    saveScreenshot(m_dlg->quickWidget()->grabFramebuffer(), QStringLiteral("copy_dialog_in"));

    m_dlg->setInDir(false);
    resetSwitches();
    clickAll({"OUT2", "OUT5", "Gain", "EQ"});
    // The choice follows the clicks at once; Copy was not pressed.
    EXPECT_EQ(m_dlg->m_channels, (std::set<int>{1, 4}));
    saveScreenshot(m_dlg->quickWidget()->grabFramebuffer(), QStringLiteral("copy_dialog_checked"));
}
