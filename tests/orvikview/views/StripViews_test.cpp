// Channel strips: the delay rows and their units, the fader strip and its entry box, the
// function-button row and the routing view; silent setters, signals with the channel index.
#include "orvikview/app/kit/GuiTables.h"
#include "orvikview/controls/q_push_finger.h"
#include "orvikview/controls/q_route_table.h"
#include "orvikview/views/viewBtnlist.h"
#include "orvikview/views/viewDelay.h"
#include "orvikview/views/viewPushers.h"
#include "orvikview/views/viewRoute.h"
#include "tests/orvikview/GuiTestApp.h"
#include "tests/orvikview/views/ViewEvents.h"

#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// Finds a descendant by its object name, so the names used below must match those in the widgets.
// The check is an EXPECT because gtest's ASSERT macros cannot be used in a function that returns a
// value; a missing widget is logged by name and null comes back.
template <class T>
T* child(QWidget& view, const char* name)
{
    T* w = view.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

// Renders the widget straight away through grab(), without waiting for the window system to ask
// for a paint. The pictures themselves are thrown away.
void paint(QWidget& w)
{
    // The isVisible() checks in the tests depend on this: a child counts as visible only once its
    // top-level widget has been shown.
    w.show();
    (void)w.grab();
    (void)w.grab();
}

// A delay view set up as the pages do: maximum 500 ms, twelve rows shown.
struct Delays {
    Delays()
    {
        // This runs after the members are built, so the spy is already listening; a later
        // isEmpty() check covers these setup calls too.
        v.setMaxMs(500);
        v.setChannelCount(12);
        v.resize(1300, 700);
        paint(v);
    }
    QDoubleSpinBox* box(int ch, const char* name) { return child<QDoubleSpinBox>(*v.row(ch), name); }
    QSlider* slider(int ch) { return child<QSlider>(*v.row(ch), "horizontalSlider"); }
    // Members are built in declaration order: the application must exist before the first widget,
    // and the view before the spy that connects to it.
    QApplication& app = guiTestApp();
    viewDelay v;
    QSignalSpy spy{&v, &viewDelay::onSigDelayMs};
};

} // namespace

TEST(viewDelay, ShowsADelayInAllThreeUnitsSilently)
{
    Delays d;
    // One ms is 0.34 m and 1.13 ft here: 12.34 * 0.34 = 4.1956 and 12.34 * 1.13 = 13.9442, each
    // shown to two decimals. The slider counts tenths of a ms, so 123.4 becomes 123.
    d.v.setDelayMs(3, 12.34);
    EXPECT_EQ(d.slider(3)->value(), 123);
    EXPECT_DOUBLE_EQ(d.box(3, "doubleSpinBox_ms")->value(), 12.34);
    EXPECT_DOUBLE_EQ(d.box(3, "doubleSpinBox_meters")->value(), 4.20); // from 4.1956
    EXPECT_DOUBLE_EQ(d.box(3, "doubleSpinBox_feet")->value(), 13.94);  // from 13.9442
    EXPECT_DOUBLE_EQ(d.v.delayMs(3), 12.34);
    EXPECT_TRUE(d.spy.isEmpty());

    // Rows run from 0 to 11, so 12 is the first index past the end. Reading such a row gives 0.0
    // rather than an error.
    d.v.setDelayMs(12, 5.0); // past the rows: ignored
    d.v.setDelayMs(-1, 5.0);
    EXPECT_DOUBLE_EQ(d.v.delayMs(12), 0.0);
    EXPECT_TRUE(d.spy.isEmpty());
}

TEST(viewDelay, EditsReportMillisecondsWithTheChannel)
{
    // One user action on row 1 and the reports it must cause. The flags hold one entry per report,
    // in order, so their number is checked as well as their values.
    struct Case {
        const char* why;
        std::function<void(Delays&)> act;
        std::vector<bool> flags;
        double lastMs; // the ms of the last report; unused when nothing is reported
    };
    // The keys move the slider by different amounts: Up adds ten tenths (75 to 85, so 7.5 to 8.5
    // ms), while Page Down takes away one (75 to 74, so 7.4 ms). The feet case is 11.30 / 1.13 =
    // 10 ms.
    const std::vector<Case> cases = {
        {"metres 1.00 reports ms",
         [](Delays& d) { typeInto(*d.box(1, "doubleSpinBox_meters"), "1.00"); },
         {false},
         1.0 / 0.34},
        {"feet 11.30 reports 10 ms",
         [](Delays& d) { typeInto(*d.box(1, "doubleSpinBox_feet"), "11.30"); },
         {false},
         10.0},
        {"typed ms", [](Delays& d) { typeInto(*d.box(1, "doubleSpinBox_ms"), "250.5"); }, {false}, 250.5},
        {"press and release without a move report the old value twice",
         [](Delays& d) {
             // The centre is read once and used for both events, so the handle does not move and
             // the value stays at 7.5.
             const QPointF at = handleCentre(*d.slider(1));
             pressAt(*d.slider(1), at);
             releaseAt(*d.slider(1), at);
         },
         {true, false},
         7.5},
        {"a drag to the right end",
         [](Delays& d) { dragHandle(*d.slider(1), 2000, 3); },
         {true, true, true, true, false},
         500.0},
        {"the wheel changes nothing", [](Delays& d) { EXPECT_TRUE(wheelOver(*d.slider(1))); }, {}, 0.0},
        {"Up reports the value after the step", [](Delays& d) { keyPress(*d.slider(1), Qt::Key_Up); }, {false}, 8.5},
        {"Page Down reports after the step", [](Delays& d) { keyPress(*d.slider(1), Qt::Key_PageDown); }, {false}, 7.4},
        {"End reports the maximum", [](Delays& d) { keyPress(*d.slider(1), Qt::Key_End); }, {false}, 500.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // A new view for each case keeps reports and values from leaking into the next one.
        Delays d;
        // The setter is silent, so whatever the spy holds afterwards was caused by the action
        // alone.
        d.v.setDelayMs(1, 7.5);
        c.act(d);
        EXPECT_EQ(pressedFlags(d.spy), c.flags);
        for (const auto& args : d.spy)
            EXPECT_EQ(args.at(0).toInt(), 1);
        // With nothing reported there is no last entry to read, so the case ends here after
        // checking that the starting value survived.
        if (c.flags.empty()) {
            EXPECT_DOUBLE_EQ(d.v.delayMs(1), 7.5);
            continue;
        }
        // The report carries the unrounded value, while the box keeps three decimals. For 1.00 m
        // that is 2.941176... against 2.941, a gap of about 0.00018, which is why the next check
        // allows half of the third decimal.
        EXPECT_NEAR(d.spy.last().at(1).toDouble(), c.lastMs, 1e-9);
        EXPECT_NEAR(d.v.delayMs(1), c.lastMs, 0.0005) << "the ms box follows";
        // The cast drops the fraction: 2.941176 ms is 29.41 tenths, so the slider stands at 29.
        EXPECT_EQ(d.slider(1)->value(), static_cast<int>(c.lastMs * 10.0));
    }
}

TEST(viewDelay, MetresOneShowsMsToThreeDecimals)
{
    Delays d;
    typeInto(*d.box(0, "doubleSpinBox_meters"), "1.00");
    EXPECT_DOUBLE_EQ(d.box(0, "doubleSpinBox_ms")->value(), 2.941);
}

TEST(viewDelay, MaximumAndSelectAll)
{
    // The limits follow from the 500 ms maximum: 500 * 1.13 = 565 ft, 500 * 0.34 = 170 m, and 5000
    // slider steps of 0.1 ms.
    Delays d;
    viewDelayItem& row = *d.v.row(0);
    EXPECT_EQ(child<QLabel>(row, "label_max")->text(), QStringLiteral("(500)"));
    EXPECT_DOUBLE_EQ(d.box(0, "doubleSpinBox_feet")->maximum(), 565.0);
    EXPECT_DOUBLE_EQ(d.box(0, "doubleSpinBox_meters")->maximum(), 170.0);
    EXPECT_DOUBLE_EQ(d.box(0, "doubleSpinBox_ms")->maximum(), 500.0);
    EXPECT_EQ(d.slider(0)->maximum(), 5000);
    d.v.setDelayMs(0, 900.0);
    EXPECT_DOUBLE_EQ(d.v.delayMs(0), 500.0) << "clamped by the box";

    // A row that never had a maximum set shows its default of 2000.
    viewDelayItem fresh;
    EXPECT_EQ(child<QLabel>(fresh, "label_max")->text(), QStringLiteral("(2000)"));

    QDoubleSpinBox* ms = d.box(0, "doubleSpinBox_ms");
    // The selection is cleared first, so that the one found below can only come from the focus
    // event. The check polls because the selection may arrive after the event has been handled.
    ms->findChild<QLineEdit*>()->deselect();
    focusIn(*ms);
    EXPECT_TRUE(processUntil([&] { return ms->findChild<QLineEdit*>()->selectedText() == ms->text(); }));
}

TEST(viewDelay, CountHidesRowsAndModeTitlesThem)
{
    Delays d;
    d.v.setChannelCount(4);
    for (int i = 0; i < viewDelay::kRows; ++i)
        EXPECT_EQ(d.v.row(i)->isVisible(), i < 4) << i;
    d.v.setChannelCount(0);
    for (int i = 0; i < viewDelay::kRows; ++i)
        EXPECT_FALSE(d.v.row(i)->isVisible()) << i;
    // A count above the number of rows is accepted and brings back the last row, which the count
    // of 0 had hidden.
    d.v.setChannelCount(20);
    EXPECT_TRUE(d.v.row(11)->isVisible());

    EXPECT_EQ(d.v.row(0)->title(), QStringLiteral("OUT1")) << "output rows until setInMode";
    // Input rows are lettered by index, 0 as A up to 11 as L; output rows are numbered from one,
    // so index 11 is OUT12.
    d.v.setInMode(true);
    EXPECT_EQ(d.v.row(0)->title(), QStringLiteral("A"));
    EXPECT_EQ(d.v.row(11)->title(), QStringLiteral("L"));
    d.v.setInMode(false);
    EXPECT_EQ(d.v.row(11)->title(), QStringLiteral("OUT12"));
}

TEST(viewDelay, BypassCoversOnlyItsRow)
{
    Delays d;
    d.v.setBypass(2, true);
    d.v.setBypass(40, true); // ignored
    viewDelayItem& row = *d.v.row(2);
    QLabel* overlay = child<QLabel>(row, "label_bypass");
    // The overlay has to grow to the full size of its row. That may take a pass through the event
    // loop, so the size is polled.
    EXPECT_TRUE(processUntil([&] { return overlay->size() == row.size(); }));
    EXPECT_EQ(overlay->text(), QStringLiteral("OFF"));
    EXPECT_TRUE(overlay->styleSheet().contains(QStringLiteral("bold 20pt")));
    // An overlay that is not in use is recognised by its zero size, not by being hidden.
    for (int i : {0, 1, 3, 11})
        EXPECT_EQ(child<QLabel>(*d.v.row(i), "label_bypass")->size(), QSize(0, 0)) << i;
}

TEST(viewDelay, LanguageKeepsTitlesAndUnitsSwitch)
{
    Delays d;
    d.v.setChineseUnits();
    viewDelayItem& row = *d.v.row(5);
    EXPECT_EQ(child<QLabel>(row, "label_2")->text(), QStringLiteral("(毫秒)"));
    EXPECT_EQ(child<QLabel>(row, "label_3")->text(), QStringLiteral("(米)"));
    EXPECT_EQ(child<QLabel>(row, "label_4")->text(), QStringLiteral("(英尺)"));
    d.v.setEnglishUnits();
    EXPECT_EQ(child<QLabel>(row, "label_3")->text(), QStringLiteral("(Metres)"));

    // The event is sent directly to the rows, so it has been handled when sendEvent returns.
    // Titles must outlive the retranslation, although the unit labels do not.
    for (int i = 0; i < viewDelay::kRows; ++i) {
        QEvent change(QEvent::LanguageChange);
        QApplication::sendEvent(d.v.row(i), &change);
    }
    for (int i = 0; i < viewDelay::kRows; ++i)
        EXPECT_EQ(d.v.row(i)->title(), QStringLiteral("OUT%1").arg(i + 1));
    // The trailing space matters: it tells the form's text apart from the "(Metres)" that
    // setEnglishUnits() wrote earlier.
    EXPECT_EQ(child<QLabel>(row, "label_3")->text(), QStringLiteral("(Metres) ")) << "the form's own text";
}

namespace {

// A strip as the pages set it up: range -60..12 dB, meter -60..0, four channels.
struct Strip {
    // Pass false for an output strip, whose faders are titled OUT1 and so on instead of A, B, C.
    explicit Strip(bool in = true)
    {
        v.setInMode(in);
        v.setDbRange(-60, 12);
        v.setVolumeRange(-60, 0);
        v.setChannelCount(4);
        v.resize(1000, 560);
        paint(v);
    }
    QLineEdit* box(int ch) { return child<QLineEdit>(*v.item(ch), "lineEdit_dbinput"); }
    q_push_finger* finger(int ch) { return v.item(ch)->finger(); }
    // Replaces the whole text and confirms it with Return. The key goes straight to the box,
    // whichever widget has the focus.
    void enter(int ch, const QString& text)
    {
        box(ch)->setText(text);
        QTest::keyClick(box(ch), Qt::Key_Return);
    }
    // Delivers a focus-out event by hand, so the leaving code runs at once and the box need not
    // have held the focus before.
    void leave(int ch, const QString& text)
    {
        box(ch)->setText(text);
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(box(ch), &out);
    }
    // As in Delays, the order counts: application, then view, then the spies on it.
    QApplication& app = guiTestApp();
    viewPushers v;
    QSignalSpy db{&v, &viewPushers::onSigDb};
    QSignalSpy selected{&v, &viewPushers::onSigItemSelectted};
};

} // namespace

TEST(viewPushers, CountShadesFadersWithoutHidingThem)
{
    Strip s;
    for (int i = 0; i < viewPushers::kFaders; ++i) {
        EXPECT_TRUE(s.v.item(i)->isVisible()) << i;
        EXPECT_EQ(s.finger(i)->enable_func(), i < 4) << i;
        EXPECT_EQ(s.box(i)->isVisible(), i < 4) << i;
        // This flag runs opposite to enable_func(): with four channels it is false for faders 0 to
        // 3 and true from 4 on.
        EXPECT_EQ(s.finger(i)->show_volume(), i >= 4) << i;
    }
    s.v.setChannelCount(20);
    for (int i = 0; i < viewPushers::kFaders; ++i)
        EXPECT_TRUE(s.finger(i)->enable_func()) << i;
    EXPECT_EQ(s.finger(0)->title(), QStringLiteral("A"));
    EXPECT_EQ(Strip(false).finger(11)->title(), QStringLiteral("OUT12"));
}

TEST(viewPushers, LevelTextRules)
{
    struct Case {
        double v;
        const char* text;
        const char* why;
    };
    // The text has one decimal and drops the sign of a rounded zero, so -0.04 gives 0.0. The -5.55
    // case gives -5.5 because the nearest double lies slightly closer to zero than -5.55.
    const Case cases[] = {
        {-60.0, "-∞", "at the bottom"},  {-75.0, "-∞", "below the bottom"}, {-0.04, "0.0", "rounds to -0.0"},
        {0.0000001, "0.0", "near zero"}, {-5.55, "-5.5", "one decimal"},    {12.0, "12.0", "the top"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(viewPusherItem::levelText(c.v, -60.0), QString::fromUtf8(c.text)) << c.why;
    EXPECT_EQ(viewPusherItem::levelText(0.0, 0.0), QStringLiteral("0.0")) << "zero wins over the bottom";

    Strip s;
    s.v.setDb(1, -60);
    EXPECT_EQ(s.box(1)->text(), QString::fromUtf8("-∞"));
    s.v.setDb(1, -0.04);
    EXPECT_EQ(s.box(1)->text(), QStringLiteral("0.0"));
    // Rounding touches the text only; the fader keeps the exact level it was given.
    EXPECT_DOUBLE_EQ(s.v.db(1), -0.04);
    s.v.setDb(30, 3.0); // ignored
    EXPECT_TRUE(s.db.isEmpty());
}

TEST(viewPushers, EntryBox)
{
    struct Case {
        const char* why;
        double start;
        std::function<void(Strip&)> act;
        int emits;        // each (2, level, false)
        double level;     // the fader's level afterwards
        const char* text; // the box's text afterwards
    };
    // Both limits are inclusive for typed values, so -60 is applied and then shown as -∞. Up at
    // 11.95 would reach 12.05, past the top of 12, and is refused; its text reads 11.9 because the
    // double lies just under 11.95. A refused entry puts back the text of the current level and
    // reports nothing.
    const std::vector<Case> cases = {
        {"Return on a value above the top restores the text", 3.0, [](Strip& s) { s.enter(2, "13"); }, 0, 3.0, "3.0"},
        {"Return on -5.5 applies it", 3.0, [](Strip& s) { s.enter(2, "-5.5"); }, 1, -5.5, "-5.5"},
        {"Return exactly on the bottom applies it", 3.0, [](Strip& s) { s.enter(2, "-60"); }, 1, -60.0, "-∞"},
        {"Return on text that is no number restores", 3.0, [](Strip& s) { s.enter(2, "abc"); }, 0, 3.0, "3.0"},
        {"Return on the box's own -∞ at the bottom", -60.0, [](Strip& s) { s.enter(2, QString::fromUtf8("-∞")); }, 0,
         -60.0, "-∞"},
        {"Return on an empty box restores", 3.0, [](Strip& s) { s.enter(2, ""); }, 0, 3.0, "3.0"},
        {"leaving on a value above the top restores", 3.0, [](Strip& s) { s.leave(2, "99"); }, 0, 3.0, "3.0"},
        {"leaving on -∞ at the bottom changes nothing", -60.0, [](Strip& s) { s.leave(2, QString::fromUtf8("-∞")); }, 0,
         -60.0, "-∞"},
        {"leaving on the shown level changes nothing", 3.0, [](Strip& s) { s.leave(2, "3.0"); }, 0, 3.0, "3.0"},
        {"leaving on a new level applies it", 3.0, [](Strip& s) { s.leave(2, "-7"); }, 1, -7.0, "-7.0"},
        {"Up at 11.95 is refused", 11.95, [](Strip& s) { keyPress(*s.box(2), Qt::Key_Up); }, 0, 11.95, "11.9"},
        {"Up steps 0.1 dB", 3.0, [](Strip& s) { keyPress(*s.box(2), Qt::Key_Up); }, 1, 3.1, "3.1"},
        {"Down at the bottom is refused", -60.0, [](Strip& s) { keyPress(*s.box(2), Qt::Key_Down); }, 0, -60.0, "-∞"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        Strip s;
        s.v.setDb(2, c.start);
        c.act(s);
        // An ASSERT, because the lines below read the last report and need the count to be right.
        // A mismatch ends the whole test, not just this case.
        ASSERT_EQ(s.db.count(), c.emits);
        if (c.emits > 0) {
            EXPECT_EQ(s.db.last().at(0).toInt(), 2);
            EXPECT_NEAR(s.db.last().at(1).toDouble(), c.level, 1e-9);
            EXPECT_FALSE(s.db.last().at(2).toBool());
        }
        EXPECT_NEAR(s.v.db(2), c.level, 1e-9);
        EXPECT_EQ(s.box(2)->text(), QString::fromUtf8(c.text));
    }
}

TEST(viewPushers, ReturnMovesTheFocusToTheFader)
{
    Strip s;
    s.enter(1, "-5.5");
    // The window's own focus widget is asked, since it is recorded even when the window is not the
    // active one.
    EXPECT_EQ(s.v.window()->focusWidget(), s.finger(1));
}

TEST(viewPushers, ExclusiveSoloAndFaderSignals)
{
    Strip s(false);
    QSignalSpy solo(&s.v, &viewPushers::onSigSolo);
    QSignalSpy mute(&s.v, &viewPushers::onSigMute);
    s.v.setSolo(0, true);
    s.v.setSolo(1, true); // the setter does not clear the others
    EXPECT_TRUE(s.finger(0)->solo());
    // The click is aimed with the areas of the fader's last geometry, so the strip must have been
    // painted first.
    clickAt(*s.finger(2), s.finger(2)->lastGeometry().areas[q_push_finger::AreaSolo].center());
    // One report for the clicked fader: the solos of 0 and 1 are cleared below without signals of
    // their own.
    ASSERT_EQ(solo.count(), 1);
    EXPECT_EQ(solo.last().at(0).toInt(), 2);
    EXPECT_TRUE(solo.last().at(1).toBool());
    EXPECT_FALSE(s.finger(0)->solo());
    EXPECT_FALSE(s.finger(1)->solo());
    EXPECT_TRUE(s.finger(2)->solo());

    clickAt(*s.finger(3), s.finger(3)->lastGeometry().areas[q_push_finger::AreaMute].center());
    ASSERT_EQ(mute.count(), 1);
    EXPECT_EQ(mute.last().at(0).toInt(), 3);
    EXPECT_TRUE(s.v.isMute(3));
    EXPECT_FALSE(s.v.isMute(99));
    // Each click also selects its fader.
    ASSERT_EQ(s.selected.count(), 2);
    EXPECT_EQ(s.selected.last().at(0).toInt(), 3);
    EXPECT_EQ(s.v.selectedItem(), s.v.item(3));
    EXPECT_EQ(s.finger(3)->background_color(), pusherSelectedColor);
    EXPECT_EQ(s.finger(2)->background_color().alpha(), 0);
}

TEST(viewPushers, SelectionVolumeAndWheel)
{
    Strip s;
    // The second argument asks for silence: with true only the colours change, while the false
    // below also emits the index together with true.
    s.v.setSelected(5, true);
    EXPECT_TRUE(s.selected.isEmpty());
    EXPECT_EQ(s.finger(5)->background_color(), pusherSelectedColor);
    s.v.setSelected(6, false);
    ASSERT_EQ(s.selected.count(), 1);
    EXPECT_EQ(s.selected.last().at(0).toInt(), 6);
    EXPECT_TRUE(s.selected.last().at(1).toBool());
    EXPECT_EQ(s.finger(5)->background_color(), pusherIdleColor);
    s.v.clearSelection();
    EXPECT_EQ(s.v.selectedItem(), nullptr);
    EXPECT_EQ(s.finger(6)->background_color(), pusherIdleColor);

    // The sign of a level does not matter: 20 is stored as -20, which fits the meter range of -60
    // to 0.
    for (int v : {-20, 20}) {
        s.v.setVolume(0, v);
        EXPECT_EQ(s.v.volume(0), -20) << v;
    }

    // Narrowing the view makes the faders overflow, which gives the scroll bar a range. Without
    // enough room the wheel step would be cut off at the end of the bar.
    s.v.resize(400, 560);
    paint(s.v);
    QScrollBar* bar = child<QScrollArea>(s.v, "scrollArea")->horizontalScrollBar();
    ASSERT_GT(bar->maximum(), 50);
    wheelOver(s.v, -120);
    EXPECT_EQ(bar->value(), viewPushers::kWheelStep);
    wheelOver(s.v, 120);
    EXPECT_EQ(bar->value(), 0);
}

namespace {

// Builds n entries with consecutive ids and captions counted from F0; buttons(3, 40) gives the ids
// 40, 41 and 42.
std::list<viewBtnlist::btnInfo> buttons(int n, uint8_t firstId = 10)
{
    std::list<viewBtnlist::btnInfo> list;
    for (int i = 0; i < n; ++i)
        list.push_back({static_cast<uint8_t>(firstId + i), QStringLiteral("F%1").arg(i),
                        QStringLiteral(":/resource/icon/icon.png")});
    return list;
}

} // namespace

TEST(viewBtnlist, SelectionStylesAndSignal)
{
    // Qt needs the application object before any widget is created, so this call must stay ahead
    // of the row.
    guiTestApp();
    viewBtnlist row;
    row.setButtons(buttons(5));
    row.resize(600, 70);
    paint(row);
    QSignalSpy spy(&row, &viewBtnlist::sig_btn_release);
    // An id that no button has is ignored: no signal, and the styles stay empty.
    row.setSelected(99);
    EXPECT_TRUE(spy.isEmpty());
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(row.button(static_cast<uint8_t>(10 + i))->styleSheet().isEmpty()) << "no style before a release";

    // Unlike the silent setters of the other views, this one emits. It also styles the whole row,
    // so buttons that had no style now get the normal one.
    row.setSelected(12);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.last().at(0).toInt(), 12);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(row.button(static_cast<uint8_t>(10 + i))->styleSheet(),
                  i == 2 ? btnlistSelectedStyle : btnlistNormalStyle);

    // A real click takes the same effect as setSelected(): one signal with the id, and the earlier
    // choice falls back to the normal style.
    QTest::mouseClick(row.button(14), Qt::LeftButton);
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy.last().at(0).toInt(), 14);
    EXPECT_EQ(row.button(12)->styleSheet(), btnlistNormalStyle);
}

TEST(viewBtnlist, RenameHideAndRebuild)
{
    guiTestApp();
    viewBtnlist row;
    row.setButtons(buttons(5));
    paint(row);
    row.setButtonText(11, QStringLiteral("Delay"));
    EXPECT_EQ(row.caption(11)->text(), QStringLiteral("Delay"));
    EXPECT_EQ(row.caption(10)->text(), QStringLiteral("F0"));
    row.setButtonText(77, QStringLiteral("x")); // no such id

    // Only the listed ids are touched, and a caption is hidden or shown together with its button.
    row.setButtonsVisible({10, 13}, false);
    for (uint8_t id = 10; id < 15; ++id) {
        const bool shown = id != 10 && id != 13;
        EXPECT_EQ(row.button(id)->isVisible(), shown) << int(id);
        EXPECT_EQ(row.caption(id)->isVisible(), shown) << int(id);
    }
    row.setButtonsVisible({13}, true);
    EXPECT_TRUE(row.button(13)->isVisible());

    row.setButtons(buttons(3, 40));
    // Pending events are handled before counting. Exactly three buttons must then be left, so a
    // second setButtons() replaces the row instead of adding to it.
    QCoreApplication::processEvents();
    EXPECT_EQ(row.findChildren<QPushButton*>().size(), 3);
    EXPECT_EQ(row.button(10), nullptr);
    ASSERT_NE(row.button(42), nullptr);
    QSignalSpy spy(&row, &viewBtnlist::sig_btn_release);
    row.setSelected(42);
    EXPECT_EQ(spy.count(), 1);
}

namespace {

struct Route {
    Route()
    {
        v.setInputCount(4);
        v.setOutputCount(4);
        paint(v);
    }
    // Declared first so that the application exists before the view and its spies are built.
    QApplication& app = guiTestApp();
    viewRoute v;
    QSignalSpy status{&v, &viewRoute::sig_status_changed};
    QSignalSpy reset{&v, &viewRoute::sig_reset};
};

} // namespace

TEST(viewRoute, ReportsTheChangedOutputsWholeColumn)
{
    Route r;
    // The arguments are input, output and state, matching statusMap()[input][output].
    r.v.slot_block_changed(0, 3, true);
    EXPECT_TRUE(r.status.isEmpty()) << "the slot is silent";
    EXPECT_TRUE(r.v.table()->statusMap()[0][3]);
    clickAt(*r.v.table(), r.v.table()->cellRect(2, 3).center());
    ASSERT_EQ(r.status.count(), 1);
    EXPECT_EQ(r.status.last().at(0).toInt(), 3);
    // The column is indexed by input: 0 was set through the slot and 2 by the click, so those two
    // entries are 1. It has eight entries even though four inputs are in use.
    const auto column = r.status.last().at(1).value<std::vector<float>>();
    EXPECT_EQ(column, (std::vector<float>{1, 0, 1, 0, 0, 0, 0, 0}));
}

TEST(viewRoute, ResetAndRefusedCrosspoints)
{
    Route r;
    // Reset has a signal of its own and does not report any output column.
    clickAt(*r.v.table(), r.v.table()->resetRect().center());
    EXPECT_EQ(r.reset.count(), 1);
    EXPECT_TRUE(r.status.isEmpty());

    const auto before = r.v.table()->statusMap();
    // The pairs step just outside each end of both indexes, which run from 0 to 7.
    for (auto [c, o] : {std::pair(-1, 0), std::pair(0, -1), std::pair(8, 0), std::pair(0, 8)}) {
        // A new recorder for each pair, so the count of one line belongs to that refusal alone.
        LogRecorder log;
        r.v.slot_block_changed(c, o, true);
        EXPECT_EQ(log.lines.size(), 1) << c << "," << o;
    }
    EXPECT_EQ(r.v.table()->statusMap(), before);
    EXPECT_TRUE(r.status.isEmpty());

    // Counts are clamped to 0 to 8 rather than refused: 20 becomes 8 and -3 becomes 0.
    r.v.setInputCount(20);
    EXPECT_EQ(r.v.inputCount(), 8);
    r.v.setOutputCount(-3);
    EXPECT_EQ(r.v.outputCount(), 0);
    EXPECT_EQ(r.v.size(), QSize(549, 221));
    EXPECT_EQ(r.v.windowTitle(), QStringLiteral("Route View"));
}
