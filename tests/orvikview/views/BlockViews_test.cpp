// Block views: silent loading, one emission per operator edit with its pressed flag, the event
// rules of the common frame, the compressor's modes, ranges and curve placement, refused input.
#include "orvikview/controls/q_expander.h"
#include "orvikview/controls/q_limiter.h"
#include "orvikview/views/DynamicsGeometry.h"
#include "orvikview/views/blockFrame.h"
#include "orvikview/views/viewCompress.h"
#include "orvikview/views/viewExpand.h"
#include "orvikview/views/viewFeedBack.h"
#include "orvikview/views/viewNoise.h"
#include "orvikview/views/viewSignal.h"
#include "tests/orvikview/GuiTestApp.h"
#include "tests/orvikview/views/ViewEvents.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace {

// Finds a child widget by type and object name, so a right name on a widget of another class also
// yields null. EXPECT_NE is used because gtest's ASSERT macros need a function returning void.
// Callers use the result directly, so the names here must stay in step with the object names set
// in the views.
template <class T>
T* child(QWidget& view, const char* name)
{
    T* w = view.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

// A view of `count` channels on screen, painted, showing channel 0, with its signal recorded.
template <class View, class Rec, class Signal>
struct Shown {
    // The record is loaded before the spy exists, so the first setData and setIndex are not
    // counted. Whatever the spy holds afterwards comes from the test's own actions.
    Shown(Signal signal, int count, const Rec& rec)
    {
        // The mouse helpers work in widget coordinates, so the view needs a real size and a
        // finished layout; grab() renders it at once, without waiting for the event loop.
        v.resize(900, 500);
        v.setData(count, rec);
        v.setIndex(0);
        v.show();
        (void)v.grab();
        (void)v.grab();
        spy = std::make_unique<QSignalSpy>(&v, signal);
    }
    // Members are built in the order they are declared: the application must come before the view,
    // as no QWidget may be created without one. Destruction runs backwards, so the spy goes before
    // the view it watches.
    QApplication& app = guiTestApp();
    View v;
    std::unique_ptr<QSignalSpy> spy;
};

// One row of a test table: `act` runs on a freshly loaded view, then `flags` is compared with the
// emissions. An empty `flags` demands silence, and `expect` may be nullptr when the emissions
// alone settle the case.
template <class View, class Rec>
struct Case {
    const char* why;
    std::function<void(View&)> act;
    std::vector<bool> flags;                       // pressed flag of each emission, in order
    std::function<void(View&, const Rec&)> expect; // the controls, and the record last emitted (or held)
};

// Each case on a fresh view; the record argument sits at position 1 of the signal.
template <class View, class Rec, class Signal>
void runCases(Signal signal, const Rec& rec, const std::vector<Case<View, Rec>>& cases)
{
    // Rec and Signal are deduced from the arguments, so callers name only the view. A failed
    // EXPECT does not stop the loop, and the trace names the case it came from.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // Two channels are loaded so that a case can change record 1 and switch to it while
        // channel 0 stays as it was.
        Shown<View, Rec, Signal> s(signal, 2, rec);
        c.act(s.v);
        EXPECT_EQ(pressedFlags(*s.spy), c.flags);
        // Every emission must name channel 0. A case that calls setIndex(1) can therefore only
        // expect silence; an edit made after the switch would fail here and in the comparison with
        // m_items[0] below.
        for (const auto& args : *s.spy) {
            EXPECT_EQ(args.at(0).toInt(), 0);
        }
        // With no emission, `last` falls back to the stored record of channel 0, even if the case
        // has moved to channel 1. That is why the loading cases look at the widgets and ignore
        // this argument.
        const Rec last = s.spy->isEmpty() ? s.v.m_items[0] : s.spy->last().at(1).template value<Rec>();
        if (!s.spy->isEmpty()) {
            EXPECT_TRUE(last == s.v.m_items[0]) << "the emitted record is the stored one";
        }
        // Calling an empty std::function throws, so cases that pass nullptr are skipped.
        if (c.expect)
            c.expect(s.v, last);
    }
}

// Press the handle, move it twice, and release it once the slider stands at `final`.
void holdAndRelease(QSlider& s, int final)
{
    // The two moves give two held reports and the release gives a third with the flag false, hence
    // {true, true, false} in the tables. The target value does not depend on pixels, because it is
    // set directly before the release.
    const QPointF at = handleCentre(s);
    pressAt(s, at);
    moveTo(s, at + QPointF(2, 0));
    moveTo(s, at + QPointF(4, 0));
    {
        // With the slider's signals blocked, the view hears nothing of this jump. The release
        // report can carry `final` only if the view reads the slider's position at that moment.
        QSignalBlocker quiet(&s);
        s.setValue(final);
    }
    // The handle centre is worked out again because setValue has moved the handle; releasing at
    // the old point could drag the slider back towards it.
    releaseAt(s, handleCentre(s));
}

// Empty text must count as not selected: its selected text is empty too, so the comparison alone
// would be true.
bool textSelected(QAbstractSpinBox& box)
{
    QLineEdit* e = box.findChild<QLineEdit*>();
    return !e->text().isEmpty() && e->selectedText() == e->text();
}

// Focus-in selects the whole text, but only once the 100 ms timer has run.
void expectSelectAllAfterFocus(QAbstractSpinBox& box)
{
    // Clears any selection left from before, so that only the one made by the focus event can
    // satisfy the wait.
    box.findChild<QLineEdit*>()->deselect();
    focusIn(box);
    EXPECT_FALSE(textSelected(box)) << "selected before the timer";
    QElapsedTimer t;
    // The clock starts after focusIn has returned, a little later than the view's timer, so the
    // measured time may fall just short of 100 ms; 90 leaves room for that. The upper bound is
    // wide to tolerate a slow machine.
    t.start();
    EXPECT_TRUE(processUntil([&] { return textSelected(box); }));
    EXPECT_GE(t.elapsed(), 90);
    EXPECT_LE(t.elapsed(), 1000);
}

// Times are whole milliseconds and the threshold is in dB; any other member of the record keeps
// its default.
vwData::noiseGate gate(int open, int close, float th)
{
    vwData::noiseGate g;
    g.openms = open;
    g.closems = close;
    g.threshold = th;
    return g;
}

} // namespace

// Runs each kind of threshold and time edit through runCases, starting with both times at 0 and
// the threshold at -90. The flag tells a held drag (true) from a finished edit (false), so typing,
// wheel and keys each expect a single false.
TEST(viewNoise, EditsReportOnceWithTheirPressedFlag)
{
    using C = Case<viewNoise, vwData::noiseGate>;
    // This slider counts tenths of a dB, so -555 stands for -55.5. The time sliders count whole
    // milliseconds.
    auto th = [](viewNoise& v) { return child<QSlider>(v, "horizontalSlider_th"); };
    auto thBox = [](viewNoise& v) { return child<QDoubleSpinBox>(v, "doubleSpinBox_th"); };
    const std::vector<C> cases = {
        {"loading another channel emits nothing",
         [](viewNoise& v) {
             // The record is written straight into the store, and setIndex then has to bring it to
             // the widgets. Setting a slider or box normally fires valueChanged, so the view must
             // keep its own loading from being taken for an edit.
             v.m_items[1] = gate(10, 20, -55.5f);
             v.setIndex(1);
         },
         {},
         [&](viewNoise& v, const vwData::noiseGate&) {
             EXPECT_EQ(th(v)->value(), -555);
             EXPECT_DOUBLE_EQ(thBox(v)->value(), -55.5);
             EXPECT_EQ(child<QSlider>(v, "horizontalSlider_closems")->value(), 20);
             EXPECT_DOUBLE_EQ(child<QDoubleSpinBox>(v, "doubleSpinBox_openms")->value(), 10.0);
         }},
        {"typed threshold keeps one decimal and moves the slider silently",
         [&](viewNoise& v) { typeInto(*thBox(v), QStringLiteral("-60.04")); },
         {false},
         [&](viewNoise& v, const vwData::noiseGate& r) {
             // -60.04 is rounded to the slider's resolution of a tenth: the record holds -60.0 and
             // the slider stands at -600. Box, record and slider would otherwise disagree after
             // typing.
             EXPECT_FLOAT_EQ(r.threshold, -60.0f);
             EXPECT_EQ(th(v)->value(), -600);
         }},
        {"a drag reports each move held and the release once, at the final position",
         [&](viewNoise& v) { holdAndRelease(*th(v), -555); },
         {true, true, false},
         [&](viewNoise& v, const vwData::noiseGate& r) {
             // The value set while signals were blocked, -555, reaches both the record and the box
             // as -55.5, so the release has to refresh the box as well as report.
             EXPECT_FLOAT_EQ(r.threshold, -55.5f);
             EXPECT_DOUBLE_EQ(thBox(v)->value(), -55.5);
         }},
        {"a real drag to the right end of the open-time slider",
         [](viewNoise& v) { dragHandle(*child<QSlider>(v, "horizontalSlider_openms"), 2000, 4); },
         {true, true, true, true, false},
         [](viewNoise& v, const vwData::noiseGate& r) {
             // The four moves add up to far more than the slider's length, so the value stops at
             // the maximum of 1000 ms. Each move reports true, and the release adds the one false.
             EXPECT_EQ(r.openms, 1000);
             EXPECT_DOUBLE_EQ(child<QDoubleSpinBox>(v, "doubleSpinBox_openms")->value(), 1000.0);
         }},
        {"a typed time is stored as whole milliseconds",
         [](viewNoise& v) { typeInto(*child<QDoubleSpinBox>(v, "doubleSpinBox_closems"), QStringLiteral("250")); },
         {false},
         [](viewNoise& v, const vwData::noiseGate& r) {
             EXPECT_EQ(r.closems, 250);
             EXPECT_EQ(child<QSlider>(v, "horizontalSlider_closems")->value(), 250);
         }},
        {"the wheel over a slider changes nothing",
         [&](viewNoise& v) { EXPECT_TRUE(wheelOver(*th(v))); },
         {},
         [&](viewNoise& v, const vwData::noiseGate&) { EXPECT_EQ(th(v)->value(), -900); }},
        {"the wheel over a box steps it",
         [&](viewNoise& v) { wheelOver(*thBox(v)); },
         {false},
         [](viewNoise&, const vwData::noiseGate& r) { EXPECT_FLOAT_EQ(r.threshold, -89.9f); }},
        {"a keyboard step is reported once, after the step",
         [&](viewNoise& v) { keyPress(*th(v), Qt::Key_Up); },
         {false},
         [&](viewNoise& v, const vwData::noiseGate& r) {
             // One key step is ten slider units: -900 becomes -890, which is -89.0 dB. The box
             // steps more finely, and its wheel case goes from -90.0 to -89.9.
             EXPECT_FLOAT_EQ(r.threshold, -89.0f);
             EXPECT_DOUBLE_EQ(thBox(v)->value(), -89.0);
         }},
        {"a key that does not move the slider reports nothing",
         [&](viewNoise& v) { keyPress(*th(v), Qt::Key_Home); },
         {},
         nullptr},
        {"a bypassed view still takes keyboard edits",
         [&](viewNoise& v) {
             // Bypass covers the view but does not disable it: End still takes the closing time
             // from 0 to its maximum of 1000 and reports it.
             v.setBypass(true);
             keyPress(*child<QSlider>(v, "horizontalSlider_closems"), Qt::Key_End);
         },
         {false},
         [](viewNoise&, const vwData::noiseGate& r) { EXPECT_EQ(r.closems, 1000); }},
    };
    // The starting record matters to the cases above. At -90.0 the threshold slider stands at its
    // minimum of -900, so Home cannot move it and must stay silent, while Up and the wheel have
    // room to step.
    runCases<viewNoise>(&viewNoise::onSigData, gate(0, 0, -90.0f), cases);
}

TEST(viewNoise, SelectsTheWholeTextAfterFocusIn)
{
    // The signal type is spelled out with decltype because View cannot be deduced from the
    // constructor's arguments, and a class template takes either all its arguments by deduction or
    // all of them written out.
    Shown<viewNoise, vwData::noiseGate, decltype(&viewNoise::onSigData)> s(&viewNoise::onSigData, 1,
                                                                           gate(5, 6, -70.0f));
    expectSelectAllAfterFocus(*child<QDoubleSpinBox>(s.v, "doubleSpinBox_th"));
    // Focus and the delayed selection touch only the text, so they must not be reported as an
    // edit.
    EXPECT_TRUE(s.spy->isEmpty());
}

// Both languages are set on the same view in turn, so each call has to overwrite what the other
// left. The comparison is exact, including the space before the unit and the closing colon.
TEST(viewNoise, LanguageTextsCarryTheUnit)
{
    guiTestApp();
    viewNoise v;
    v.setChineseText();
    EXPECT_EQ(child<QLabel>(v, "label_th")->text(), QStringLiteral("阈值 (dBFS):"));
    EXPECT_EQ(child<QLabel>(v, "label_closems")->text(), QStringLiteral("关闭时间 (毫秒):"));
    v.setEnglishText();
    EXPECT_EQ(child<QLabel>(v, "label_th")->text(), QStringLiteral("Threshold (dBFS):"));
    EXPECT_EQ(child<QLabel>(v, "label_openms")->text(), QStringLiteral("Start time (MS):"));
    EXPECT_FALSE(child<QPushButton>(v, "pushButton_copyto")->isVisible());
}

// Covers the generator's type list, level and frequency. The list differs from the sliders in that
// a choice is reported through activated, which Qt sends for a user's pick even when the item is
// already the current one.
TEST(viewSignal, EditsReportOnceWithTheirPressedFlag)
{
    using C = Case<viewSignal, vwData::sigGen>;
    auto vol = [](viewSignal& v) { return child<QSlider>(v, "horizontalSlider_volume"); };
    auto combo = [](viewSignal& v) { return child<QComboBox>(v, "comboBox"); };
    const std::vector<C> cases = {
        {"the list is Sine, White, Pink",
         [](viewSignal&) {},
         {},
         [&](viewSignal& v, const vwData::sigGen&) {
             // ASSERT here leaves only this lambda when the count is wrong, which is enough to
             // keep the itemText checks from running on a shorter list; runCases goes on with the
             // next case.
             ASSERT_EQ(combo(v)->count(), 3);
             EXPECT_EQ(combo(v)->itemText(0), QStringLiteral("Sine"));
             EXPECT_EQ(combo(v)->itemText(1), QStringLiteral("White"));
             EXPECT_EQ(combo(v)->itemText(2), QStringLiteral("Pink"));
         }},
        {"picking White gives type 1",
         [&](viewSignal& v) { emit combo(v)->activated(1); },
         {false},
         [](viewSignal&, const vwData::sigGen& r) { EXPECT_EQ(r.type, 1); }},
        {"picking the current item reports too",
         [&](viewSignal& v) {
             // Emitting activated by hand stands in for the user's click and does not change
             // currentIndex. The view must therefore take the type from the signal's argument or
             // store, and report it twice for two picks of the same item.
             emit combo(v)->activated(1);
             emit combo(v)->activated(1);
         },
         {false, false},
         nullptr},
        {"releasing the level slider at -235 gives -23.5 dBFS",
         [&](viewSignal& v) { holdAndRelease(*vol(v), -235); },
         {true, true, false},
         [](viewSignal& v, const vwData::sigGen& r) {
             // The level slider counts tenths of a dB, so -235 is -23.5 in both the record and the
             // box.
             EXPECT_FLOAT_EQ(r.level, -23.5f);
             EXPECT_DOUBLE_EQ(child<QDoubleSpinBox>(v, "doubleSpinBox_volume")->value(), -23.5);
         }},
        {"a typed frequency moves the slider to the same hertz",
         [](viewSignal& v) { typeInto(*child<QDoubleSpinBox>(v, "doubleSpinBox_freq"), QStringLiteral("1000")); },
         {false},
         [](viewSignal& v, const vwData::sigGen& r) {
             // The frequency slider runs one to one in hertz, unlike the level slider: 1000 in the
             // box is 1000 on the slider.
             EXPECT_FLOAT_EQ(r.freq, 1000.0f);
             EXPECT_EQ(child<QSlider>(v, "horizontalSlider_freq")->value(), 1000);
         }},
        {"loading a level of -12.5 emits nothing",
         [](viewSignal& v) {
             v.m_items[1].level = -12.5f;
             v.m_items[1].type = 0;
             v.setIndex(1);
         },
         {},
         [&](viewSignal& v, const vwData::sigGen&) {
             EXPECT_EQ(vol(v)->value(), -125);
             EXPECT_EQ(combo(v)->currentIndex(), 0);
         }},
        {"an unknown type shows no current item",
         [](viewSignal& v) {
             // The list has three items, so type 7 matches none. The expected index is -1, Qt's
             // value for no selection, rather than a fallback to the first entry, which would show
             // a type the record does not hold.
             v.m_items[1].type = 7;
             v.setIndex(1);
         },
         {},
         [&](viewSignal& v, const vwData::sigGen&) { EXPECT_EQ(combo(v)->currentIndex(), -1); }},
        {"the wheel over the box of types changes nothing",
         [&](viewSignal& v) { EXPECT_TRUE(wheelOver(*combo(v), -120)); },
         {},
         [&](viewSignal& v, const vwData::sigGen&) { EXPECT_EQ(combo(v)->currentIndex(), 2); }},
        {"the wheel over a slider changes nothing",
         [&](viewSignal& v) { wheelOver(*vol(v)); },
         {},
         [&](viewSignal& v, const vwData::sigGen&) { EXPECT_EQ(vol(v)->value(), -600); }},
        {"a keyboard step of the frequency slider is reported once",
         [](viewSignal& v) { keyPress(*child<QSlider>(v, "horizontalSlider_freq"), Qt::Key_PageUp); },
         {false},
         [](viewSignal& v, const vwData::sigGen& r) {
             // The expected value is read from the slider instead of being written out, so the
             // page step can change without breaking the test. The second check requires a result
             // above 20 Hz.
             EXPECT_FLOAT_EQ(r.freq, static_cast<float>(child<QSlider>(v, "horizontalSlider_freq")->value()));
             EXPECT_GT(r.freq, 20.0f);
         }},
    };
    // The cases rely on the defaults of sigGen: type 2, so the list shows Pink, and a level of
    // -60.0, so the slider stands at -600. If those defaults change, the wheel cases need new
    // numbers.
    runCases<viewSignal>(&viewSignal::onSigData, vwData::sigGen{}, cases);
}

TEST(viewSignal, SelectsTheWholeTextAfterFocusIn)
{
    Shown<viewSignal, vwData::sigGen, decltype(&viewSignal::onSigData)> s(&viewSignal::onSigData, 1, vwData::sigGen{});
    expectSelectAllAfterFocus(*child<QDoubleSpinBox>(s.v, "doubleSpinBox_volume"));
}

// Levels count from 1 while list positions count from 0, so level 2 sits at index 1. Here the
// wheel does step the list, unlike the type list in viewSignal.
TEST(viewFeedBack, LevelsAndTheWheel)
{
    // This view has its own table because onSigLevel carries only a channel and a level, with no
    // pressed flag for runCases to compare.
    struct C {
        const char* why;
        std::function<void(viewFeedBack&, QComboBox&)> act;
        int emits; // each carries channel 0 and level 2
        const char* shown;
    };
    const std::vector<C> cases = {
        {"choosing 2 stores and reports 2",
         [](viewFeedBack&, QComboBox& c) {
             // setCurrentIndex does not send textActivated, which Qt keeps for user choices, so
             // the signal is emitted by hand after the list has been put where a click would leave
             // it.
             c.setCurrentIndex(1);
             emit c.textActivated(QStringLiteral("2"));
         },
         1, "2"},
        {"the wheel steps the level and reports it", [](viewFeedBack&, QComboBox& c) { wheelOver(c, -120); }, 1, "2"},
        {"loading level 3 selects 3 silently",
         [](viewFeedBack& v, QComboBox&) {
             v.m_items[1] = 3;
             v.setIndex(1);
         },
         0, "3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        Shown<viewFeedBack, level_idx_t, decltype(&viewFeedBack::onSigLevel)> s(&viewFeedBack::onSigLevel, 2, 1);
        QComboBox* combo = child<QComboBox>(s.v, "comboBox");
        c.act(s.v, *combo);
        // ASSERT is needed because last() on an empty spy is undefined. A wrong count ends the
        // whole test, so the later cases do not run.
        ASSERT_EQ(s.spy->count(), c.emits);
        if (c.emits > 0) {
            EXPECT_EQ(s.spy->last().at(0).toInt(), 0);
            EXPECT_EQ(s.spy->last().at(1).toInt(), 2);
            EXPECT_EQ(s.v.m_items[0], 2);
        }
        EXPECT_EQ(combo->currentText(), QString::fromLatin1(c.shown));
    }
}

namespace {

// Argument order is threshold, ratio, attack, release, all floats, so swapped values would compile
// without complaint.
vwData::drc dyn(float th, float ratio, float attack, float release)
{
    vwData::drc d;
    d.threshold = th;
    d.ratio = ratio;
    d.attack = attack;
    d.release = release;
    return d;
}

// Drags a curve handle by `by` in three moves.
template <class Curve>
void dragCurveHandle(Curve& c, const QRectF& handle, QPointF by = QPointF(0, 60))
{
    // The starting point is taken once, before the press. The handle follows the mouse during the
    // drag, so reading it again would make the distances add up differently.
    const QPointF from = handle.center();
    pressAt(c, from);
    // The default pull of 60 pixels passes through 20, 40 and 60. Three moves and the release give
    // {true, true, true, false}.
    for (int i = 1; i <= 3; ++i)
        moveTo(c, from + by * i / 3.0);
    releaseAt(c, from + by);
}

// Builds the cases shared by compressor and expander, which use the same record and box names but
// a different curve widget. `ratioDrag` is passed in because the ratio handle has to be pulled in
// another direction on each curve.
template <class View, class Curve>
std::vector<Case<View, vwData::drc>> dynamicsCases(const char* curveName, QPointF ratioDrag)
{
    // The helpers are captured by value in the cases below, because the returned vector outlives
    // this function's locals; capturing by reference would leave them dangling. The curve name is
    // held as a bare pointer, so it must be a string that lives on, such as a literal.
    auto curve = [curveName](View& v) { return child<Curve>(v, curveName); };
    auto box = [](View& v, const char* name) { return child<QDoubleSpinBox>(v, name); };
    return {
        {"loading another channel emits nothing and sets boxes and curve",
         [](View& v) {
             v.m_items[1] = dyn(-20.0f, 4.0f, 30.0f, 300.0f);
             v.setIndex(1);
         },
         {},
         [=](View& v, const vwData::drc&) {
             EXPECT_DOUBLE_EQ(box(v, "doubleSpinBox_thdb")->value(), -20.0);
             EXPECT_DOUBLE_EQ(box(v, "doubleSpinBox_release")->value(), 300.0);
             EXPECT_DOUBLE_EQ(curve(v)->threshold(), -20.0);
             EXPECT_DOUBLE_EQ(curve(v)->ratio(), 4.0);
         }},
        {"a typed ratio goes to the curve and reports once",
         [=](View& v) { typeInto(*box(v, "doubleSpinBox_ratio"), QStringLiteral("4")); },
         {false},
         [=](View& v, const vwData::drc& r) {
             EXPECT_FLOAT_EQ(r.ratio, 4.0f);
             EXPECT_DOUBLE_EQ(curve(v)->ratio(), 4.0);
         }},
        {"a typed attack reports once",
         [=](View& v) { typeInto(*box(v, "doubleSpinBox_attack"), QStringLiteral("12")); },
         {false},
         [](View&, const vwData::drc& r) { EXPECT_FLOAT_EQ(r.attack, 12.0f); }},
        {"dragging the threshold handle moves the box with it",
         [=](View& v) { dragCurveHandle(*curve(v), curve(v)->thresholdHandle()); },
         {true, true, true, false},
         [=](View& v, const vwData::drc& r) {
             // Pulling the handle 60 pixels down must lower the threshold from the loaded -20.
             // Box, curve and record are then compared: 0.005 is half a unit of the second
             // decimal, allowing for the box's rounding, and the tighter 1e-4 covers the step
             // between float and double.
             EXPECT_LT(r.threshold, -20.0f);
             EXPECT_NEAR(box(v, "doubleSpinBox_thdb")->value(), r.threshold, 0.005);
             EXPECT_NEAR(curve(v)->threshold(), r.threshold, 1e-4);
         }},
        {"dragging the ratio handle moves the ratio box with it",
         [=](View& v) { dragCurveHandle(*curve(v), curve(v)->ratioHandle(), ratioDrag); },
         {true, true, true, false},
         [=](View& v, const vwData::drc& r) {
             // The loaded ratio is 1.0, so any value above it shows that the pull took effect.
             EXPECT_GT(r.ratio, 1.0f);
             EXPECT_NEAR(box(v, "doubleSpinBox_ratio")->value(), r.ratio, 0.005);
         }},
        {"a wheel turn over a box steps it",
         [=](View& v) { wheelOver(*box(v, "doubleSpinBox_release")); },
         {false},
         [](View&, const vwData::drc& r) { EXPECT_FLOAT_EQ(r.release, 301.0f); }},
        {"threshold range -40 with 10 dB grid emits nothing",
         [](View& v) { v.setThresholdRange(-40.0, 10.0); },
         {},
         [=](View& v, const vwData::drc&) {
             // The two arguments are the lower end and the grid step of the curve; the upper end
             // stays at 0 and the box still steps by 0.1. The curve's threshold is expected on the
             // new floor of -40, not at the loaded -20, and this move must not be reported.
             EXPECT_DOUBLE_EQ(box(v, "doubleSpinBox_thdb")->minimum(), -40.0);
             EXPECT_DOUBLE_EQ(box(v, "doubleSpinBox_thdb")->maximum(), 0.0);
             EXPECT_DOUBLE_EQ(box(v, "doubleSpinBox_thdb")->singleStep(), 0.1);
             EXPECT_DOUBLE_EQ(curve(v)->minDb(), -40.0);
             EXPECT_DOUBLE_EQ(curve(v)->gridStep(), 10.0);
             EXPECT_DOUBLE_EQ(curve(v)->threshold(), -40.0);
         }},
        {"the attack range keeps the box reporting",
         [=](View& v) {
             // A new range must leave the box connected: one notch down with the new step of 0.5
             // takes the loaded 30.0 to 29.5 and is reported once.
             v.setAttackRange(0.5, 50.0, 0.5);
             wheelOver(*box(v, "doubleSpinBox_attack"), -120);
         },
         {false},
         [=](View& v, const vwData::drc& r) {
             EXPECT_DOUBLE_EQ(box(v, "doubleSpinBox_attack")->maximum(), 50.0);
             EXPECT_FLOAT_EQ(r.attack, 29.5f);
         }},
    };
}

} // namespace

TEST(viewCompress, EditsReportOnceWithTheirPressedFlag)
{
    // The compressor's ratio handle is pulled straight down, which flattens the curve above the
    // threshold.
    runCases<viewCompress>(&viewCompress::onSigData, dyn(-20.0f, 1.0f, 30.0f, 300.0f),
                           dynamicsCases<viewCompress, q_limiter>("widget_comp", QPointF(0, 60)));
}

TEST(viewExpand, EditsReportOnceWithTheirPressedFlag)
{
    // The expander's ratio handle is pulled sideways to the right to raise the ratio.
    runCases<viewExpand>(&viewExpand::onSigData, dyn(-20.0f, 1.0f, 30.0f, 300.0f),
                         dynamicsCases<viewExpand, q_expander>("widget_expand", QPointF(60, 0)));
}

// Looks at a view that has been given no record. The curve's starting threshold of -40 is not the
// box's lower limit, which is -48, so neither can be derived from the other.
TEST(viewExpand, NewViewCurveStartsAtMinus40)
{
    guiTestApp();
    viewExpand v;
    EXPECT_DOUBLE_EQ(child<q_expander>(v, "widget_expand")->threshold(), -40.0);
    EXPECT_DOUBLE_EQ(child<q_expander>(v, "widget_expand")->ratio(), 1.0);
    EXPECT_DOUBLE_EQ(child<QDoubleSpinBox>(v, "doubleSpinBox_thdb")->minimum(), -48.0);
}

TEST(viewCompress, SelectsTheWholeTextAfterFocusIn)
{
    Shown<viewCompress, vwData::drc, decltype(&viewCompress::onSigData)> s(&viewCompress::onSigData, 1,
                                                                           dyn(-10.0f, 2.0f, 5.0f, 50.0f));
    expectSelectAllAfterFocus(*child<QDoubleSpinBox>(s.v, "doubleSpinBox_ratio"));
    EXPECT_TRUE(s.spy->isEmpty());
}

// isVisible is true only when the parents are shown as well, so v.show() must come before the
// checks. The argument of setLimiterMode decides whether the release row is kept, and the ratio
// row is hidden either way.
TEST(viewCompress, LimiterModeLeavesTheThresholdRow)
{
    guiTestApp();
    viewCompress v;
    v.show();
    auto visible = [&](const char* name) { return child<QWidget>(v, name)->isVisible(); };
    v.setLimiterMode(false);
    EXPECT_TRUE(visible("label_th"));
    EXPECT_TRUE(visible("doubleSpinBox_thdb"));
    EXPECT_TRUE(visible("widget_comp"));
    for (const char* hidden : {"label_ratio", "doubleSpinBox_ratio", "label_attack", "doubleSpinBox_attack",
                               "label_release", "doubleSpinBox_release", "pushButton_copyto", "pushButton_bypass"})
        EXPECT_FALSE(visible(hidden)) << hidden;
    EXPECT_EQ(v.curve()->mode(), q_limiter::ModeLimiter);
    v.setLimiterMode(true);
    EXPECT_TRUE(visible("doubleSpinBox_release"));
    EXPECT_FALSE(visible("doubleSpinBox_ratio"));
    // Returning to compressor mode has to bring back the rows the limiter hid and also switch the
    // curve's mode.
    v.setCompressorMode();
    EXPECT_TRUE(visible("doubleSpinBox_ratio"));
    EXPECT_EQ(v.curve()->mode(), q_limiter::ModeCompressor);
}

// Hiding rows does not drop their values: a threshold edit in limiter mode sends the full record,
// with ratio 3, attack 7 and release 70 exactly as loaded.
TEST(viewCompress, LimiterPassesRatioAttackAndReleaseThrough)
{
    Shown<viewCompress, vwData::drc, decltype(&viewCompress::onSigData)> s(&viewCompress::onSigData, 1,
                                                                           dyn(-10.0f, 3.0f, 7.0f, 70.0f));
    s.v.setLimiterMode(false);
    typeInto(*child<QDoubleSpinBox>(s.v, "doubleSpinBox_thdb"), QStringLiteral("-5"));
    ASSERT_EQ(s.spy->count(), 1);
    EXPECT_TRUE(s.spy->last().at(1).value<vwData::drc>() == dyn(-5.0f, 3.0f, 7.0f, 70.0f));
}

TEST(viewCompress, CurveIsSquareTopRightIn58PercentOfTheWidth)
{
    // 58 percent of 1000 is 580, and the square's side is the smaller of that and the height, so
    // 400. At x = 179 it ends at 579, one pixel short of the container's right edge. For 500 by
    // 900 the width gives 290, which is below the height.
    EXPECT_EQ(dynamicsGeometry(1000, 400).containerWidth, 580);
    EXPECT_EQ(dynamicsGeometry(1000, 400).side, 400);
    EXPECT_EQ(dynamicsGeometry(1000, 400).x, 179);
    EXPECT_EQ(dynamicsGeometry(500, 900).side, 290); // the width limits the square

    guiTestApp();
    viewCompress v;
    v.resize(1000, 460);
    QWidget* contain = child<QWidget>(v, "widget_comp_contain");
    // Fixing the container's height at 400 makes the layout meet the same numbers as the first
    // call above, whatever the other rows take up.
    contain->setFixedHeight(400);
    v.show();
    (void)v.grab();
    (void)v.grab();
    EXPECT_EQ(contain->width(), 580);
    EXPECT_EQ(v.curve()->geometry(), QRect(179, 0, 400, 400));
}

TEST(viewCompress, UnitAndLanguageTexts)
{
    guiTestApp();
    viewCompress v;
    QLabel* th = child<QLabel>(v, "label_th");
    v.setEnglishText();
    EXPECT_EQ(th->text(), QStringLiteral("Threshold (dBFS)"));
    EXPECT_EQ(child<QLabel>(v, "label_attack")->text(), QStringLiteral("Attack (Ms)"));
    // setUnit writes its own form of the label, without the space and with a colon at the end, so
    // the text depends on which call came last. It keeps the current language, and the language
    // calls keep the current unit.
    v.setUnit(QStringLiteral("dBu"));
    EXPECT_EQ(th->text(), QStringLiteral("Threshold(dBu): "));
    v.setChineseText();
    EXPECT_EQ(th->text(), QStringLiteral("阈值 (dBu)"));
    EXPECT_EQ(child<QLabel>(v, "label_release")->text(), QStringLiteral("释放时间 (毫秒)"));
    v.setUnit(QStringLiteral("dBFS"));
    EXPECT_EQ(th->text(), QStringLiteral("阈值(dBFS): "));

    // sendEvent delivers at once, so no event loop is needed. The event puts back the form's own
    // English texts, whatever language and unit were set before: "dB" replaces "dBFS" and the
    // Chinese label is gone.
    QEvent change(QEvent::LanguageChange);
    QApplication::sendEvent(&v, &change);
    EXPECT_EQ(th->text(), QStringLiteral("Threshold(dB)"));
    EXPECT_EQ(child<QLabel>(v, "label_title")->text(), QStringLiteral("Compress View"));
}

// The expander is compared with the compressor instead of fixed strings, so a changed Chinese
// label has to be changed in both views.
TEST(viewExpand, ChineseLabelsMatchTheCompressor)
{
    guiTestApp();
    viewCompress c;
    viewExpand e;
    c.setChineseText();
    e.setChineseText();
    for (const char* name : {"label_th", "label_ratio", "label_attack", "label_release"})
        EXPECT_EQ(child<QLabel>(e, name)->text(), child<QLabel>(c, name)->text()) << name;
}

TEST(BlockViews, BypassOverlayCoversTheWholeViewAtTheNextPaint)
{
    guiTestApp();
    viewSignal v;
    v.resize(700, 400);
    v.show();
    (void)v.grab();
    QLabel* overlay = child<QLabel>(v, "label_bypass");
    // Without bypass the overlay has no area at all, so it covers none of the controls.
    EXPECT_EQ(overlay->size(), QSize(0, 0));
    v.setBypass(true);
    // The overlay takes its size during painting, so the event loop has to run before it can be
    // checked. The same wait is needed after bypass is switched off, when it shrinks back to
    // nothing.
    EXPECT_TRUE(processUntil([&] { return overlay->size() == v.size(); })) << "setBypass repaints by itself";
    EXPECT_EQ(overlay->text(), QStringLiteral("OFF"));
    EXPECT_EQ(overlay->pos(), QPoint(0, 0));
    EXPECT_TRUE(overlay->styleSheet().contains(QStringLiteral("rgba(255,0,0,40)")));
    EXPECT_TRUE(overlay->styleSheet().contains(QStringLiteral("bold 50pt")));
    v.setBypass(false);
    EXPECT_TRUE(processUntil([&] { return overlay->size() == QSize(0, 0); }));
    EXPECT_TRUE(overlay->text().isEmpty());
}

// Refused input: no crash, no emission, and exactly one log line each.
TEST(BlockViews, RefusedInputLogsOnceAndEmitsNothing)
{
    guiTestApp();
    struct Fault {
        const char* why;
        std::function<void(QWidget&)> act;
    };
    // The views share no common signal type, so the signal is given as text and looked up at run
    // time. Types are compared by spelling, so int and int32_t differ, and each string must match
    // its declaration; a spy that finds no signal stays empty.
    auto run = [](QWidget& v, const char* signal, const Fault& f) {
        SCOPED_TRACE(f.why);
        QSignalSpy spy(&v, signal);
        // Spy and recorder are new for each run, so one view can serve several faults, and the
        // setData and setIndex calls made outside `run` are not counted. Exactly one line is
        // required: silence fails, and so does logging twice.
        LogRecorder log;
        f.act(v);
        EXPECT_TRUE(spy.isEmpty());
        EXPECT_EQ(log.lines.size(), 1) << log.lines.join(QLatin1Char('\n')).toStdString();
    };

    {
        viewNoise v;
        v.setData(1, gate(1, 2, -60.0f));
        v.setIndex(0);
        run(v, SIGNAL(onSigData(int32_t, vwData::noiseGate, bool)),
            {"a channel past the records", [](QWidget& w) {
                 auto& n = static_cast<viewNoise&>(w);
                 // There is a single record, so index 5 is out of range. The view must stay on
                 // channel 0 and keep showing its -60.0.
                 n.setIndex(5);
                 EXPECT_EQ(n.m_index, 0);
                 EXPECT_DOUBLE_EQ(child<QDoubleSpinBox>(n, "doubleSpinBox_th")->value(), -60.0);
             }});
        run(v, SIGNAL(onSigData(int32_t, vwData::noiseGate, bool)),
            {"a negative channel", [](QWidget& w) { static_cast<viewNoise&>(w).setIndex(-1); }});
    }
    {
        // The widgets still react to input without records, so the refusal has to come from the
        // view when it finds nowhere to store the value.
        viewNoise v; // no records at all
        run(v, SIGNAL(onSigData(int32_t, vwData::noiseGate, bool)),
            {"an edit on an empty list", [](QWidget& w) { wheelOver(*child<QDoubleSpinBox>(w, "doubleSpinBox_th")); }});
        run(v, SIGNAL(onSigData(int32_t, vwData::noiseGate, bool)),
            {"a slider key on an empty list",
             [](QWidget& w) { keyPress(*child<QSlider>(w, "horizontalSlider_th"), Qt::Key_Up); }});
    }
    {
        viewSignal v;
        run(v, SIGNAL(onSigData(int32_t, vwData::sigGen, bool)),
            {"a type picked on an empty list", [](QWidget& w) { emit child<QComboBox>(w, "comboBox")->activated(1); }});
    }
    {
        viewCompress v;
        run(v, SIGNAL(onSigData(int, vwData::drc, bool)), {"a curve drag on an empty list", [](QWidget& w) {
                                                               // The curve has to be laid out and painted first,
                                                               // because the handle's position depends on the
                                                               // widget's size.
                                                               auto& c = static_cast<viewCompress&>(w);
                                                               c.resize(900, 500);
                                                               c.show();
                                                               (void)c.grab();
                                                               (void)c.grab();
                                                               const QPointF at = c.curve()->thresholdHandle().center();
                                                               pressAt(*c.curve(), at);
                                                               releaseAt(*c.curve(),
                                                                         at); // no move: only the release reports
                                                           }});
        v.setData(1, dyn(-10.0f, 2.0f, 5.0f, 50.0f));
        v.setIndex(0);
        // Each pair is a lower end and a grid step. In turn they give a zero step, a negative
        // step, a lower end equal to the fixed upper end of 0, a lower end that is not a number,
        // and an infinite step. NaN compares false with everything, so plain range comparisons can
        // let it through.
        for (const auto& range : {std::make_pair(-40.0, 0.0), std::make_pair(-40.0, -5.0), std::make_pair(0.0, 10.0),
                                  std::make_pair(std::numeric_limits<double>::quiet_NaN(), 10.0),
                                  std::make_pair(-40.0, std::numeric_limits<double>::infinity())})
            run(v, SIGNAL(onSigData(int, vwData::drc, bool)),
                {"a threshold range the curve cannot draw", [range](QWidget& w) {
                     auto& c = static_cast<viewCompress&>(w);
                     c.setThresholdRange(range.first, range.second);
                     // A refused range must leave both parts as they were: the box keeps its limit
                     // of -48 and the curve the grid of a newly made q_limiter. Changing one
                     // before checking the other argument would fail here.
                     EXPECT_DOUBLE_EQ(child<QDoubleSpinBox>(c, "doubleSpinBox_thdb")->minimum(), -48.0);
                     EXPECT_DOUBLE_EQ(c.curve()->gridStep(), q_limiter().gridStep());
                 }});
    }
    {
        viewExpand v;
        run(v, SIGNAL(onSigData(int, vwData::drc, bool)), {"an expander range with step 0", [](QWidget& w) {
                                                               static_cast<viewExpand&>(w).setThresholdRange(-40, 0);
                                                           }});
    }
    {
        viewFeedBack v;
        v.setData(2, 2);
        v.setIndex(0);
        // Level 0 is below the first level, 1, so the list shows no selection. The stored 0 must
        // stay, since loading only displays a record and does not correct it.
        v.m_items[1] = 0;
        run(v, SIGNAL(onSigLevel(int32_t, int32_t)), {"a level of 0", [](QWidget& w) {
                                                          auto& f = static_cast<viewFeedBack&>(w);
                                                          f.setIndex(1);
                                                          EXPECT_EQ(child<QComboBox>(f, "comboBox")->currentIndex(),
                                                                    -1);
                                                          EXPECT_EQ(f.m_items[1], 0);
                                                      }});
    }
}

// Blocked remembers each object's state when it is made and puts that back when its scope ends.
// Simply unblocking would let an inner load switch signals on again while an outer one is still
// running.
TEST(blockFrame, BlockedRestoresEachObjectsEarlierState)
{
    guiTestApp();
    QSlider a;
    QSlider b;
    b.blockSignals(true); // already blocked by an outer load: must stay so
    {
        // A null entry is allowed in the list and is skipped.
        blockFrame::Blocked quiet({&a, &b, nullptr});
        EXPECT_TRUE(a.signalsBlocked());
        EXPECT_TRUE(b.signalsBlocked());
        {
            // `a` is already blocked here, so the inner guard records "blocked" and restores that
            // on leaving. Only the outer guard, which saw `a` unblocked, lets its signals through
            // again.
            blockFrame::Blocked inner({&a});
        }
        EXPECT_TRUE(a.signalsBlocked()) << "an inner block leaves the outer one in place";
    }
    EXPECT_FALSE(a.signalsBlocked());
    EXPECT_TRUE(b.signalsBlocked());
}
