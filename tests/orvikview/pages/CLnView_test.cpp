// LN device page: form, layout, selection and block pages, setters, languages, and the
// group-linked edits behind the send gate.
#include "orvikview/controls/q_group_table.h"
#include "orvikview/controls/q_push_finger.h"
#include "orvikview/controls/q_route_table.h"
#include "orvikview/pages/DelaySamples.h"
#include "orvikview/views/dlgGlobal.h"
#include "orvikview/views/dlgGroup.h"
#include "orvikview/views/viewBtnlist.h"
#include "orvikview/views/viewCompress.h"
#include "orvikview/views/viewDelay.h"
#include "orvikview/views/viewPeqHlpf.h"
#include "orvikview/views/viewPusherItem.h"
#include "orvikview/views/viewPushers.h"
#include "orvikview/views/viewRoute.h"
#include "tests/orvikview/pages/LnPageFixture.h"

#include <QAction>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>

#include <gtest/gtest.h>

namespace {

using namespace lntest;
using namespace pagetest;

// Reads the route table's state without adding to it: value() gives an empty inner map for an
// unknown input and false for an unknown output, so a crosspoint that was never set reads as off.
bool crosspoint(CLnView& p, int input, int output)
{
    return p.routeView()->table()->statusMap().value(uint32_t(input)).value(uint32_t(output), false);
}

// Gives null when the page has no label of that name; the callers use the result at once, so a
// renamed label crashes the test instead of failing an expectation.
QLabel* label(CLnView& p, const char* name)
{
    return p.findChild<QLabel*>(QLatin1String(name));
}

// The colour the fader itself holds, read through the strip, so the group tests check what
// setGroup() or a regrouping passed on and not a painted pixel.
QColor faderColour(CLnView& p, bool isin, int ch)
{
    return p.strip(isin)->item(ch)->finger()->group_color();
}

// The colour a linked fader should have. Group ids count from 0 while groupColor() is asked for
// the number after it, so id 4 takes groupColor(5), here with alpha 120.
QColor groupTint(int gid)
{
    QColor c = groupColor(gid + 1);
    c.setAlpha(120);
    return c;
}

// The colour of a fader that is linked to no other channel.
const QColor kGrey(31, 31, 31);

// --- form and layout ---

TEST(LnPageForm, ObjectNamesAndClassesAreThoseOtherCodeAddresses)
{
    auto page = makePage(kLn57);
    const struct {
        const char* name;
        const char* cls;
    } widgets[] = {
        {"frame_lnview", "QFrame"},
        {"widget_func", "QWidget"},
        {"widget_btnlist", "viewBtnlist"},
        {"widget_in", "viewPushers"},
        {"widget_presetroi", "QWidget"},
        {"widget_out", "viewPushers"},
        {"label_new_devname", "QLabel"},
        {"label_new_presetid", "QLabel"},
        {"label_new_presetname", "QLabel"},
        {"stackedWidget", "QStackedWidget"},
        {"widget_nav", "QWidget"},
        {"page_in_peq", "viewPeqHlpf"},
        {"page_in_delay", "viewDelay"},
        {"page_in_comp", "viewCompress"},
        {"page_io_route", "QWidget"},
        {"widget_ioroute", "viewRoute"},
        {"page_out_peq", "viewPeqHlpf"},
        {"page_out_delay", "viewDelay"},
        {"page_out_limit", "viewCompress"},
        {"pushButton_return", "QPushButton"},
        {"pushButton_file_save", "QPushButton"},
        {"pushButton_file_open", "QPushButton"},
        {"pushButton_preset", "QPushButton"},
        {"pushButton_copy", "QPushButton"},
        {"pushButton_rename", "QPushButton"},
        {"pushButton_global", "QPushButton"},
        {"label_home", "QLabel"},
        {"label_export", "QLabel"},
        {"label_import", "QLabel"},
        {"label_preset", "QLabel"},
        {"label_copy", "QLabel"},
        {"label_rename", "QLabel"},
        {"label_global", "QLabel"},
    };
    // The class name comes from the meta object and must match exactly, so a plain QWidget
    // standing where a view class belongs fails. ASSERT stops at a missing widget because the next
    // line dereferences it.
    for (const auto& w : widgets) {
        QWidget* found = page->findChild<QWidget*>(QLatin1String(w.name));
        ASSERT_NE(found, nullptr) << w.name;
        EXPECT_STREQ(found->metaObject()->className(), w.cls) << w.name;
    }
    EXPECT_EQ(page->objectName(), QStringLiteral("CLnView"));
    auto* stack = page->findChild<QStackedWidget*>(QStringLiteral("stackedWidget"));
    const char* order[] = {"page_in_peq",  "page_in_delay",  "page_in_comp",  "page_io_route",
                           "page_out_peq", "page_out_delay", "page_out_limit"};
    // The stack's page order has to equal the block ids, 0 for the input PEQ up to 6 for the
    // output limiter.
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(stack->widget(i)->objectName(), QLatin1String(order[i])) << i;

    auto* nav = page->findChild<QWidget*>(QStringLiteral("widget_nav"));
    EXPECT_EQ(nav->width(), 55);
    for (QPushButton* b : nav->findChildren<QPushButton*>()) {
        EXPECT_EQ(b->size(), QSize(50, 50)) << b->objectName().toStdString();
        EXPECT_EQ(b->iconSize(), QSize(30, 30));
    }
    EXPECT_EQ(label(*page, "label_rename")->height(), 30);
    EXPECT_EQ(label(*page, "label_home")->height(), 15);
    EXPECT_EQ(page->presetMenu()->actions().size(), 5);
    EXPECT_EQ(page->presetMenu()->actions().at(0)->text(), QStringLiteral("Store to Device (Ctrl+S)"));
    EXPECT_EQ(page->deviceRenameDialog()->windowTitle(), QStringLiteral("Device Rename"));
    EXPECT_EQ(page->presetRenameDialog()->windowTitle(), QStringLiteral("Preset Rename"));
    // An idle timer at the start means that the first edit of a drag is sent at once; see the gate
    // tests below.
    EXPECT_TRUE(page->groupTimer()->isSingleShot());
    EXPECT_FALSE(page->groupTimer()->isActive());
}

TEST(LnPageForm, ResizeSharesHeightAndWidth)
{
    // The stack gets 46 % of the page height and the preset area 15 % of the width, both cut to
    // whole pixels: 601 * 0.46 = 276.46 gives 276, and 1001 * 0.15 = 150.15 gives 150. The block
    // buttons keep 70 pixels at each size.
    const struct {
        QSize size;
        int stack;
        int preset;
        const char* why;
    } cases[] = {
        {{849, 508}, 233, 127, "the form's size: 233.68 and 127.35 cut"},
        {{1200, 700}, 322, 180, "whole products stay"},
        {{1001, 601}, 276, 150, "276.46 and 150.15 cut"},
    };
    auto page = makePage(kLn93);
    for (const auto& c : cases) {
        page->resize(c.size);
        QCoreApplication::processEvents();
        EXPECT_EQ(page->findChild<QStackedWidget*>(QStringLiteral("stackedWidget"))->height(), c.stack) << c.why;
        EXPECT_EQ(page->findChild<QWidget*>(QStringLiteral("widget_presetroi"))->width(), c.preset) << c.why;
        EXPECT_EQ(page->blockButtons()->height(), 70) << c.why;
    }
}

TEST(LnPageForm, ConstructionShowsInputPeqAndLabelsThePage)
{
    // A page built directly and not through makePage(), to see the state the constructor alone
    // leaves. The application object must exist before any widget is made.
    guiTestApp();
    CLnView page;
    EXPECT_EQ(page.currentBlock(), CLnView::InPeq);
    EXPECT_EQ(page.peqView(true)->bandCount(), 7);
    EXPECT_EQ(page.peqView(false)->bandCount(), 9);
    EXPECT_EQ(label(page, "label_new_devname")->text(), QStringLiteral("设备名称:  DevName"));
    EXPECT_EQ(label(page, "label_home")->text(), QStringLiteral("Home"));
    EXPECT_EQ(page.currentPreset(), 0);
    EXPECT_TRUE(page.composeAddr.empty());
}

// --- selection and block pages ---

TEST(LnPageSelection, BlockButtonsAndFadersMoveTheSelectionAsTheSideNeeds)
{
    // The page remembers one input and one output next to the side that is selected. A block
    // button of the other side brings back that side's remembered channel; a fader of the other
    // side opens that side's PEQ page, whatever block was open before.
    auto page = makePage(kLn57);
    viewBtnlist* b = page->blockButtons();

    // "Out Delay" while input B is selected: the last output (0 at first), and Out Delay stays.
    page->strip(true)->setSelected(1, false);
    b->setSelected(CLnView::OutDelay);
    EXPECT_FALSE(page->selIsInput());
    EXPECT_EQ(page->curOut(), 0);
    EXPECT_EQ(page->currentBlock(), CLnView::OutDelay);
    EXPECT_EQ(page->curIn(), 1);

    // Another output keeps the output page; an input fader goes back to In PEQ.
    page->strip(false)->setSelected(3, false);
    EXPECT_EQ(page->currentBlock(), CLnView::OutDelay);
    EXPECT_EQ(page->delayView(false)->findChild<QLabel*>(QStringLiteral("label_title"))->text(),
              QStringLiteral("OUT4 Delay"));
    page->strip(true)->setSelected(2, false);
    EXPECT_EQ(page->currentBlock(), CLnView::InPeq);

    // An input page while an output is selected selects the last input again.
    page->strip(false)->setSelected(5, false);
    EXPECT_EQ(page->currentBlock(), CLnView::OutPeq);
    b->setSelected(CLnView::InComp);
    EXPECT_TRUE(page->selIsInput());
    // Input 2 was picked before output 5 and survived that selection.
    EXPECT_EQ(page->curIn(), 2);
    EXPECT_EQ(page->currentBlock(), CLnView::InComp);

    // Route keeps the fader and its side.
    b->setSelected(CLnView::Route);
    EXPECT_TRUE(page->selIsInput());
    EXPECT_EQ(page->curIn(), 2);
    EXPECT_EQ(page->currentBlock(), CLnView::Route);
}

TEST(LnPageSelection, CountsBringTheRememberedChannelsInside)
{
    // Selecting on both strips leaves output 7 and input 6 remembered, the highest output an LN93
    // has and an input that an LN31 lacks.
    auto page = makePage(kLn93);
    page->strip(false)->setSelected(7, false);
    page->strip(true)->setSelected(6, false);
    ASSERT_EQ(page->curOut(), 7);

    // Re-bound to an LN31: nothing may index channel 7 or 6 any more.
    page->resetPage();
    page->setInputCount(2);
    page->setOutputCount(6);
    // Checked as a range and not as a fixed channel: the rule is that the remembered channel fits
    // the new count, not which one is taken.
    EXPECT_LT(page->curOut(), 6);
    EXPECT_LT(page->curIn(), 2);
    page->selectFirstChannel();
    page->blockButtons()->setSelected(CLnView::OutPeq);
    EXPECT_EQ(page->currentBlock(), CLnView::OutPeq);
    EXPECT_LT(page->curOut(), 6);

    // With no inputs nothing is selected and an output page press does not loop.
    Boxes quiet;
    page->setInputCount(0);
    page->setOutputCount(0);
    page->selectFirstChannel();
    // Going from an input page to an output page would normally select a channel of the other
    // side. With both counts 0 there is none to select, and the page change still has to go
    // through.
    page->blockButtons()->setSelected(CLnView::InPeq);
    page->blockButtons()->setSelected(CLnView::OutLimit);
    EXPECT_EQ(page->currentBlock(), CLnView::OutLimit);
}

TEST(LnPageKeys, CtrlSStoresAtOnceCtrlZReturnsOtherKeysDoNothing)
{
    auto page = makePage(kLn31);
    SignalLog log(page.get());
    Boxes boxes;
    auto ms = std::make_shared<int>(0);
    // The answer is queued before the key is sent, because storing runs a modal progress window
    // inside sendEvent(). The shared counter lets the test read how far that run got.
    answerModals({progressRun(ms)});
    QKeyEvent ctrlS(QEvent::KeyPress, Qt::Key_S, Qt::ControlModifier);
    QCoreApplication::sendEvent(page.get(), &ctrlS);
    EXPECT_EQ(log.lines, QStringList{QStringLiteral("store 2")});
    EXPECT_EQ(*ms, 1000);
    EXPECT_TRUE(boxes.seen.empty()) << "no question before a store";

    log.clear();
    // Ctrl+S has its own check above since it opens a window. These rows show that the modifier
    // has to be Ctrl and the letter has to match; a bare S or Alt+Z gives no signal.
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        QStringList expected;
    } keys[] = {
        {Qt::Key_Z, Qt::ControlModifier, {QStringLiteral("return")}},
        {Qt::Key_S, Qt::NoModifier, {}},
        {Qt::Key_Z, Qt::AltModifier, {}},
        {Qt::Key_D, Qt::ControlModifier, {}},
    };
    for (const auto& k : keys) {
        log.clear();
        QKeyEvent e(QEvent::KeyPress, k.key, k.mods);
        QCoreApplication::sendEvent(page.get(), &e);
        EXPECT_EQ(log.lines, k.expected) << k.key;
    }
}

TEST(LnPageKeys, NavigationIconsFollowTheMouseAndThePresetMenuOpensOnRelease)
{
    auto page = makePage(kLn31);
    auto* copy = page->findChild<QPushButton*>(QStringLiteral("pushButton_copy"));
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(copy, &enter);
    EXPECT_EQ(copy->icon().cacheKey() != 0, true);
    // The press grows the icon from 30 to 40 pixels on the copy button. The same event goes to the
    // preset button below, which keeps its 30 because it opens a menu instead.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(copy, &press);
    EXPECT_EQ(copy->iconSize(), QSize(40, 40));
    auto* preset = page->findChild<QPushButton*>(QStringLiteral("pushButton_preset"));
    QCoreApplication::sendEvent(preset, &press);
    EXPECT_EQ(preset->iconSize(), QSize(30, 30)) << "the preset button does not grow";

    bool opened = false;
    // The handler closes the menu itself, and it has run by the time sendEvent() returns, so the
    // flag can be read straight after.
    whenPopupShown([&](QWidget* w) {
        opened = w == page->presetMenu();
        w->close();
    });
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(preset, &release);
    EXPECT_TRUE(opened);
}

// --- setters ---

TEST(LnPageSetters, RouteRowsSetUpToEightCrosspoints)
{
    auto page = makePage(kLn93);
    // Inputs 1 and 2 start on and the others off, so the row has something to change in both
    // directions.
    for (int i = 0; i < 8; ++i)
        page->routeView()->slot_block_changed(i, 2, i == 1 || i == 2);
    // An entry switches its crosspoint on from 1.0 upwards: 1.5 counts as on, 0.99 as off. So
    // inputs 0 and 3 go on and 1 and 2 go off, while inputs 4 to 7, for which the row has no
    // entry, are still off.
    page->setRoute({1.0f, 0.0f, 0.99f, 1.5f}, 2);
    const bool expected[] = {true, false, false, true, false, false, false, false};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(crosspoint(*page, i, 2), expected[i]) << "input " << i;

    page->setRoute(std::vector<float>(10, 1.0f), 4); // past the eighth is ignored
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(crosspoint(*page, i, 4));
    page->setRoute({}, 4); // an empty row changes nothing
    EXPECT_TRUE(crosspoint(*page, 0, 4));
}

TEST(LnPageSetters, GroupsColourTheirFaders)
{
    auto page = makePage(kLn93);
    // A group needs two members before it is coloured, although the single channel does carry
    // group id 3 here.
    page->setGroup(3, {5}, true);
    EXPECT_EQ(faderColour(*page, true, 5), kGrey) << "a channel alone shows as ungrouped";
    page->setGroup(4, {0, 4}, true);
    EXPECT_EQ(faderColour(*page, true, 0), groupTint(4));
    EXPECT_EQ(faderColour(*page, true, 4), groupTint(4));
    // The dialog has to know the link as well as the faders, because linked edits look up their
    // members there.
    EXPECT_EQ(page->inGroupDialog()->sameGroupMembers(0), (std::set<int>{0, 4}));
    const QColor before = faderColour(*page, true, 7);
    page->setGroup(6, {}, true);
    EXPECT_EQ(faderColour(*page, true, 7), before) << "an empty group recolours no fader";
}

TEST(LnPageSetters, MetersLevelsAndCompressorRecords)
{
    auto page = makePage(kLn57);
    // The meter shows 66 minus the value, with the value held to 66 at most: 20 gives 46, and 200
    // is taken as 66 and gives 0.
    const struct {
        uint8_t vol;
        int shown;
        const char* why;
    } meters[] = {
        {0, 66, "0 fills the meter"},
        {66, 0, "66 empties it"},
        {20, 46, "in between"},
        {200, 0, "past 66 is kept at 66"},
    };
    for (const auto& m : meters) {
        page->setVoltage(true, m.vol, 1, false);
        EXPECT_EQ(page->strip(false)->volume(1), m.shown) << m.why;
    }
    // The calls above passed true and left the indicator on, so this is a real change from on to
    // off.
    page->setVoltage(false, 0, 1, false);
    EXPECT_FALSE(page->strip(false)->item(1)->finger()->drc()) << "the indicator goes off whatever the level";

    Boxes quiet;
    const int before = page->strip(true)->volume(4);
    // Index 4 is the first one past the LN57's inputs 0 to 3.
    page->setVoltage(true, 10, 4, true); // the LN57 has four inputs
    EXPECT_EQ(page->strip(true)->volume(4), before) << "a channel past the count is dropped";
    EXPECT_TRUE(quiet.logs.join('\n').contains(QStringLiteral("meter")));

    // -1 stores into the compressor's current channel; its controls keep their values.
    page->strip(true)->setSelected(2, false);
    vwData::drc d;
    d.threshold = -12.0f;
    d.ratio = 4.0f;
    // Input 2 was selected just before, so -1 lands in item 2, while item 1 keeps its default
    // record.
    page->setCompress(d, -1);
    EXPECT_EQ(*page->dynamicsView(true)->itemAt(2), d);
    EXPECT_EQ(*page->dynamicsView(true)->itemAt(1), vwData::drc{});
}

TEST(LnPageSetters, PresetLabelsAndNames)
{
    auto page = makePage(kLn31);
    page->setPresetList({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    // Presets count from 1, so 3 names the last of the three entries, "C". Both 0 and 9 lie
    // outside the list and leave the name empty rather than reading past its end.
    page->setCurrentPreset(3);
    EXPECT_TRUE(label(*page, "label_new_presetid")->text().contains(QStringLiteral("(3)")));
    EXPECT_TRUE(label(*page, "label_new_presetname")->text().contains(QStringLiteral("(C)")));
    page->setCurrentPreset(0);
    EXPECT_TRUE(label(*page, "label_new_presetname")->text().contains(QStringLiteral("()")))
        << "no current preset: the name shows empty";
    page->setCurrentPreset(9);
    EXPECT_TRUE(label(*page, "label_new_presetname")->text().contains(QStringLiteral("()")));

    // The bytes CE A3 in the name select UTF-8; without them the name is decoded with the local
    // code page. The hex escapes in these literals end at the first character that is no hex
    // digit, so the "-" and the "h" after them matter.
    const struct {
        std::string bytes;
        QString shown;
        const char* why;
    } names[] = {
        {"\xCE\xA3-Rack 2", QStringLiteral("Σ-Rack 2"), "the sigma pair: UTF-8"},
        {"Front Fill", QStringLiteral("Front Fill"), "plain ASCII reads the same either way"},
        {"B\xC3\xBChne", QStringLiteral("Bühne"), "no sigma: the local 8-bit code page, UTF-8 here"},
    };
    for (const auto& n : names) {
        page->setDeviceName(n.bytes);
        EXPECT_EQ(page->deviceName(), n.shown) << n.why;
        EXPECT_TRUE(label(*page, "label_new_devname")->text().contains(n.shown)) << n.why;
    }

    page->showPresetAlarm();
    EXPECT_TRUE(page->findChild<QWidget*>(QStringLiteral("widget_presetroi"))
                    ->styleSheet()
                    .contains(QStringLiteral("rgba(255,0,0,80)")));
    page->clearPresetAlarm();
    EXPECT_TRUE(page->findChild<QWidget*>(QStringLiteral("widget_presetroi"))
                    ->styleSheet()
                    .contains(QStringLiteral("transparent")));
}

TEST(LnPageSetters, CountsSizeTheViewsAndTheGroupDialogs)
{
    auto page = makePage(kLn93);
    page->setOutputCount(6);
    // The strip keeps all its faders whatever the count; setOutputCount() only switches them on or
    // off, so with six outputs indices 0 to 5 are enabled.
    for (int i = 0; i < viewPushers::kFaders; ++i)
        EXPECT_EQ(page->strip(false)->item(i)->finger()->enable_func(), i < 6) << i;
    // Both dialog sizes checked here fit (n + 1) cells of 45 by 22 pixels: 7 * 45 = 315 and 7 * 22
    // = 154 for six channels, 9 * 45 = 405 and 9 * 22 = 198 for eight.
    EXPECT_EQ(page->outGroupDialog()->size(), QSize(315, 154));
    EXPECT_EQ(page->routeView()->outputCount(), 6);
    EXPECT_EQ(page->globalDialog()->visibleOutputCount(), 6);
    page->setInputCount(8);
    EXPECT_EQ(page->inGroupDialog()->size(), QSize(405, 198));
    EXPECT_EQ(page->dynamicsView(true)->m_items.size(), 8u);
    EXPECT_EQ(page->dynamicsView(true)->m_items[7], (vwData::drc{100.0f, 100.0f, -48.0f, 1.0f}));

    Boxes quiet;
    // Three calls with bad arguments: a channel past the count, a null record and a band past the
    // last. The log gets two lines for them, so not every refusal is reported.
    page->setDb(-3.0, 6, false); // not built on a six-output page
    page->setPeq(nullptr, 0, 0, true);
    vwData::peq e;
    page->setPeq(&e, 0, 7, true); // the inputs have seven bands
    EXPECT_EQ(quiet.logs.size(), 2);
}

TEST(LnPageSetters, ResetLeavesNoCrosspointAndEveryChannelAlone)
{
    auto page = makePage(kLn31);
    // Groups, routing and a mute are set first, so that the checks after the reset cannot pass on
    // a page that was clean from the start.
    page->setGroup(0, {0, 1}, true);
    page->setGroup(1, {2, 3, 4}, false);
    page->setRoute({1, 1}, 0);
    page->strip(false)->setMute(2, true);
    page->resetPage();
    // All eight rows and columns are read although an LN31 has two inputs and six outputs: nothing
    // may stay behind that a larger unit would show after the next binding.
    for (int o = 0; o < 8; ++o)
        for (int i = 0; i < 8; ++i)
            EXPECT_FALSE(crosspoint(*page, i, o)) << i << "," << o;
    for (int ch = 0; ch < 8; ++ch) {
        EXPECT_EQ(page->inGroupDialog()->sameGroupMembers(ch), (std::set<int>{ch}));
        EXPECT_EQ(page->outGroupDialog()->sameGroupMembers(ch), (std::set<int>{ch}));
        EXPECT_EQ(faderColour(*page, true, ch), kGrey);
    }
    EXPECT_FALSE(page->strip(false)->isMute(2));
    EXPECT_EQ(page->strip(true)->volume(0), 66) << "meter value 0 after a reset, as on the TQ pages";
}

TEST(LnPageSetters, GroupSetsFromTheCacheKeepStraysAlone)
{
    // The result has an entry for each id below the count, with an empty set where no channel uses
    // it, so a caller that passes all of them to setGroup() also clears old groups. In the second
    // case channel 1 with id 9 takes the first unused id, 1, and channel 3 with id -1 takes the
    // next, 2; id 3 stays empty.
    const struct {
        std::vector<int> groups;
        int count;
        std::map<int, std::set<int>> expected;
        const char* why;
    } cases[] = {
        {{3, 3, 0, 0, 0, 0, 0, 0},
         8,
         {{0, {2, 3, 4, 5, 6, 7}}, {1, {}}, {2, {}}, {3, {0, 1}}, {4, {}}, {5, {}}, {6, {}}, {7, {}}},
         "two channels in group 3, the rest in 0"},
        {{0, 9, 0, -1}, 4, {{0, {0, 2}}, {1, {1}}, {2, {3}}, {3, {}}}, "ids outside 0..3 go alone into unused ids"},
        {{}, 0, {}, "no channels"},
    };
    Boxes quiet;
    for (const auto& c : cases)
        EXPECT_EQ(CLnView::groupSets(c.groups, c.count), c.expected) << c.why;
    EXPECT_EQ(quiet.logs.size(), 2) << "one line per stray";
}

TEST(LnPageTexts, LanguagesBothWays)
{
    auto page = makePage(kLn57);
    const struct {
        const char* label;
        const char* english;
        const char* chinese;
    } labels[] = {
        {"label_export", "Export", "导出预设"},
        {"label_import", "Import", "导入预设"},
        {"label_preset", "Preset", "预设"},
        {"label_home", "Home", "主页"},
        {"label_rename", "Device\nRename", "设备\n重命名"},
        {"label_global", "Global", "输出曲线"},
        {"label_copy", "Copy", "拷贝"},
    };
    const char* fnEnglish[] = {"In EQ", "In Delay", "In Compress", "Route", "Out EQ&HLPF", "Out Delay", "Out Limit"};
    const char* fnChinese[] = {"输入EQ", "输入延时", "输入压缩器", "路由", "输出EQ&分频", "输出延时", "输出限幅器"};
    // The same page goes through Chinese, English, English, Chinese. That covers both directions
    // and also a language set twice in a row, which must leave the texts as they are.
    for (bool chineseFirst : {true, false}) {
        for (int round = 0; round < 2; ++round) {
            const bool chinese = (round == 0) == chineseFirst;
            if (chinese)
                page->setChineseText();
            else
                page->setEnglishText();
            for (const auto& l : labels)
                EXPECT_EQ(label(*page, l.label)->text(), QString::fromUtf8(chinese ? l.chinese : l.english)) << l.label;
            for (uint8_t id = 0; id < 7; ++id)
                EXPECT_EQ(page->blockButtons()->caption(id)->text(),
                          QString::fromUtf8(chinese ? fnChinese[id] : fnEnglish[id]));
            // The English text set here has no space before the bracket, while the form's own
            // text, checked in the form test, has one; both spellings are expected.
            EXPECT_EQ(page->storeAction()->text(),
                      QString::fromUtf8(chinese ? "保存当前预设到设备(Ctrl+S)" : "Store to Device(Ctrl+S)"));
            EXPECT_EQ(page->recallAction()->text(), QString::fromUtf8(chinese ? "切换预设" : "Recall Preset"));
        }
    }
}

TEST(LnPageTexts, FontGrowsOnePointOnTheApplicationFont)
{
    auto page = makePage(kLn57);
    const QFont before = QApplication::font();
    QFont app = before;
    // A known application size makes the result fixed: 9 points plus one gives 10, whatever font
    // the machine starts with.
    app.setPointSizeF(9.0);
    QApplication::setFont(app);
    page->increaseFontSize();
    EXPECT_DOUBLE_EQ(label(*page, "label_new_presetid")->font().pointSizeF(), 10.0);
    EXPECT_DOUBLE_EQ(label(*page, "label_home")->font().pointSizeF(), 8.0) << "only the preset area";
    // The font is shared by the whole process, so it is put back. The checks above are EXPECT and
    // not ASSERT, so this line is reached even when they fail.
    QApplication::setFont(before);
}

// --- editing with groups and the gate ---

class LnEditing : public ::testing::Test
{
protected:
    // The log is attached after makePage() has filled the page, so signals from the set-up do not
    // show in it.
    void SetUp() override
    {
        page = makePage(kLn93);
        log = std::make_unique<SignalLog>(page.get());
    }
    std::unique_ptr<CLnView> page;
    // Declared after the page so that it is destroyed first, while the page it listens to still
    // exists.
    std::unique_ptr<SignalLog> log;
};

TEST_F(LnEditing, FaderDragOfAGroupEmitsOncePerGateAndAlwaysOnRelease)
{
    // The last argument of onSigDb says whether the drag is still going on. While it is true, an
    // edit is sent only when groupTimer is idle, and sending starts the timer; false, the release,
    // is sent in any case. Each linked channel takes the new value locally either way.
    page->setGroup(0, {0, 2}, true);
    viewPushers* in = page->strip(true);

    emit in->onSigDb(0, -6.0, true);
    EXPECT_EQ(log->lines, (QStringList{"db 0 in -6", "db 2 in -6"}));
    EXPECT_DOUBLE_EQ(in->db(2), -6.0);
    EXPECT_TRUE(page->groupTimer()->isActive());

    log->clear();
    // No events are processed between these edits, so the timer cannot expire by itself, however
    // slowly the test runs.
    emit in->onSigDb(0, -7.5, true);
    EXPECT_TRUE(log->lines.isEmpty()) << "within the gate the page changes only locally";
    EXPECT_DOUBLE_EQ(in->db(2), -7.5);

    emit in->onSigDb(0, -8.0, false);
    EXPECT_EQ(log->lines, (QStringList{"db 0 in -8", "db 2 in -8"})) << "the release always goes out";

    log->clear();
    // Stopping the timer stands in for waiting until it expires, which keeps the test quick and
    // independent of the clock.
    page->groupTimer()->stop(); // the gate ran out
    emit in->onSigDb(0, -9.0, true);
    EXPECT_EQ(log->lines.size(), 2);

    log->clear();
    page->groupTimer()->stop();
    emit in->onSigDb(1, 3.0, true);
    EXPECT_EQ(log->lines, QStringList{"db 1 in 3"}) << "an unlinked channel: one signal";

    // A channel the group table does not hold has no members there; the edit still holds it.
    log->clear();
    page->groupTimer()->stop();
    ASSERT_TRUE(page->inGroupDialog()->sameGroupMembers(40).empty());
    // Channel 40 has an empty member set, so an edit that went through the members alone would
    // send nothing. The edited channel has to be added to them.
    emit in->onSigDb(40, -1.0, false);
    EXPECT_EQ(log->lines, QStringList{"db 40 in -1"});
}

TEST_F(LnEditing, OutputLevelsReachTheOverlayAndMuteSoloPolarityAreNeverGated)
{
    page->setGroup(1, {1, 3}, false);
    // Output 3 is moved, and the signals still come in ascending channel order, 1 before 3. Curve
    // 1 of the overlay shows that the linked output arrives there too.
    emit page->strip(false)->onSigDb(3, -2.0, false);
    EXPECT_EQ(log->lines, (QStringList{"db 1 out -2", "db 3 out -2"}));
    EXPECT_DOUBLE_EQ(page->globalDialog()->curve(1)->levelDb, -2.0);

    log->clear();
    // The release above started the timer. Without a running gate the three presses below would
    // prove nothing, hence ASSERT.
    ASSERT_TRUE(page->groupTimer()->isActive());
    // Output 3 is still linked with output 1, yet mute sends one signal: groups link levels,
    // delays, PEQ, filters and dynamics, but not these switches.
    emit page->strip(false)->onSigMute(3, true);
    emit page->strip(true)->onSigSolo(0, true);
    emit page->strip(false)->onSigInverse(1, false);
    EXPECT_EQ(log->lines, (QStringList{"mute 3 out 1", "solo 0 in 1", "inv 1 out 0"}))
        << "one signal per press, for that channel only";
}

TEST_F(LnEditing, DelaysShareTheGateAndSendSamples)
{
    // The release of an input fader starts the one timer that the output delays use too, so the
    // drag below is held back although it belongs to another control and the other side.
    emit page->strip(true)->onSigDb(0, -1.0, false);
    log->clear();
    page->setGroup(4, {4, 5}, false);
    emit page->delayView(false)->onSigDelayMs(4, 1.5, true);
    EXPECT_TRUE(log->lines.isEmpty()) << "a drag within 50 ms of a fader release";
    EXPECT_DOUBLE_EQ(page->delayView(false)->delayMs(5), 1.5);
    emit page->delayView(false)->onSigDelayMs(4, 1.5, false);
    EXPECT_EQ(log->lines, (QStringList{"delay 4 out 0 72", "delay 5 out 0 72"}));

    // The page counts 48 samples per ms and cuts the fraction, so 0.1 ms = 4.8 gives 4. A value
    // just below a whole count is taken as that count: 0.979 ms = 46.992 gives 47, while 0.02 ms =
    // 0.96 still gives 0. The allowance therefore has to stay under 0.04 samples.
    const struct {
        double ms;
        int samples;
        const char* why;
    } delays[] = {
        {0.02, 0, "0.96 samples"},
        {0.1, 4, "4.8 cut"},
        {10.5, 504, ""},
        {500, 24000, "the maximum"},
        {0.979, 47, "the box's rounding of 47 samples"},
        {1.0 / 48.0, 1, "one sample"},
    };
    for (const auto& d : delays) {
        log->clear();
        emit page->delayView(true)->onSigDelayMs(3, d.ms, false);
        EXPECT_EQ(log->lines, QStringList{QStringLiteral("delay 3 in 0 %1").arg(d.samples)}) << d.ms << " " << d.why;
    }
}

TEST_F(LnEditing, EverySampleCountSurvivesTheDelayBox)
{
    // The loader shows a count as count / 48 ms; the box keeps three decimals; edits and the
    // copy send the box's value back as samples.
    viewDelay* v = page->delayView(false);
    // Runs through every count from 0 to 24000, which is 500 ms. Three decimals can be off by
    // 0.0005 ms, or 0.024 samples, so plain cutting would lose a sample on some counts. ASSERT
    // ends the loop at the first miss instead of printing thousands.
    for (int s = 0; s <= 24000; ++s) {
        page->setDelay(s / 48.0, 0, false);
        ASSERT_EQ(msToSamples(v->delayMs(0)), s) << s;
    }
}

TEST_F(LnEditing, PeqEditsFollowTheGroupAndOnlyOutputsReachTheOverlay)
{
    page->setGroup(0, {0, 1}, true);
    page->setGroup(2, {2, 6}, false);
    vwData::peq band;
    band.type = 1;
    band.freq = 1000.0f;
    band.gain = 6.0f;
    band.q = 2.0f;

    // A copy and not a reference, so that a change in the overlay would be noticed.
    const std::vector<double> overlayBefore = page->globalDialog()->curve(0)->peqGains[3];
    page->peqView(true)->setPeq(0, 3, band); // the view stores the edit before it reports it
    emit page->peqView(true)->onsigPeqChanged(0, 3, band, false);
    EXPECT_EQ(log->lines, (QStringList{"peq 0 in 3", "peq 1 in 3"}));
    EXPECT_EQ(page->peqView(true)->peq(1, 3), band);
    EXPECT_EQ(page->globalDialog()->curve(0)->peqGains[3], overlayBefore) << "input edits never reach the overlay";

    log->clear();
    page->strip(false)->setSelected(6, false);
    // The input edit above started the gate, and the output edit below is sent as a drag (true),
    // so the timer is stopped to let it out.
    page->groupTimer()->stop();
    page->peqView(false)->setPeq(6, 3, band);
    emit page->peqView(false)->onsigPeqChanged(6, 3, band, true);
    EXPECT_EQ(log->lines, (QStringList{"peq 2 out 3", "peq 6 out 3"}));
    EXPECT_EQ(page->peqView(false)->peq(2, 3), band);
    const std::vector<double>& edited = page->peqView(false)->peqGains(6, 3);
    ASSERT_FALSE(edited.empty());
    // The band asks for 6 dB. The limit is 5 because the curve is a list of points that need not
    // hit the exact peak.
    EXPECT_GT(*std::max_element(edited.begin(), edited.end()), 5.0) << "the curve of the edited value";
    // Both linked outputs show the curve computed for the edited output 6; output 4, outside the
    // group, must not get it.
    EXPECT_EQ(page->globalDialog()->curve(2)->peqGains[3], edited);
    EXPECT_EQ(page->globalDialog()->curve(6)->peqGains[3], edited);
    EXPECT_TRUE(page->globalDialog()->curve(4)->peqGains[3].empty() ||
                page->globalDialog()->curve(4)->peqGains[3] != edited);
}

TEST_F(LnEditing, FiltersAndDynamicsFollowTheGroup)
{
    page->setGroup(0, {0, 3}, false);
    page->strip(false)->setSelected(0, false);
    // The new value goes into the view first and is reported second, the same order as with the
    // PEQ, because the overlay takes the curve the view has computed from its stored value.
    vwData::hlpf_pair hp{4, 120.0f};
    page->peqView(false)->setHpf(0, hp);
    emit page->peqView(false)->onsigHpfChanged(0, hp, false);
    vwData::hlpf_pair lp{13, 8000.0f};
    page->peqView(false)->setLpf(0, lp);
    emit page->peqView(false)->onsigLpfChanged(0, lp, false);
    EXPECT_EQ(log->lines,
              (QStringList{"hpf 0 out 4 120", "hpf 3 out 4 120", "lpf 0 out 13 8000", "lpf 3 out 13 8000"}));
    EXPECT_EQ(page->peqView(false)->hpf(3), hp);
    EXPECT_EQ(page->peqView(false)->lpf(3), lp);
    // The linked output 3 gets the same gains in the overlay as the view holds for the edited
    // output 0.
    EXPECT_EQ(page->globalDialog()->curve(3)->hpfGains, page->peqView(false)->hpfGains(0));

    log->clear();
    // The record is written into the view's item before the signal, as a real edit would leave it.
    // The page then has to copy it to item 3 and send it for both outputs.
    vwData::drc limit{5.0f, 200.0f, -10.0f, 1.0f};
    *page->dynamicsView(false)->itemAt(0) = limit;
    emit page->dynamicsView(false)->onSigData(0, limit, false);
    EXPECT_EQ(log->lines, (QStringList{"limit 0 out", "limit 3 out"}));
    EXPECT_EQ(*page->dynamicsView(false)->itemAt(3), limit);
    // The second signal, the one for output 3, has to carry the whole record and not just the
    // channel.
    EXPECT_EQ(log->drcs.at(1), limit);

    log->clear();
    page->setGroup(1, {1, 2}, true);
    page->strip(true)->setSelected(1, false);
    vwData::drc comp{10.0f, 300.0f, -20.0f, 3.0f};
    *page->dynamicsView(true)->itemAt(1) = comp;
    emit page->dynamicsView(true)->onSigData(1, comp, false);
    // The same kind of view reports both sides; inputs leave as "comp" and outputs as "limit".
    EXPECT_EQ(log->lines, (QStringList{"comp 1 in", "comp 2 in"}));
    EXPECT_EQ(*page->dynamicsView(true)->itemAt(2), comp);
    EXPECT_EQ(*page->dynamicsView(true)->itemAt(0), vwData::drc{}) << "not in the group";
}

TEST_F(LnEditing, MovingAnOutputBetweenGroupsRecolours)
{
    page->setGroup(3, {3, 4}, false);
    page->setGroup(5, {5, 6, 7}, false);
    dlgGroup* dlg = page->outGroupDialog();
    dlg->show();
    dlg->grab(); // the table's cells exist once painted
    // The table counts channels and groups from 1, the page from 0. The cell for channel 4 and
    // group 6 is therefore output 3 going to group id 5, which is what the logged signal says:
    // channel 3, from 3 to 5.
    const auto& hits = dlg->table()->hits();
    const auto cell = std::find_if(hits.begin(), hits.end(),
                                   [](const q_group_table::Hit& h) { return h.channel == 4 && h.group == 6; });
    ASSERT_NE(cell, hits.end());
    QMouseEvent press(QEvent::MouseButtonPress, cell->rect.center(), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(dlg->table(), &press);

    EXPECT_EQ(log->lines, QStringList{"group 3 out 3 5"});
    // Output 4 was linked with output 3 alone, so once that has left it is a group of one and
    // shows as ungrouped.
    EXPECT_EQ(faderColour(*page, false, 4), kGrey) << "the one left behind";
    for (int ch : {3, 5, 6, 7})
        EXPECT_EQ(faderColour(*page, false, ch), groupTint(5)) << ch;
    dlg->hide();
}

TEST_F(LnEditing, RouteResetFeedsEachUnitsDefault)
{
    // The length of each feeder list is also the number of signals expected: an LN31 sends six,
    // the other two send eight.
    const struct {
        Unit unit;
        std::vector<int> feeder; // per output sent, the input that feeds it
        const char* why;
    } cases[] = {
        {kLn31, {0, 0, 0, 1, 1, 1}, "A feeds OUT1..3, B feeds OUT4..6"},
        {kLn57, {0, 1, 2, 3, 0, 1, 2, 3}, "input o modulo 4"},
        {kLn93, {0, 1, 2, 3, 4, 5, 6, 7}, "input o"},
    };
    for (const auto& c : cases) {
        auto p = makePage(c.unit);
        // Every crosspoint starts on, so the reset has to clear as well as set; on an empty table
        // a missing clear would go unseen.
        for (int o = 0; o < 8; ++o)
            for (int i = 0; i < 8; ++i)
                p->routeView()->slot_block_changed(i, o, true);
        SignalLog l(p.get());
        emit p->routeView()->sig_reset();
        // ASSERT, because the loop below indexes the routes by the expected size.
        ASSERT_EQ(l.routes.size(), c.feeder.size()) << c.why;
        for (size_t o = 0; o < c.feeder.size(); ++o) {
            EXPECT_EQ(l.lines.at(int(o)), QStringLiteral("route %1").arg(o));
            std::vector<float> row(8, 0.0f);
            row[size_t(c.feeder[o])] = 1.0f;
            EXPECT_EQ(l.routes[o], row) << c.why << " output " << o;
            for (int i = 0; i < 8; ++i)
                EXPECT_EQ(crosspoint(*p, i, int(o)), i == c.feeder[o]) << c.why;
        }
        // An LN31 has no outputs 6 and 7. Their columns get no signal, but the table still has to
        // clear them.
        for (int o = int(c.feeder.size()); o < 8; ++o)
            for (int i = 0; i < 8; ++i)
                EXPECT_FALSE(crosspoint(*p, i, o)) << c.why << ": unused columns cleared";
    }

    // Three inputs and five outputs match none of the units, so there is no default routing and
    // the reset sends no row.
    auto odd = makePage({"odd", 3, 5});
    SignalLog l(odd.get());
    emit odd->routeView()->sig_reset();
    EXPECT_TRUE(l.lines.isEmpty()) << "any other size: nothing";
}

TEST_F(LnEditing, RoutingEditsLeaveAsTheirColumn)
{
    // The view reports one output with a value per input, and the page passes the column on
    // unchanged, here inputs 0 and 2 feeding output 5.
    emit page->routeView()->sig_status_changed(5, {1, 0, 1, 0, 0, 0, 0, 0});
    EXPECT_EQ(log->lines, QStringList{"route 5"});
    EXPECT_EQ(log->routes.at(0), (std::vector<float>{1, 0, 1, 0, 0, 0, 0, 0}));
}

} // namespace
