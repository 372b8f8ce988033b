// Channel fader: level mapping, drags, keys, push areas, text rules and its pictures.
#include "orvikview/controls/FaderMapping.h"
#include "orvikview/controls/q_push_finger.h"
#include "tests/orvikview/GuiTestApp.h"
#include "tests/orvikview/ScreenshotFile.h"
#include "tests/orvikview/controls/ControlEvents.h"

#include <QHBoxLayout>
#include <QMetaProperty>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// One strip of the size the fader row gives it, painted once so its hit areas exist.
struct Strip {
    // The tests read positions from lastGeometry(), which describes the last paint. After a setter
    // that moves something, paint() has to run again before the geometry is read.
    Strip(int w = 75, int h = 400)
    {
        f.resize(w, h);
        f.show();
        paint();
    }
    void paint() { (void)f.grab(); }
    // Gives the knob's height as a share of the groove, 0 at the bottom and 1 at the top. It
    // subtracts from the bottom because y grows downwards.
    double travelFraction() const
    {
        const QRectF& g = f.lastGeometry().groove;
        return (g.bottom() - f.lastGeometry().knob.center().y()) / (g.bottom() - g.top());
    }
    QPointF areaCentre(int area) const { return f.lastGeometry().areas[area].center(); }
    QApplication& app = guiTestApp();
    q_push_finger f;
};

// Counts the paints a widget receives.
struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        // Returning false lets the event go on to the widget, so counting does not suppress the
        // paint.
        return false;
    }
};

} // namespace

TEST(q_push_finger, PropertiesSignalsAndDefaults)
{
    Strip s;
    EXPECT_EQ(s.f.objectName(), "finger_wgt");
    const QMetaObject* mo = s.f.metaObject();
    struct Prop {
        const char* name;
        QVariant value;
    };
    // Names and default values in the order the class declares them, since the loop below compares
    // by index. A property added or moved in the class has to be added or moved here as well.
    const Prop props[] = {
        {"db_value", 0.0},
        {"db_min", -90.0},
        {"db_max", 15.0},
        {"vol_value", 1.0},
        {"vol_min", 0.0},
        {"vol_max", 36.0},
        {"inmode", true},
        {"enable_func", true},
        {"select", false},
        {"show_volume", true},
        {"drc", false},
        {"mute", false},
        {"solo", false},
        {"invert", false},
        {"title", QString("IN1")},
        {"background_color", QColor(31, 31, 31)},
        {"group_color", QColor(31, 31, 31)},
        {"title_font", QFont("Consolas", 7)},
        {"title_roi_heigth", 22.0},
    };
    // propertyOffset() skips what is inherited from QWidget and QObject. This is an ASSERT because
    // the loop uses the table's size to index the properties.
    ASSERT_EQ(mo->propertyCount() - mo->propertyOffset(), int(std::size(props)));
    for (int i = 0; i < int(std::size(props)); ++i) {
        const QMetaProperty p = mo->property(mo->propertyOffset() + i);
        EXPECT_STREQ(p.name(), props[i].name);
        EXPECT_EQ(p.read(&s.f), props[i].value) << props[i].name;
        // Index 18 is title_roi_heigth, the one property that can be read but not written;
        // setProperty() therefore returns false for it below.
        EXPECT_EQ(p.isWritable(), i != 18) << props[i].name;
    }
    EXPECT_FALSE(s.f.setProperty("title_roi_heigth", 40.0));
    EXPECT_EQ(s.f.title_roi_heigth(), 22.0);

    // sig_db_changed appears twice because moc lists a signal with a default argument a second
    // time without it. It is still one function, so the other tests can take its address without
    // choosing an overload.
    const char* const signalNames[] = {
        "sig_selectted(bool)",    "sig_selectted_group()",       "sig_checked_solo(bool)", "sig_checked_interved(bool)",
        "sig_checked_mute(bool)", "sig_db_changed(double,bool)", "sig_db_changed(double)", "sig_vol_changed(double)"};
    int k = 0;
    // k moves on at signals only, and the loop stops once the table is used up, so signals
    // declared after these eight would not be noticed.
    for (int i = mo->methodOffset(); i < mo->methodCount() && k < int(std::size(signalNames)); ++i) {
        if (mo->method(i).methodType() == QMetaMethod::Signal) {
            EXPECT_EQ(mo->method(i).methodSignature(), signalNames[k]);
            ++k;
        }
    }
    EXPECT_EQ(k, int(std::size(signalNames)));
    EXPECT_EQ(s.f.channelIndex(), 1);
}

TEST(q_push_finger, KnobImageFromResourcesAndAMissingPathKeepsIt)
{
    Strip s;
    EXPECT_TRUE(s.f.knobPixmap().isNull());
    s.f.setPixmap(":/resource/icon/finger2.png");
    ASSERT_FALSE(s.f.knobPixmap().isNull());
    // The cache key identifies the pixmap's contents. An unchanged key after the failed load shows
    // that the old image was kept and not merely replaced by another valid one.
    const qint64 key = s.f.knobPixmap().cacheKey();
    s.f.setPixmap(":/resource/icon/no_such_knob.png");
    EXPECT_EQ(s.f.knobPixmap().cacheKey(), key);
}

TEST(FaderMapping, LevelToTravelAndBack)
{
    struct Case {
        double db;
        double fraction;
        const char* why;
    };
    // The travel is exponential: with t the level's share of the range, the fraction is (10^t - 1)
    // / 9. For -37.5 in -90 to 15, t = 52.5 / 105 = 0.5, which gives (3.1623 - 1) / 9 = 0.2403.
    const Case cases[] = {
        {-90.0, 0.0, "bottom of the range at the bottom of the groove"},
        {15.0, 1.0, "top at the top"},
        {-37.5, (std::sqrt(10.0) - 1) / 9, "midpoint at 24.03 % of the travel"},
    };
    for (const Case& c : cases) {
        Strip s;
        s.f.set_db_value(c.db);
        s.paint();
        EXPECT_NEAR(s.travelFraction(), c.fraction, 1e-9) << c.why;
        const QRectF& g = s.f.lastGeometry().groove;
        // Feeds the painted knob position back through the inverse, so painting and dragging are
        // held to the same curve.
        EXPECT_NEAR(FaderMapping::yToDb(s.f.lastGeometry().knob.center().y(), g.top(), g.bottom(), -90, 15), c.db, 1e-9)
            << c.why;
    }
    EXPECT_NEAR((std::sqrt(10.0) - 1) / 9, 0.2403, 1e-4);
}

TEST(FaderMapping, DegenerateAndNonFiniteInputsNeverGiveNaN)
{
    struct Case {
        double y, top, bottom, min, max, db;
        const char* why;
    };
    // The inverse takes log10(1 + 9f), where f is the fraction of travel. At y = 1000 in a groove
    // from 0 to 100, f is -9 and the argument -80; at y = 111.1, f is -1/9 and the argument 0.
    // Both must give the minimum.
    const Case toDb[] = {
        {1000, 0, 100, -90, 15, -90, "far below: log of a negative number"},
        {100.0 * 10 / 9, 0, 100, -90, 15, -90, "log of exactly 0"},
        {-1e6, 0, 100, -90, 15, 15, "far above"},
        {-kInf, 0, 100, -90, 15, 15, "infinitely above"},
        {kNaN, 0, 100, -90, 15, -90, "no position"},
        {50, 50, 50, -90, 15, -90, "groove without height"},
        {50, 0, 100, -90, -90, -90, "empty range"},
    };
    for (const Case& c : toDb)
        EXPECT_EQ(FaderMapping::yToDb(c.y, c.top, c.bottom, c.min, c.max), c.db) << c.why;

    struct YCase {
        double db, min, max;
        const char* why;
    };
    // The groove runs from 10 to 110, so 110 is the bottom, where unusable input puts the knob. In
    // the last case t is about 9525, and 10^t is far beyond what a double can hold.
    const YCase toY[] = {
        {0, 0, 0, "db_min == db_max"},
        {kNaN, -90, 15, "no level"},
        {0, kNaN, 15, "no range"},
        {0, -kInf, 15, "infinite range"},
        {1e6, -90, 15, "level far above overflows 10^t"},
    };
    for (const YCase& c : toY) {
        const double y = FaderMapping::dbToY(c.db, c.min, c.max, 10, 110);
        EXPECT_TRUE(std::isfinite(y)) << c.why;
        // Written as a negation so that a NaN level enters the branch: NaN > 15 is false. The
        // level above the range is left out, because for it only a finite result is required.
        if (!(c.db > c.max)) {
            EXPECT_EQ(y, 110) << c.why;
        }
    }
    // The meter has the same fallback as the knob: an empty range or a missing value gives the
    // bottom, which means no fill.
    EXPECT_EQ(FaderMapping::meterY(5, 3, 3, 10, 110), 110);
    EXPECT_EQ(FaderMapping::meterY(kNaN, 0, 36, 10, 110), 110);
}

TEST(q_push_finger, EmptyRangesPutTheKnobAtTheBottomAndEmptyTheMeter)
{
    Strip s;
    // With both ends equal, the share of the range would be 0 / 0. The knob has to rest exactly on
    // the groove's bottom, hence the comparison without a tolerance.
    s.f.set_db_min(3);
    s.f.set_db_max(3);
    s.f.set_db_value(3);
    s.f.set_vol_min(5);
    s.f.set_vol_max(5);
    s.f.set_vol_value(5);
    s.paint();
    EXPECT_EQ(s.f.lastGeometry().knob.center().y(), s.f.lastGeometry().groove.bottom());
    EXPECT_EQ(s.f.lastGeometry().meterFill.height(), 0.0);
}

TEST(q_push_finger, MeterValueOutsideItsRangeIsClippedToTheSlot)
{
    struct Case {
        double vol;
        bool full;
    };
    const Case cases[] = {{100, true}, {-5, false}};
    for (const Case& c : cases) {
        Strip s;
        s.f.set_vol_value(c.vol);
        s.paint();
        const auto& g = s.f.lastGeometry();
        // The fill grows upwards from the slot's bottom, so its top carries the value: 100 in a
        // range of 0 to 36 reaches the slot's top, and -5 leaves it at the bottom.
        EXPECT_EQ(g.meterFill.top(), c.full ? g.meterSlot.top() : g.meterSlot.bottom());
        EXPECT_EQ(g.meterFill.bottom(), g.meterSlot.bottom());
        // Clipping affects the drawing only; the stored value stays as it was set.
        EXPECT_EQ(s.f.vol_value(), c.vol);
    }
}

TEST(q_push_finger, DragClampsToTheRangeAndReleaseEndsWithOneFinalValue)
{
    struct Case {
        double toY;
        double db;
    };
    const Case cases[] = {{5000, -90.0}, {-5000, 15.0}, {1e300, -90.0}};
    for (const Case& c : cases) {
        Strip s;
        QSignalSpy spy(&s.f, &q_push_finger::sig_db_changed);
        const QPointF knob = s.f.lastGeometry().knob.center();
        pressAt(s.f, knob);
        EXPECT_EQ(spy.count(), 0); // a press alone sends no level
        moveTo(s.f, QPointF(knob.x(), knob.y() + 10));
        moveTo(s.f, QPointF(knob.x(), c.toY));
        releaseAt(s.f, QPointF(knob.x(), c.toY));
        // Two moves and the release make three signals. The flag is true while the drag goes on
        // and false for the final value, so a receiver can tell a passing level from the one that
        // stays.
        ASSERT_EQ(spy.count(), 3);
        EXPECT_TRUE(spy.at(0).at(1).toBool());
        EXPECT_TRUE(spy.at(1).at(1).toBool());
        EXPECT_EQ(spy.at(1).at(0).toDouble(), c.db);
        // The release repeats the clamped level of the last move, even when the mouse is far
        // outside the widget.
        EXPECT_EQ(spy.at(2).at(0).toDouble(), c.db);
        EXPECT_FALSE(spy.at(2).at(1).toBool());
        EXPECT_EQ(s.f.db_value(), c.db);
        // The next release without a drag sends nothing.
        releaseAt(s.f, knob);
        EXPECT_EQ(spy.count(), 3);
    }
}

TEST(q_push_finger, KnobFollowsTheMouseAcrossMovesWithoutRepaints)
{
    Strip s;
    // Taken by value, so the expected level below rests on where the knob was before the drag.
    const QRectF groove = s.f.lastGeometry().groove;
    const QPointF knob = s.f.lastGeometry().knob.center();
    // The press is 4 pixels below the knob's centre and the last move 34, so the centre has to
    // travel 30. No paint comes in between, so the painted knob position is out of date during the
    // moves and cannot serve as the base for them.
    pressAt(s.f, knob + QPointF(0, 4)); // taken off-centre: the knob keeps that offset
    for (int dy : {5, 12, 30})
        moveTo(s.f, knob + QPointF(0, 4 + dy));
    releaseAt(s.f, knob + QPointF(0, 34));
    EXPECT_NEAR(s.f.db_value(), FaderMapping::yToDb(knob.y() + 30, groove.top(), groove.bottom(), -90, 15), 1e-9);
}

TEST(q_push_finger, KeysStepWithinTheRangeOnly)
{
    struct Case {
        int key;
        double start;
        bool enabled;
        bool emits;
        double after;
        const char* why;
    };
    // A step is 0.1 dB. One that would leave the range is dropped, not shortened: from 14.95 the
    // next level would be 15.05, so the fader stays at 14.95 instead of going to 15.
    const Case cases[] = {
        {Qt::Key_Up, 15.0, true, false, 15.0, "already at the top"},
        {Qt::Key_Up, 14.95, true, false, 14.95, "the step would pass the top"},
        {Qt::Key_Down, -90.0, true, false, -90.0, "already at the bottom"},
        {Qt::Key_Down, 0.0, true, true, -0.1, "a step down"},
        {Qt::Key_Up, 0.0, true, true, 0.1, "a step up"},
        {Qt::Key_Up, 0.0, false, false, 0.0, "a shaded fader never steps"},
        {Qt::Key_Down, 0.0, false, false, 0.0, "a shaded fader never steps"},
        {Qt::Key_Left, 0.0, true, false, 0.0, "other keys do nothing"},
    };
    for (const Case& c : cases) {
        Strip s;
        s.f.set_db_value(c.start);
        s.f.set_enable_func(c.enabled);
        // Connected after the setters, so that only the key press can be counted.
        QSignalSpy spy(&s.f, &q_push_finger::sig_db_changed);
        keyPress(s.f, c.key);
        EXPECT_EQ(s.f.db_value(), c.after) << c.why;
        ASSERT_EQ(spy.count(), c.emits ? 1 : 0) << c.why;
        if (c.emits) {
            EXPECT_DOUBLE_EQ(spy.at(0).at(0).toDouble(), c.after) << c.why;
            // A key step is complete in itself and carries the same false flag as the release of a
            // drag.
            EXPECT_FALSE(spy.at(0).at(1).toBool()) << c.why;
        }
    }
}

TEST(q_push_finger, PressesOnThePushAreas)
{
    // Signals of one press, in the order they came.
    struct Seen {
        // The lambdas hold this object's address and stay connected as long as the fader exists,
        // so a Seen must not be copied and has to outlive the presses it records.
        explicit Seen(q_push_finger& f)
        {
            QObject::connect(&f, &q_push_finger::sig_selectted, [this](bool l) { log << (l ? "sel(L)" : "sel(R)"); });
            QObject::connect(&f, &q_push_finger::sig_selectted_group, [this] { log << "group"; });
            QObject::connect(&f, &q_push_finger::sig_checked_solo,
                             [this](bool c) { log << QString("solo(%1)").arg(c); });
            QObject::connect(&f, &q_push_finger::sig_checked_interved,
                             [this](bool c) { log << QString("inv(%1)").arg(c); });
            QObject::connect(&f, &q_push_finger::sig_checked_mute,
                             [this](bool c) { log << QString("mute(%1)").arg(c); });
            // No case expects "db", so a press that changed the level would show up as an extra
            // entry.
            QObject::connect(&f, &q_push_finger::sig_db_changed, [this](double, bool) { log << "db"; });
        }
        QStringList log;
    };
    struct Case {
        int area;
        Qt::MouseButton button;
        bool inmode;
        bool enabled;
        QStringList seen;
        const char* why;
    };
    using A = q_push_finger::Area;
    // In the lists the area's own signal comes before the selection, so a receiver of the
    // selection finds the switch already changed. The argument of sig_selectted is false for the
    // right button and true for the others.
    const Case cases[] = {
        {A::AreaMute, Qt::RightButton, true, true, {"sel(R)"}, "right button only selects"},
        {A::AreaGroup, Qt::LeftButton, true, true, {"group", "sel(L)"}, "G"},
        {A::AreaSolo, Qt::LeftButton, false, true, {"solo(1)", "sel(L)"}, "Solo on an output"},
        {A::AreaInvert, Qt::LeftButton, true, true, {"inv(1)", "sel(L)"}, "Inv"},
        {A::AreaMute, Qt::LeftButton, true, true, {"mute(1)", "sel(L)"}, "Mute"},
        {A::AreaSolo, Qt::LeftButton, true, true, {"sel(L)"}, "Solo does nothing in input mode"},
        {A::AreaMute, Qt::MiddleButton, true, true, {"mute(1)", "sel(L)"}, "any other button acts like left"},
        {A::AreaMute, Qt::LeftButton, true, false, {}, "a shaded strip ignores presses"},
        {A::AreaGroup, Qt::RightButton, true, false, {}, "a shaded strip ignores presses"},
    };
    for (const Case& c : cases) {
        Strip s;
        s.f.set_inmode(c.inmode);
        s.f.set_enable_func(c.enabled);
        // Painted again after the setters, so that the hit areas belong to the mode under test.
        s.paint();
        Seen seen(s.f);
        pressAt(s.f, s.areaCentre(c.area), c.button);
        EXPECT_EQ(seen.log, c.seen) << c.why;
        EXPECT_EQ(s.f.select(), c.enabled) << c.why;
        // Derived from the expected list: a first entry such as "mute(1)" means that this area
        // switched on. For "group" or a lone "sel(L)" it is false, and then mute, solo and invert
        // must all still be off.
        const bool toggled = !c.seen.isEmpty() && c.seen.first().endsWith("(1)");
        EXPECT_EQ(s.f.mute(), toggled && c.area == A::AreaMute) << c.why;
        EXPECT_EQ(s.f.solo(), toggled && c.area == A::AreaSolo) << c.why;
        EXPECT_EQ(s.f.invert(), toggled && c.area == A::AreaInvert) << c.why;
    }
    // A second press on Mute turns it off again.
    Strip s;
    QSignalSpy mute(&s.f, &q_push_finger::sig_checked_mute);
    pressAt(s.f, s.areaCentre(A::AreaMute));
    pressAt(s.f, s.areaCentre(A::AreaMute));
    ASSERT_EQ(mute.count(), 2);
    // The signal carries the new state, so the second press reports false.
    EXPECT_FALSE(mute.at(1).at(0).toBool());
}

TEST(q_push_finger, NoAreaCanBeHitBeforeTheFirstPaint)
{
    guiTestApp();
    q_push_finger f;
    f.resize(75, 400);
    QSignalSpy mute(&f, &q_push_finger::sig_checked_mute);
    QSignalSpy sel(&f, &q_push_finger::sig_selectted);
    // The point is halfway across the 75 pixel strip and 22 + 75 + 12 = 109 pixels down, where 22
    // is the default title_roi_heigth.
    pressAt(f, QPointF(37, 22 + 3 * 25 + 12));
    EXPECT_EQ(mute.count(), 0);
    EXPECT_EQ(sel.count(), 1); // the press itself still selects
}

TEST(q_push_finger, SelectIsStoredWithoutARepaint)
{
    Strip s;
    // A window that is not exposed gets no paint events, and a count of 0 would then prove
    // nothing.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&s.f));
    PaintCounter counter;
    s.f.installEventFilter(&counter);
    // Lets paints still pending from show() arrive before the counter is set to zero, or they
    // would be blamed on set_select().
    QApplication::processEvents();
    counter.paints = 0;

    s.f.set_select(true);
    QApplication::processEvents();
    EXPECT_EQ(counter.paints, 0);
    EXPECT_TRUE(s.f.select());

    // Set back to false first, so that the true read below can only come from the press.
    s.f.set_select(false);
    pressAt(s.f, s.areaCentre(q_push_finger::AreaGroup));
    EXPECT_TRUE(s.f.select());
    s.f.set_drc(true);
    QApplication::processEvents();
    EXPECT_GT(counter.paints, 0); // the counter does see the repaints of other setters
}

TEST(FaderMapping, TextRules)
{
    struct Case {
        double db;
        const char* text;
    };
    // Values have one decimal, and a zero after rounding has no sign: -0.04 gives "0.0" and not
    // "-0.0", while -0.05 already rounds to "-0.1".
    const Case values[] = {{-0.04, "0.0"}, {-0.05, "-0.1"}, {0.04, "0.0"}, {-12.345, "-12.3"}, {12.0, "12.0"}};
    for (const Case& c : values)
        EXPECT_EQ(FaderMapping::valueText(c.db), c.text) << c.db;
    // Scale marks show a plus from 0 upwards and drop needless decimals. -90 is written as minus
    // infinity although -60 remains a number, and fromUtf8 is needed for that sign.
    const Case marks[] = {{0, "+0"}, {12, "+12"}, {-10, "-10"}, {-90, "-∞"}, {-60, "-60"}, {0.5, "+0.5"}};
    for (const Case& c : marks)
        EXPECT_EQ(FaderMapping::markText(c.db), QString::fromUtf8(c.text)) << c.db;
    EXPECT_EQ(FaderMapping::numberText(35.0), "35");
    // Six significant digits, with no trailing zeros.
    EXPECT_EQ(FaderMapping::numberText(1.0 / 3), "0.333333");

    struct Meter {
        double vol;
        bool shown;
    };
    // The number is hidden at both ends of the range, with a small tolerance: 36 - 1e-7 still
    // counts as the end. A value beyond the range, such as 40, is shown.
    const Meter meter[] = {{0, false}, {36, false}, {36 - 1e-7, false}, {18, true}, {1, true}, {40, true}};
    for (const Meter& m : meter)
        EXPECT_EQ(FaderMapping::meterTextShown(m.vol, 0, 36), m.shown) << m.vol;
}

TEST(FaderMapping, ScaleMarksByHeightAndRange)
{
    using V = std::vector<double>;
    struct Case {
        double min, max;
        int height;
        V marks;
        const char* why;
    };
    // The full set needs a height of at least 286. In the fourth case the steps run from -60.5 by
    // 1 dB, so 0 would be step 60.5 and is left out, and the last step within the range is -60.5 +
    // 72 = 11.5, which becomes the top mark.
    const Case cases[] = {
        {-90, 15, 286, {-90, -60, -40, -25, -10, 0, 15}, "full set on a tall strip"},
        {-90, 15, 285, {-90, 0, 15}, "ends and 0 on a short one"},
        {-60, 12, 400, {-60, -40, -25, -10, 0, 12}, "the pages' range"},
        {-60.5, 12, 285, {-60.5, 11.5}, "0 is not on a 1 dB step from the bottom: ends only"},
        {-90, kNaN, 400, {}, "no range, no marks"},
        {-kInf, 0, 400, {}, "infinite range, no marks"},
        {10, -10, 400, {}, "upside-down range"},
        {-1e9, 15, 400, {-1e9, 15}, "too many steps: only the ends"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FaderMapping::scaleMarks(c.min, c.max, c.height), c.marks) << c.why;
}

TEST(q_push_finger, HugeRangePaintsWithoutStalling)
{
    Strip s;
    // Walking this range in steps of 1 dB would not end, since adding 1 to -1e300 leaves a double
    // unchanged. The paint has to get by without such a loop, and also place a knob for a level
    // that is NaN.
    s.f.set_db_min(-1e300);
    s.f.set_db_max(1e300);
    s.f.set_db_value(kNaN);
    s.paint();
    EXPECT_TRUE(std::isfinite(s.f.lastGeometry().knob.center().y()));
}

namespace {

// Grabs a single strip in the state that setUp gives it. With knob false no image is loaded first,
// so the fader has to draw its own knob.
QImage stripPicture(int height, const std::function<void(q_push_finger&)>& setUp, bool knob = true)
{
    guiTestApp();
    q_push_finger f;
    f.resize(75, height);
    if (knob)
        f.setPixmap(":/resource/icon/finger2.png");
    // Runs after the image is loaded and before the paint, so it may override any default, the
    // knob image included.
    setUp(f);
    f.show();
    return f.grab().toImage();
}

} // namespace

TEST(q_push_finger, Pictures)
{
    // 286 and 285 are the heights on either side of the switch between the full and the short set
    // of scale marks.
    saveScreenshot(stripPicture(286, [](q_push_finger& f) { f.set_db_value(-6); }), "fader_286");
    saveScreenshot(stripPicture(285, [](q_push_finger& f) { f.set_db_value(-6); }), "fader_285");
    saveScreenshot(stripPicture(
                       400,
                       [](q_push_finger& f) {
                           // A failed load keeps the image that was there before. That is why this
                           // call also passes false for knob: with an image already loaded, the
                           // picture would show that one.
                           f.setPixmap(":/resource/icon/no_such_knob.png");
                           f.set_db_value(-20);
                       },
                       false),
                   "fader_fallback_knob");

    // Three strips side by side: checked areas and the lamp, a grouped output, a shaded channel.
    QWidget row;
    auto* lay = new QHBoxLayout(&row);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    auto add = [&](const std::function<void(q_push_finger&)>& setUp) {
        // The row is the parent and deletes the strips when it goes out of scope.
        auto* f = new q_push_finger(&row);
        f->setFixedSize(75, 400);
        f->setPixmap(":/resource/icon/finger2.png");
        setUp(*f);
        lay->addWidget(f);
    };
    add([](q_push_finger& f) {
        f.set_title("IN1");
        f.set_mute(true);
        f.set_invert(true);
        f.set_drc(true);
        f.set_vol_value(18);
        f.set_db_value(0);
    });
    add([](q_push_finger& f) {
        f.set_title("OUT2");
        // Solo belongs to outputs: in input mode a press on its area only selects the strip.
        f.set_inmode(false);
        f.set_solo(true);
        f.set_group_color(QColor(95, 241, 241, 120));
        f.set_vol_value(27.5);
        f.set_db_value(-12.3);
    });
    add([](q_push_finger& f) {
        f.set_title("OUT3");
        f.set_enable_func(false);
        f.set_db_value(-30);
    });
    row.show();
    saveScreenshot(row.grab().toImage(), "fader_states");
}
