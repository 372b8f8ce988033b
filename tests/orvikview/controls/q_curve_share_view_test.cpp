// The frequency-response view: geometry, labels, curves, drags, wheel, menus, modes and bad ranges.
#include "orvikview/app/kit/GuiLog.h"
#include "orvikview/controls/base_curve.h"
#include "orvikview/controls/q_curve_share_view.h"
#include "tests/orvikview/GuiTestApp.h"

#include <QAction>
#include <QEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

namespace {

// Drives the frequency-response view with synthetic events and checks its public state, its
// signals and its pictures. The CurveView fixture shows and paints a fresh view for each test,
// since painting sets the plot rectangle and places the curve handles. Tests then add curves,
// paint once more, and press, move, turn the wheel or pick from a menu at a handle; QSignalSpy,
// LogCapture and PaintCounter record the effects. Curves stay shared with the test, so edits made
// by the view are read straight from them. The plain TEST cases call static helpers that need no
// widget.
struct LogCapture {
    QStringList lines;
    GuiLog::Sink previous;
    LogCapture()
    {
        previous = GuiLog::setSink([this](int, const QString& t) { lines << t; });
    }
    ~LogCapture() { GuiLog::setSink(previous); }
};

class PaintCounter : public QObject
{
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        // Returning false lets the event go on to the view; true would swallow the paint being
        // counted.
        return false;
    }
};

// The gains array is left empty; addCurve evaluates the designer over the view's grid.
std::shared_ptr<peq_curve> band(peqDesignFn fn, double freq, double gain, double q = 1.0, const char* name = "1")
{
    auto c = std::make_shared<peq_curve>();
    c->designer = fn;
    c->freq = freq;
    c->gain = gain;
    c->q = q;
    c->name = QString::fromLatin1(name);
    return c;
}

// gain keeps its starting value of 0, so centreOf finds the handle of such a filter on the 0 dB
// line.
std::shared_ptr<hlpf_curve> pass(bool highPass, hlpfResponseFn fn, double freq)
{
    auto c = std::make_shared<hlpf_curve>();
    c->highPass = highPass;
    c->response = fn;
    c->freq = freq;
    c->name = highPass ? QStringLiteral("H") : QStringLiteral("L");
    return c;
}

void sendMouse(QWidget& w, QEvent::Type type, QPointF pos, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent e(type, pos, QPointF(w.mapToGlobal(pos.toPoint())), button, buttons, Qt::NoModifier);
    // sendEvent runs the handlers before it returns, so a test can check the result on the next
    // line.
    QCoreApplication::sendEvent(&w, &e);
}

void sendWheel(QWidget& w, QPointF pos, int deltaY)
{
    // The first QPoint is the pixel delta, left null, so the view has the angle delta of 120 per
    // wheel notch to go by.
    QWheelEvent e(pos, QPointF(w.mapToGlobal(pos.toPoint())), QPoint(), QPoint(0, deltaY), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&w, &e);
}

class CurveView : public ::testing::Test
{
protected:
    void SetUp() override
    {
        guiTestApp();
        view = std::make_unique<q_curve_share_view>();
        view->resize(600, 300);
        view->show();
        view->grab(); // paints, so m_plot is known
    }

    // Uses the plot rectangle of the last paint, so call it after a grab. It computes the place
    // from the curve's own values and not from the stored handle.
    QPointF centreOf(const base_curve& c) const { return {view->xOfFreq(c.freq), view->yOfDb(c.gain)}; }

    void press(QPointF at, Qt::MouseButton b = Qt::LeftButton) { sendMouse(*view, QEvent::MouseButtonPress, at, b, b); }
    void move(QPointF to) { sendMouse(*view, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton); }
    void release(QPointF at) { sendMouse(*view, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton); }

    // A pointer, because the fixture object is built before SetUp runs: a view held by value would
    // be constructed before guiTestApp had made the application.
    std::unique_ptr<q_curve_share_view> view;
};

TEST_F(CurveView, GeometryAndInverses)
{
    // 600 x 300 less margins of 30 left, right and below and 5 above.
    EXPECT_EQ(view->m_plot, QRectF(30, 5, 540, 265));
    EXPECT_DOUBLE_EQ(view->xOfFreq(20.0), view->m_plot.left());
    EXPECT_DOUBLE_EQ(view->xOfFreq(20000.0), view->m_plot.right());
    EXPECT_DOUBLE_EQ(view->yOfDb(view->m_maxDb), view->m_plot.top());
    EXPECT_DOUBLE_EQ(view->yOfDb(view->m_minDb), view->m_plot.bottom());
    // The tolerance grows with the frequency, since the values span three decades. Levels need no
    // such scaling.
    for (double f : {20.0, 137.0, 1000.0, 19999.0})
        EXPECT_NEAR(view->freqOfX(view->xOfFreq(f)), f, 1e-9 * f);
    for (double d : {-16.0, -3.5, 0.0, 12.0})
        EXPECT_NEAR(view->dbOfY(view->yOfDb(d)), d, 1e-9);
    EXPECT_EQ(view->m_freqs.size(), 6532u);
    EXPECT_EQ(view->m_sum.size(), 6532u);
}

std::vector<QString> labelsOf(const std::vector<std::pair<double, QString>>& lines)
{
    std::vector<QString> out;
    for (const auto& l : lines)
        out.push_back(l.second);
    return out;
}

TEST(CurveViewLabels, DbAndFrequencyLabels)
{
    // From -16 to 12 in steps of 2 there are 14 steps and so 15 lines; index 8 is -16 + 8 * 2 = 0.
    // Zero gets a blank in place of a sign.
    const auto byDefault = labelsOf(q_curve_share_view::dbGridLines(-16, 12, 2));
    ASSERT_EQ(byDefault.size(), 15u);
    EXPECT_EQ(byDefault.front(), "-16");
    EXPECT_EQ(byDefault[7], "-2");
    EXPECT_EQ(byDefault[8], " 0");
    EXPECT_EQ(byDefault[9], "+2");
    EXPECT_EQ(byDefault.back(), "+12");
    EXPECT_EQ(labelsOf(q_curve_share_view::dbGridLines(-24, 18, 6)),
              (std::vector<QString>{"-24", "-18", "-12", "-6", " 0", "+6", "+12", "+18"}));
    EXPECT_EQ(q_curve_share_view::dbLabel(-0.0), " 0");
    EXPECT_EQ(q_curve_share_view::dbLabel(2.5), "+2.5");

    EXPECT_EQ(labelsOf(q_curve_share_view::freqGridLabels(400)),
              (std::vector<QString>{"20Hz", "200Hz", "2KHz", "20KHz"}));
    EXPECT_EQ(
        labelsOf(q_curve_share_view::freqGridLabels(500)),
        (std::vector<QString>{"20Hz", "50Hz", "100Hz", "200Hz", "500Hz", "1KHz", "2KHz", "5KHz", "10KHz", "20KHz"}));
}

TEST(CurveViewLabels, UnusableRanges)
{
    struct Case {
        double min, max, step;
        const char* why;
    };
    const Case cases[] = {
        {-16, 12, 0, "zero step never ends"}, {-16, 12, -2, "negative step never ends"},
        {std::nan(""), 12, 2, "NaN bound"},   {-16, HUGE_VAL, 2, "infinite bound"},
        {-16, 12, std::nan(""), "NaN step"},  {3, 3, 1, "min = max divides by zero"},
        {5, -5, 1, "min above max"},          {-16, 12, 1e-9, "billions of lines"},
    };
    for (const auto& c : cases) {
        // dbGridLines has to refuse by itself and return nothing: 28 dB in steps of 1e-9 would
        // mean 28 billion lines.
        EXPECT_FALSE(q_curve_share_view::usableRange(c.min, c.max, c.step)) << c.why;
        EXPECT_TRUE(q_curve_share_view::dbGridLines(c.min, c.max, c.step).empty()) << c.why;
    }
    EXPECT_TRUE(q_curve_share_view::usableRange(-30, 15, 5));
}

TEST_F(CurveView, AddCurveOnceMakesBandsCurrentAndLeavesFirAlone)
{
    PaintCounter counter;
    view->installEventFilter(&counter);
    auto b = band(peakingCoeffs, 1000.0, 6.0);
    view->addCurve(b);
    EXPECT_EQ(view->m_current, b.get());
    ASSERT_EQ(b->gains.size(), view->m_freqs.size());
    // Index of the first grid frequency not below 1000 Hz. It may lie slightly above, hence the
    // tolerance of 0.01 dB on the peak.
    const auto centre = std::lower_bound(view->m_freqs.begin(), view->m_freqs.end(), 1000.0) - view->m_freqs.begin();
    EXPECT_NEAR(b->gains[size_t(centre)], 6.0, 0.01); // evaluated on add
    // A repaint asked for by addCurve is only queued; it is counted once the event loop has run.
    QCoreApplication::processEvents();
    const int afterFirst = counter.paints;
    // The window system may add paints of its own, so the count is a lower bound and the second
    // add is compared with it.
    EXPECT_GE(afterFirst, 1);

    view->addCurve(b);
    QCoreApplication::processEvents();
    EXPECT_EQ(view->m_curves.size(), 1u);
    EXPECT_EQ(counter.paints, afterFirst) << "a second add repaints nothing";

    auto fir = std::make_shared<fir_curve>();
    fir->coeffs.assign(512, 0.0f);
    fir->coeffs[0] = 1.0f;
    view->addCurve(fir);
    EXPECT_EQ(view->m_current, fir.get());
    EXPECT_TRUE(fir->respFreqs.empty()) << "FIR curves are evaluated when drawn, not when added";

    LogCapture log;
    view->addCurve(nullptr);
    EXPECT_EQ(view->m_curves.size(), 2u);
    EXPECT_EQ(log.lines.size(), 1);

    view->clearCurves();
    EXPECT_TRUE(view->m_curves.empty());
    EXPECT_EQ(view->m_current, nullptr);
    EXPECT_EQ(b.use_count(), 1) << "the owner's reference is all that is left";
    view->removeEventFilter(&counter);
}

TEST_F(CurveView, DragTable)
{
    // make builds a new curve for each row, because the drag changes it. NAN in freq or gain means
    // the row does not check that value.
    struct Case {
        const char* why;
        std::function<std::shared_ptr<base_curve>()> make;
        QPointF to;  // where the move goes, in widget pixels (x < 0 is far left...)
        double freq; // expected afterwards
        double gain;
        int pressedSignals;
        bool releaseSignal;
    };
    const double far = 10000;
    // The targets lie 10000 pixels outside the widget, so the expected values are the axis ends:
    // 20 Hz and 20 kHz, -16 and 12 dB. Types without a gain keep 0 dB. The unity band can be
    // taken, so its release still reports, while the off high-pass starts no drag and stays
    // silent.
    const Case cases[] = {
        {"peaking far left", [] { return band(peakingCoeffs, 1000, 3); }, {-far, 150}, 20.0, NAN, 1, true},
        {"peaking far right", [] { return band(peakingCoeffs, 1000, 3); }, {far, 150}, 20000.0, NAN, 1, true},
        {"peaking above the top", [] { return band(peakingCoeffs, 1000, 3); }, {300, -far}, NAN, 12.0, 1, true},
        {"peaking below the bottom", [] { return band(peakingCoeffs, 1000, 3); }, {300, far}, NAN, -16.0, 1, true},
        {"notch stays at 0 dB", [] { return band(notchCoeffs, 1000, 0); }, {far, -far}, 20000.0, 0.0, 1, true},
        {"band-pass stays at 0 dB", [] { return band(bandPassCoeffs, 1000, 0); }, {-far, far}, 20.0, 0.0, 1, true},
        {"unity ignores moves", [] { return band(unityCoeffs, 1000, 0); }, {far, -far}, 1000.0, 0.0, 0, true},
        {"high-pass moves its cutoff only",
         [] { return pass(true, butterworth2Response, 100); },
         {far, -far},
         20000.0,
         0.0,
         1,
         true},
        {"off high-pass cannot be dragged",
         [] { return pass(true, flatResponse, 100); },
         {far, -far},
         100.0,
         0.0,
         0,
         false},
    };
    for (const auto& c : cases) {
        view->clearCurves();
        auto curve = c.make();
        view->addCurve(curve);
        view->grab();
        QSignalSpy changed(view.get(), &q_curve_share_view::sig_curve_changed);
        const QPointF start = centreOf(*curve);
        press(start);
        // Holds for the off high-pass too: a press makes it current even though it cannot be
        // dragged.
        ASSERT_EQ(view->m_current, curve.get()) << c.why;
        move(c.to);
        view->grab();
        int pressed = 0;
        for (const auto& args : changed) {
            EXPECT_EQ(args.at(0).value<base_curve*>(), curve.get()) << c.why;
            EXPECT_TRUE(args.at(1).toBool()) << c.why;
            ++pressed;
        }
        EXPECT_EQ(pressed, c.pressedSignals) << c.why;
        if (!std::isnan(c.freq)) {
            EXPECT_NEAR(curve->freq, c.freq, 1e-9 * c.freq) << c.why;
        }
        if (!std::isnan(c.gain)) {
            EXPECT_NEAR(curve->gain, c.gain, 1e-9) << c.why;
        }
        changed.clear();
        release(c.to);
        EXPECT_EQ(changed.size(), c.releaseSignal ? 1 : 0) << c.why;
        if (!changed.isEmpty()) {
            EXPECT_FALSE(changed.at(0).at(1).toBool()) << c.why;
        }
        EXPECT_FALSE(view->isDragging()) << c.why;
        EXPECT_EQ(view->m_current, curve.get()) << c.why << ": the current curve stays after the release";
    }
}

TEST_F(CurveView, HandleHitSquaresAre28PixelsForFiltersAnd24ForBands)
{
    // Squares of half-size 14 around a high- or low-pass handle and 12 around any other; the press
    // lands on the nearest whole pixel, so every offset keeps half a pixel from the edge.
    struct Case {
        const char* why;
        std::function<std::shared_ptr<base_curve>()> make;
        QPointF offset;
        bool hit;
    };
    const auto high = [] { return pass(true, butterworth2Response, 1000); };
    const auto low = [] { return pass(false, butterworth2Response, 1000); };
    const auto peaking = [] { return band(peakingCoeffs, 1000, 0); };
    const Case cases[] = {
        {"high-pass: the corner of its square", high, {13, 13}, true},
        {"high-pass: the opposite corner", high, {-13, -13}, true},
        {"high-pass: 13 to the side, outside a band's square", high, {13, 0}, true},
        {"high-pass: past its square to the right", high, {15, 0}, false},
        {"high-pass: past its square above", high, {0, -15}, false},
        {"low-pass: the corner of its square", low, {-13, 13}, true},
        {"low-pass: past its square to the left", low, {-15, 0}, false},
        {"low-pass: past its square below", low, {0, 15}, false},
        {"band: the corner of its square", peaking, {11, 11}, true},
        {"band: 13 to the side is outside", peaking, {13, 0}, false},
        {"band: 13 below is outside", peaking, {0, 13}, false},
    };
    for (const Case& c : cases) {
        view->clearCurves();
        auto curve = c.make();
        view->addCurve(curve);
        view->grab();
        const QPointF centre = centreOf(*curve);
        const QPointF at(std::round(centre.x() + c.offset.x()), std::round(centre.y() + c.offset.y()));
        press(at);
        // A miss leaves no current curve, even though adding a band had made it current.
        EXPECT_EQ(view->m_current, c.hit ? curve.get() : nullptr) << c.why;
        EXPECT_EQ(view->isDragging(), c.hit) << c.why;
        release(at);
    }
}

TEST_F(CurveView, OneSignalPerMoveAndNoEditWithoutADrag)
{
    auto b = band(peakingCoeffs, 1000, 0);
    view->addCurve(b);
    view->grab();
    QSignalSpy changed(view.get(), &q_curve_share_view::sig_curve_changed);
    press(centreOf(*b));
    move({200, 100});
    move({220, 110});
    move({240, 120});
    release({240, 120});
    ASSERT_EQ(changed.size(), 4);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(changed.at(i).at(1).toBool());
    EXPECT_FALSE(changed.at(3).at(1).toBool());

    // The band stays current after the release, but moves without a drag leave the setting alone.
    const double freq = b->freq, gain = b->gain;
    changed.clear();
    // Two kinds of stray moves: one with another button held, one with the left button held but no
    // press on a handle before it.
    sendMouse(*view, QEvent::MouseMove, {500, 20}, Qt::NoButton, Qt::MiddleButton);
    move({50, 250});
    EXPECT_EQ(b->freq, freq);
    EXPECT_EQ(b->gain, gain);
    EXPECT_TRUE(changed.isEmpty());

    // A press on empty space clears the current curve.
    press({590, 290});
    EXPECT_EQ(view->m_current, nullptr);
}

TEST_F(CurveView, NoHandlesBeforeTheFirstPaintOrWithAnUnusableRange)
{
    q_curve_share_view fresh; // never painted: no plot yet
    fresh.resize(600, 300);
    auto b = band(peakingCoeffs, 1000, 0);
    fresh.addCurve(b);
    // (0, 0) is where an unset, empty rectangle lies and (300, 150) is the middle of the widget;
    // neither may count as a handle before a paint.
    for (QPointF at : {QPointF(0, 0), QPointF(300, 150)}) {
        sendMouse(fresh, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        sendMouse(fresh, QEvent::MouseMove, {100, 100}, Qt::NoButton, Qt::LeftButton);
    }
    EXPECT_EQ(b->freq, 1000.0);
    EXPECT_EQ(fresh.m_current, nullptr);

    view->addCurve(b);
    view->grab();
    press(centreOf(*b));
    ASSERT_TRUE(view->isDragging());
    // The range turns unusable after the drag began, so the move handler has to check it again:
    // with minDb above maxDb the mapping from pixels to dB would run backwards.
    view->m_minDb = 20; // above maxDb while the drag is on
    move({100, 100});
    EXPECT_EQ(b->freq, 1000.0);
    EXPECT_EQ(b->gain, 0.0);
    release({100, 100});
}

TEST_F(CurveView, HandlesOfUnusableFrequenciesSitAtTheNearerEnd)
{
    struct Case {
        double freq;
        double drawnAt;
        const char* why;
    };
    const Case cases[] = {
        {0.0, 20.0, "zero"},
        {-50.0, 20.0, "negative"},
        {HUGE_VAL, 20000.0, "infinite"},
        {std::nan(""), 20.0, "not a number"},
    };
    for (const auto& c : cases) {
        view->clearCurves();
        auto b = band(peakingCoeffs, 1000, 0);
        view->addCurve(b);
        // Set after addCurve, so the bad value first reaches the view in the paint below.
        b->freq = c.freq; // as device data may hold it
        view->grab();
        const QPointF centre(view->xOfFreq(c.drawnAt), view->yOfDb(0));
        EXPECT_NEAR(b->handle.center().x(), centre.x(), 1e-9) << c.why;
        // Two pixels towards the inside of the plot, well within the band's half-size of 12.
        press({centre.x() + (c.drawnAt == 20.0 ? 2 : -2), centre.y()});
        EXPECT_EQ(view->m_current, b.get()) << c.why;
        release(centre);
        // NaN is not equal to itself, so it needs its own test. A press and release without a move
        // must not write the drawn frequency back.
        EXPECT_TRUE(std::isnan(c.freq) ? std::isnan(b->freq) : b->freq == c.freq) << c.why << ": stored value kept";
    }
}

TEST_F(CurveView, WheelStepsQOfPeakingBandsOnly)
{
    struct Case {
        peqDesignFn fn;
        double q;
        int delta;
        double expected;
        const char* why;
    };
    // A step is 0.1 in the direction of the delta's sign. From 0.35 a step down would reach 0.25
    // and stops at 0.31; 19.6 is the upper end.
    const Case cases[] = {
        {peakingCoeffs, 1.0, 120, 1.1, "one step up"},
        {peakingCoeffs, 1.0, 1200, 1.1, "one step whatever the delta"},
        {peakingCoeffs, 19.6, 120, 19.6, "stays at the top"},
        {peakingCoeffs, 0.35, -120, 0.31, "limited at the bottom"},
        {notchCoeffs, 2.0, -120, 1.9, "notch too"},
        {bandPassCoeffs, 2.0, 120, 2.1, "band-pass too"},
        {highShelfCoeffs, 0.71, 120, 0.71, "shelf unchanged"},
        {lowShelfCoeffs, 0.71, -120, 0.71, "shelf unchanged"},
        {unityCoeffs, 0.7, 120, 0.7, "unity unchanged"},
    };
    for (const auto& c : cases) {
        view->clearCurves();
        auto b = band(c.fn, 1000, 0, c.q);
        view->addCurve(b);
        view->grab();
        QSignalSpy changed(view.get(), &q_curve_share_view::sig_curve_changed);
        sendWheel(*view, centreOf(*b), c.delta);
        EXPECT_NEAR(b->q, c.expected, 1e-12) << c.why;
        const bool affected = c.fn == peakingCoeffs || c.fn == notchCoeffs || c.fn == bandPassCoeffs;
        ASSERT_EQ(changed.size(), affected ? 1 : 0) << c.why;
        if (affected) {
            // A wheel step is reported as finished at once, with the flag that ends a drag.
            EXPECT_FALSE(changed.at(0).at(1).toBool()) << c.why;
        }
    }
    // Away from any handle nothing happens.
    auto b = band(peakingCoeffs, 1000, 0, 1.0);
    view->addCurve(b);
    view->grab();
    // Near the top-left corner of the plot, while the 1000 Hz handle lies past its middle, at
    // about x = 336.
    sendWheel(*view, {35, 10}, 120);
    EXPECT_EQ(b->q, 1.0);
}

// Returns the first entry with exactly this text, or null. The parameter is a QWidget because an
// open popup is handed over as one.
QAction* actionNamed(QWidget* menu, const QString& text)
{
    for (QAction* a : menu->actions())
        if (a->text() == text)
            return a;
    return nullptr;
}

QStringList checkedIn(QWidget* menu)
{
    QStringList out;
    for (QAction* a : menu->actions())
        if (a->isChecked())
            out << a->text();
    return out;
}

TEST_F(CurveView, MenusHaveTheirEntriesInOrder)
{
    QStringList peq, hlpf;
    for (QAction* a : view->peqMenu()->actions()) {
        peq << a->text();
        EXPECT_TRUE(a->isCheckable());
    }
    for (QAction* a : view->hlpfMenu()->actions()) {
        hlpf << a->text();
        EXPECT_TRUE(a->isCheckable());
    }
    EXPECT_EQ(peq, (QStringList{"Off", "Peaking", "HiShelf", "LoShelf", "BandPass", "Notch"}));
    // 1 for off, 8 Butterworth, 7 Bessel and 4 Linkwitz Riley slopes make 20; the indices below
    // pin the ends of each group.
    ASSERT_EQ(hlpf.size(), 20);
    EXPECT_EQ(hlpf[0], "off");
    EXPECT_EQ(hlpf[1], "-6dB Butterworth");
    EXPECT_EQ(hlpf[8], "-48dB Butterworth");
    EXPECT_EQ(hlpf[9], "-12dB Bessel");
    EXPECT_EQ(hlpf[15], "-48dB Bessel");
    EXPECT_EQ(hlpf[16], "-12dB Linkwitz Riley");
    EXPECT_EQ(hlpf[19], "-48dB Linkwitz Riley");
}

TEST_F(CurveView, PeqMenuChoices)
{
    struct Case {
        const char* entry;
        double q, gain;
        peqDesignFn fn;
        const char* why;
    };
    // Each row starts from a peaking band with Q 4 and 6 dB. Notch and band-pass keep the Q and
    // lose the gain, shelves keep the gain and get a new Q.
    const Case cases[] = {
        {"HiShelf", 0.71, 6.0, highShelfCoeffs, "shelf Q 0.71 from the menu"},
        {"LoShelf", 0.71, 6.0, lowShelfCoeffs, "shelf Q 0.71 from the menu"},
        {"Notch", 4.0, 0.0, notchCoeffs, "notch drops the gain"},
        {"BandPass", 4.0, 0.0, bandPassCoeffs, "band-pass drops the gain"},
        {"Off", 4.0, 6.0, unityCoeffs, "off keeps the fields"},
    };
    for (const auto& c : cases) {
        view->clearCurves();
        auto b = band(peakingCoeffs, 1000, 6.0, 4.0);
        view->addCurve(b);
        view->grab();
        QSignalSpy typeChanged(view.get(), &q_curve_share_view::sig_peq_filter_type_changed);
        QStringList checkedWhenShown;
        QWidget* shown = nullptr;
        // The callback has to be registered before the press, since the press blocks inside the
        // menu. It records the check marks before it triggers an entry, which moves them.
        whenPopupShown([&](QWidget* popup) {
            shown = popup;
            checkedWhenShown = checkedIn(popup);
            QAction* a = actionNamed(popup, QString::fromLatin1(c.entry));
            ASSERT_NE(a, nullptr);
            a->trigger();
            // Ends the menu's own event loop, so the press below can return; without it the test
            // would hang.
            popup->close();
        });
        press(centreOf(*b), Qt::RightButton); // returns when the menu closes
        EXPECT_EQ(shown, view->peqMenu()) << c.why;
        EXPECT_EQ(checkedWhenShown, QStringList{"Peaking"}) << c.why;
        EXPECT_EQ(b->designer, c.fn) << c.why;
        EXPECT_DOUBLE_EQ(b->q, c.q) << c.why;
        EXPECT_DOUBLE_EQ(b->gain, c.gain) << c.why;
        EXPECT_EQ(b->freq, 1000.0) << c.why;
        ASSERT_EQ(typeChanged.size(), 1) << c.why;
        EXPECT_EQ(typeChanged.at(0).at(0).value<peq_curve*>(), b.get());
        EXPECT_EQ(checkedIn(view->peqMenu()), QStringList{QString::fromLatin1(c.entry)}) << c.why;
    }
}

// A well-formed response, -1 dB at each frequency, whose address belongs to no menu entry.
std::vector<double> customResponse(double, const std::vector<double>& freqs, bool)
{
    return std::vector<double>(freqs.size(), -1.0);
}

TEST_F(CurveView, HlpfMenuSetsTheResponseOnly)
{
    auto hp = pass(true, bessel2Response, 120);
    view->addCurve(hp);
    view->grab();
    QSignalSpy typeChanged(view.get(), &q_curve_share_view::sig_hlpf_filter_type_changed);
    QStringList checkedWhenShown;
    whenPopupShown([&](QWidget* popup) {
        checkedWhenShown = checkedIn(popup);
        actionNamed(popup, "-24dB Linkwitz Riley")->trigger();
        popup->close();
    });
    press(centreOf(*hp), Qt::RightButton);
    EXPECT_EQ(checkedWhenShown, QStringList{"-12dB Bessel"});
    EXPECT_EQ(hp->response, linkwitzRiley24Response);
    // The choice replaces the filter shape alone; cutoff, gain and direction stay as they were.
    EXPECT_EQ(hp->freq, 120.0);
    EXPECT_EQ(hp->gain, 0.0);
    EXPECT_TRUE(hp->highPass);
    ASSERT_EQ(typeChanged.size(), 1);
    EXPECT_EQ(typeChanged.at(0).at(0).value<hlpf_curve*>(), hp.get());

    // A function the menu does not offer leaves every entry unchecked.
    hp->response = customResponse;
    // Closes the menu without a choice, so the custom function must still be in place afterwards.
    whenPopupShown([&](QWidget* popup) {
        checkedWhenShown = checkedIn(popup);
        popup->close();
    });
    press(centreOf(*hp), Qt::RightButton);
    EXPECT_TRUE(checkedWhenShown.isEmpty());
    EXPECT_EQ(hp->response, customResponse);
}

TEST_F(CurveView, MenuTypesHideEntriesAndAChoiceWithoutCurrentDoesNothing)
{
    // Entries are chosen by their functions, not by their texts.
    view->setPeqMenuTypes({unityCoeffs, peakingCoeffs, notchCoeffs});
    QStringList visible;
    for (QAction* a : view->peqMenu()->actions())
        if (a->isVisible())
            visible << a->text();
    EXPECT_EQ(visible, (QStringList{"Off", "Peaking", "Notch"}));
    view->setHlpfMenuTypes({flatResponse, butterworth2Response});
    visible.clear();
    for (QAction* a : view->hlpfMenu()->actions())
        if (a->isVisible())
            visible << a->text();
    EXPECT_EQ(visible, (QStringList{"off", "-12dB Butterworth"}));

    ASSERT_EQ(view->m_current, nullptr);
    QSignalSpy peqChanged(view.get(), &q_curve_share_view::sig_peq_filter_type_changed);
    QSignalSpy hlpfChanged(view.get(), &q_curve_share_view::sig_hlpf_filter_type_changed);
    actionNamed(view->peqMenu(), "Notch")->trigger();
    actionNamed(view->hlpfMenu(), "off")->trigger();
    EXPECT_TRUE(peqChanged.isEmpty());
    EXPECT_TRUE(hlpfChanged.isEmpty());
    // Triggering a checkable action toggles its mark by itself, so the view has to clear it again
    // when nothing was changed.
    EXPECT_TRUE(checkedIn(view->peqMenu()).isEmpty());
    EXPECT_TRUE(checkedIn(view->hlpfMenu()).isEmpty());
}

// All coefficients but the first are 0, so the response has nothing to divide by and comes out as
// NaN, as the test below confirms.
biquadCoeffs zeroDenominator(double, double, double, double)
{
    return {1, 0, 0, 0, 0, 0};
}

TEST_F(CurveView, SumIsClampedIntoTheRangeAndNaNSitsAtTheBottom)
{
    // Two 10 dB peaks at the same frequency add up to 20 dB there and must be cut to the top of
    // 12; the low-pass drives the upper end below -16.
    auto a = band(peakingCoeffs, 1000, 10, 1.0, "1");
    auto b = band(peakingCoeffs, 1000, 10, 1.0, "2");
    auto lp = pass(false, butterworth8Response, 15000); // -20 dB at the top end
    view->addCurve(a);
    view->addCurve(b);
    view->addCurve(lp);
    QSignalSpy gains(view.get(), &q_curve_share_view::sig_curve_gains_changed);
    view->grab();
    EXPECT_EQ(gains.size(), 3) << "every band and filter at every repaint";
    double top = -1e9;
    for (double v : view->m_sum) {
        ASSERT_GE(v, view->m_minDb);
        ASSERT_LE(v, view->m_maxDb);
        top = std::max(top, v);
    }
    EXPECT_EQ(top, view->m_maxDb);
    EXPECT_EQ(view->m_sum.back(), view->m_minDb) << "the low-pass pulls the top end below the range";

    view->clearCurves();
    auto broken = band(zeroDenominator, 1000, 0);
    view->addCurve(broken);
    view->grab();
    ASSERT_TRUE(std::isnan(broken->gains[100]));
    // NaN passes through an ordinary clamp, because its comparisons are false, so the view must
    // map it to the bottom itself.
    for (double v : view->m_sum)
        ASSERT_EQ(v, view->m_minDb);
}

TEST_F(CurveView, AReceiverMayDropCurvesWhileTheViewPaints)
{
    // These references keep the curves alive after the view has dropped its own, so the pointers
    // passed in the signal remain valid.
    std::vector<std::shared_ptr<base_curve>> owned;
    for (int i = 0; i < 4; ++i) {
        owned.push_back(band(peakingCoeffs, 100.0 * (i + 1), 3));
        view->addCurve(owned.back());
    }
    int calls = 0;
    auto c = QObject::connect(view.get(), &q_curve_share_view::sig_curve_gains_changed, [&](base_curve*) {
        if (++calls == 1)
            view->clearCurves(); // the set the paint walks changes under it
    });
    view->grab();
    // The lambda refers to the local calls, and the view outlives this function, so the connection
    // is cut before the local goes away.
    QObject::disconnect(c);
    EXPECT_EQ(calls, 4) << "the loop finishes over the curves it started with";
    EXPECT_TRUE(view->m_curves.empty());
}

TEST_F(CurveView, FirModeWithoutCoefficientsDrawsTheGridOnly)
{
    view->m_kinds = {4};
    // Taken before a curve exists, as the reference picture: an FIR curve without coefficients may
    // not change a pixel.
    const QImage empty = view->grab().toImage();
    auto fir = std::make_shared<fir_curve>();
    fir->color = Qt::cyan;
    view->addCurve(fir);
    const QImage withCurve = view->grab().toImage();
    EXPECT_EQ(empty, withCurve);
    EXPECT_TRUE(fir->respFreqs.empty());

    fir->coeffs.assign(512, 0.0f);
    fir->coeffs[0] = 1.0f;
    view->grab();
    EXPECT_EQ(fir->respFreqs.size(), 465u);
}

TEST(CurveViewCompose, ArraysOfAnyLengthAddOverTheGrid)
{
    compose_curve c;
    c.levelDb = 1.0;
    c.hpfGains.assign(10, 3.0);     // short: adds over its own length
    c.lpfGains.assign(10000, -1.0); // long: adds over the grid only
    c.peqGains[1].assign(5, 2.0);
    c.peqGains[7].assign(20000, 0.5);
    auto values = q_curve_share_view::composeValues(c, 6532, -30, 15);
    ASSERT_EQ(values.size(), 6532u);
    // withPeq is still false, so the two peq arrays are left out: 1 + 3 - 1 = 3. Index 9 is the
    // last one hpfGains reaches; from 10 on just 1 - 1 remains.
    EXPECT_EQ(values[0], 1.0 + 3.0 - 1.0);
    EXPECT_EQ(values[9], 3.0);
    EXPECT_EQ(values[10], 0.0);
    EXPECT_EQ(values.back(), 0.0);

    c.withPeq = true;
    values = q_curve_share_view::composeValues(c, 6532, -30, 15);
    // Now the peq arrays join in: the short one up to index 4, the long one over the whole grid,
    // so the end is 1 - 1 + 0.5.
    EXPECT_EQ(values[0], 3.0 + 2.0 + 0.5);
    EXPECT_EQ(values[5], 3.0 + 0.5);
    EXPECT_EQ(values.back(), 0.5);

    // Index 1 would be 20 + 3 - 1 + 2.5 = 24.5 and is cut to 15; NaN at index 0 goes to the
    // bottom, not the top.
    c.levelDb = 20.0; // clamped at the top of the range
    c.hpfGains[0] = std::nan("");
    values = q_curve_share_view::composeValues(c, 6532, -30, 15);
    EXPECT_EQ(values[0], -30.0);
    EXPECT_EQ(values[1], 15.0);
    EXPECT_TRUE(q_curve_share_view::composeValues(compose_curve(), 0, -30, 15).empty());
}

TEST_F(CurveView, OverlayModePaintsShortAndLongArrays)
{
    view->m_kinds = {3};
    view->m_minDb = -30;
    view->m_maxDb = 15;
    view->m_dbStep = 5;
    auto c = std::make_shared<compose_curve>();
    view->addCurve(c);
    EXPECT_EQ(view->m_current, nullptr) << "overlays never become current";
    EXPECT_EQ(c->hpfGains.size(), 6532u);
    EXPECT_EQ(c->lpfGains.size(), 6532u);
    // Assigned after addCurve has sized the arrays, so the paint meets lengths of 3, 9000 and 1
    // against a grid of 6532.
    c->hpfGains.assign(3, 1.0);
    c->lpfGains.assign(9000, 1.0);
    c->peqGains[2].assign(1, 4.0);
    c->withPeq = true;
    const QImage img = view->grab().toImage(); // an overrun shows under the sanitizers
    EXPECT_FALSE(img.isNull());
}

TEST_F(CurveView, BadRangesDrawTheFrameOnlyAndLogOncePerRange)
{
    auto b = band(peakingCoeffs, 1000, 3);
    view->addCurve(b);
    LogCapture log;
    QSignalSpy gains(view.get(), &q_curve_share_view::sig_curve_gains_changed);
    struct Case {
        double min, max, step;
    };
    // A zero step, a NaN bound and an empty span, each different from the one before, so each may
    // log anew.
    const Case cases[] = {{-16, 12, 0}, {std::nan(""), 12, 2}, {3, 3, 1}};
    int expectedLines = 0;
    for (const auto& c : cases) {
        view->m_minDb = c.min;
        view->m_maxDb = c.max;
        view->m_dbStep = c.step;
        view->grab();
        // The second paint with the same range must stay quiet; otherwise each repaint would fill
        // the log.
        view->grab();
        ++expectedLines;
        EXPECT_EQ(log.lines.size(), expectedLines) << log.lines.join('|').toStdString();
    }
    EXPECT_TRUE(gains.isEmpty()) << "no curve is drawn with such a range";
    // With a usable range restored the curve is drawn again, so the bad ones left no lasting
    // state.
    view->m_minDb = -16;
    view->m_maxDb = 12;
    view->m_dbStep = 2;
    view->grab();
    EXPECT_EQ(gains.size(), 1);
}

} // namespace
