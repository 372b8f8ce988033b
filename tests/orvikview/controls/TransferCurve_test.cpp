// Transfer-curve editors: mapping, curve end points, drags of both handles, refused settings, pictures.
#include "orvikview/controls/TransferCurve.h"
#include "orvikview/controls/q_expander.h"
#include "orvikview/controls/q_limiter.h"
#include "tests/orvikview/GuiTestApp.h"
#include "tests/orvikview/ScreenshotFile.h"
#include "tests/orvikview/controls/ControlEvents.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace TransferCurve;

namespace {

// Exercises the limiter and expander transfer-curve editors, first through their plain mapping
// functions and then as painted widgets driven by synthetic mouse events. Curve owns an editor and
// paints it once; a test then changes settings, paints again so that the handle rectangles match,
// and presses, moves and releases on a handle. QSignalSpy objects record what the editor emits,
// and expectDragSignals and finals turn the records into expectations about which handle moved and
// how the drag ended. Expected pixel positions come from the same xOf and yOf that the mapping
// test checks against fixed numbers.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// An editor of 300 x 300 (plot from 30 to 269 on both axes), painted so its handles exist.
template <class Editor>
struct Curve {
    Curve()
    {
        e.resize(300, 300);
        e.show();
        paint();
    }
    // Rendering into a pixmap runs the paint code at once, without waiting for the event loop.
    // Paint after a setter and before reading a handle or pressing on one; otherwise the old
    // positions are used.
    void paint() { (void)e.grab(); }
    Plot plot() const { return Plot::of(e.plotRect()); }
    double x(double db) const { return xOf(db, plot(), e.minDb()); }
    double y(double db) const { return yOf(db, plot(), e.minDb()); }
    // Drag from a handle's centre by (dx, dy) in equal moves, then release.
    void drag(const QPointF& from, double dx, double dy, int moves)
    {
        pressAt(e, from);
        // Counting from 1 puts the last move exactly on the target: with two moves the pointer
        // goes half way and then the full distance.
        for (int i = 1; i <= moves; ++i)
            moveTo(e, from + QPointF(dx * i / moves, dy * i / moves));
        releaseAt(e, from + QPointF(dx, dy));
    }
    // Members are built in declaration order, so the application exists before the editor. Qt
    // aborts when a QWidget is created without a QApplication, which is what swapping these two
    // lines would cause.
    QApplication& app = guiTestApp();
    Editor e;
};

// Pixels of a pure red pen in a part of the picture: the ratio handle's ring.
int redPixels(const QImage& img, const QRectF& r)
{
    int n = 0;
    for (int y = int(r.top()); y <= int(r.bottom()); ++y)
        for (int x = int(r.left()); x <= int(r.right()); ++x) {
            const QColor c = img.pixelColor(x, y);
            n += c.red() > 200 && c.green() < 60 && c.blue() < 60;
        }
    return n;
}

struct Final {
    int count = 0;
    // Stays NaN when no release was recorded. NaN is near no number, so a missing release fails
    // the caller's comparison instead of matching a default.
    double value = kNaN;
};

// The signals with ispress false among the recorded ones.
Final finals(const QSignalSpy& spy)
{
    Final f;
    for (const auto& args : spy)
        if (!args.at(1).toBool()) {
            ++f.count;
            f.value = args.at(0).toDouble();
        }
    return f;
}

} // namespace

TEST(TransferCurve, MappingAndRatios)
{
    const Plot p{30, 269, 30, 269};
    EXPECT_EQ(xOf(-48, p, -48), 30);
    EXPECT_EQ(xOf(0, p, -48), 269);
    EXPECT_EQ(yOf(-48, p, -48), 269);
    EXPECT_EQ(yOf(0, p, -48), 30);
    EXPECT_DOUBLE_EQ(levelAtY(yOf(-12, p, -48), p, -48), -12);
    EXPECT_DOUBLE_EQ(levelAtX(xOf(-36, p, -48), p, -48), -36);

    struct Th {
        double y;
        double th;
        const char* why;
    };
    const Th ths[] = {{-1000, 0, "above the plot: exactly 0"},
                      {5000, -48, "below: exactly minDb"},
                      {yOf(-20, p, -48), -20, "inside"}};
    for (const Th& c : ths)
        EXPECT_DOUBLE_EQ(thresholdAtY(c.y, p, -48), c.th) << c.why;
    // With top equal to bottom the height is 0. Unguarded, 10 and 50 would divide a non-zero
    // distance by it and 30 would give 0 / 0, so the three values cover infinities of both signs
    // and NaN.
    for (double y : {10.0, 30.0, 50.0})
        EXPECT_TRUE(std::isfinite(thresholdAtY(y, Plot{30, 30, 30, 30}, -48))) << "a plot without height";

    struct Ratio {
        double th, level;
        std::optional<double> limiter, expander;
        const char* why;
    };
    // For the limiter, level is the output reached at 0 dB input: (0 + 24) / (-12 + 24) = 2. For
    // the expander it is the input at which the output hits minDb: (-48 + 24) / (-36 + 24) = 2. A
    // level of -23.99 would give 2400 and is cut to 99, while 10 would give 24 / 34 and is raised
    // to 1.
    const Ratio ratios[] = {
        {-24, -12, 2.0, std::nullopt, "compressor 2:1 ends at -12"},
        {-24, -24, std::nullopt, std::nullopt, "at the threshold: no ratio"},
        {-24, -30, std::nullopt, 99.0 / 99 * 4, "expander reaching -48 at -30: ratio 4"},
        {-24, -36, std::nullopt, 2.0, "expander reaching -48 at -36: ratio 2"},
        {-24, -23.99, 99.0, std::nullopt, "steeper than 99:1 is limited"},
        {-24, 10, 1.0, std::nullopt, "above 0 dB: at least 1:1"},
        {-24, -100, std::nullopt, 1.0, "left of minDb: at least 1:1"},
    };
    for (const Ratio& c : ratios) {
        EXPECT_EQ(limiterRatio(c.th, c.level, 99), c.limiter) << c.why;
        EXPECT_EQ(expanderRatio(c.th, c.level, -48, 99), c.expander) << c.why;
    }
}

TEST(TransferCurve, BadRatiosAreDrawnWithinOneToTheMaximum)
{
    struct Case {
        double ratio;
        double drawn;
        const char* why;
    };
    // NaN compares false with everything, so a plain clamp would let it through; here it has to
    // end at 1, the ratio that draws the diagonal.
    const Case cases[] = {
        {2, 2, "ordinary"},     {0, 1, "zero from device data"}, {-3, 1, "negative"},   {kNaN, 1, "not a number"},
        {kInf, 99, "infinite"}, {-kInf, 1, "minus infinity"},    {0.5, 1, "below 1:1"}, {1e9, 99, "above the maximum"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(drawnRatio(c.ratio, 99), c.drawn) << c.why;
        EXPECT_TRUE(std::isfinite(limiterEndOutput(-24, c.ratio, true, 99))) << c.why;
        EXPECT_TRUE(std::isfinite(expanderBottomInput(-24, c.ratio, -48, 99))) << c.why;
    }
    // The output rises by the input's rise over the ratio: -24 + 24 / 2 = -12. With the flag false
    // the ratio plays no part. The expander mirrors this below the threshold: -24 - 24 / 2 = -36.
    EXPECT_EQ(limiterEndOutput(-24, 2, true, 99), -12);
    EXPECT_EQ(limiterEndOutput(-24, 2, false, 99), -24);
    EXPECT_EQ(expanderBottomInput(-24, 2, -48, 99), -36);
}

TEST(q_limiter, CurveEndPointsAndHandles)
{
    struct Case {
        int mode;
        double th, ratio;
        double endOut;
        const char* why;
    };
    const Case cases[] = {
        {1, -48, 1, 0, "defaults: the diagonal to the top-right"},
        {0, -18, 4, -18, "limiter: flat at the threshold's height"},
        {1, -24, 2, -12, "compressor 2:1 from -24 ends at -12"},
        {1, 0, 3, 0, "threshold 0: both handles in the top-right corner"},
    };
    for (const Case& c : cases) {
        Curve<q_limiter> k;
        k.e.setMode(c.mode);
        k.e.setThreshold(c.th);
        k.e.setRatio(c.ratio);
        const QImage img = k.e.grab().toImage();
        EXPECT_EQ(k.e.thresholdHandle().center(), QPointF(k.x(c.th), k.y(c.th))) << c.why;
        EXPECT_EQ(k.e.ratioHandle().center(), QPointF(k.plot().right, k.y(c.endOut))) << c.why;
        EXPECT_EQ(k.e.thresholdHandle().width(), 18.0);
        // The ratio handle's red ring is drawn in compressor mode only.
        const QRectF ring = k.e.ratioHandle().adjusted(-2, -2, 2, 2);
        // The comparison works in both directions: some red is required in mode 1 and none is
        // allowed in mode 0. The last row also requires the ring to stay visible when both handles
        // share the corner.
        EXPECT_EQ(redPixels(img, ring) > 0, c.mode == 1) << c.why;
    }
}

// Which handle a press takes, judged by the signals of the drag.
enum Taken { None, Threshold, Ratio };

// The signals of one drag: ispress true on every handled move, one false on release.
void expectDragSignals(const QSignalSpy& th, const QSignalSpy& ratio, Taken taken, int handledMoves, double finalValue,
                       const char* why)
{
    // For None this selects the threshold spy as used and the ratio spy as other, so the two
    // checks below cover both signals.
    const QSignalSpy& used = taken == Ratio ? ratio : th;
    const QSignalSpy& other = taken == Ratio ? th : ratio;
    EXPECT_EQ(other.count(), 0) << why;
    if (taken == None) {
        EXPECT_EQ(used.count(), 0) << why;
        return;
    }
    // A release reports even when no move was handled, hence the one extra signal. The assertion
    // also guards the indexing below.
    ASSERT_EQ(used.count(), handledMoves + 1) << why;
    for (int i = 0; i < handledMoves; ++i)
        EXPECT_TRUE(used.at(i).at(1).toBool()) << why;
    EXPECT_EQ(finals(used).count, 1) << why << ": one ispress false per drag";
    EXPECT_NEAR(finals(used).value, finalValue, 1e-9) << why;
}

TEST(q_limiter, Drags)
{
    struct Case {
        int mode;
        double th, ratio;
        bool fromRatio;
        double toLevel;
        int moves;
        Taken taken;
        int handled;
        double thAfter, ratioAfter;
        const char* why;
    };
    // The compressor's ratio handle starts at output -24 + 24 / 4 = -18; pulled to -12 it gives 24
    // / 12 = 2. At -30 limiterRatio has no answer, so the move is dropped. In limiter mode the
    // ratio handle lies at the right edge, far from the threshold handle, so the press hits
    // neither.
    const Case cases[] = {
        {1, -24, 4, true, -12, 2, Ratio, 2, -24, 2, "ratio handle to -12: 2:1"},
        {1, -24, 4, true, -30, 1, Ratio, 0, -24, 4, "ratio below the threshold: ignored, release only"},
        {1, -24, 2, false, 30, 2, Threshold, 2, 0, 2, "threshold far above: exactly 0"},
        {1, -24, 2, false, -300, 2, Threshold, 2, -48, 2, "threshold far below: exactly minDb"},
        {0, -24, 2, true, -12, 2, None, 0, -24, 2, "limiter mode: the hidden ratio handle cannot be taken"},
        {1, 0, 2, true, -20, 2, Threshold, 2, -20, 2, "coincident handles at 0 dB: the threshold moves"},
    };
    for (const Case& c : cases) {
        Curve<q_limiter> k;
        k.e.setMode(c.mode);
        k.e.setThreshold(c.th);
        k.e.setRatio(c.ratio);
        k.paint();
        QSignalSpy th(&k.e, &q_limiter::sig_th_changed);
        QSignalSpy ratio(&k.e, &q_limiter::sig_ratio_changed);
        const QPointF from = (c.fromRatio ? k.e.ratioHandle() : k.e.thresholdHandle()).center();
        k.drag(from, 0, k.y(c.toLevel) - from.y(), c.moves);
        EXPECT_NEAR(k.e.threshold(), c.thAfter, 1e-9) << c.why;
        EXPECT_NEAR(k.e.ratio(), c.ratioAfter, 1e-9) << c.why;
        expectDragSignals(th, ratio, c.taken, c.handled, c.taken == Ratio ? c.ratioAfter : c.thAfter, c.why);
    }
}

TEST(q_expander, CurveEndPointsAndDrags)
{
    Curve<q_expander> d;
    // Defaults: the diagonal, with both handles in the bottom-left corner.
    EXPECT_EQ(d.e.thresholdHandle().center(), QPointF(d.plot().left, d.plot().bottom));
    EXPECT_EQ(d.e.ratioHandle().center(), QPointF(d.plot().left, d.plot().bottom));

    struct Case {
        double th, ratio;
        bool fromRatio;
        double dxDb, dyPx;
        int moves;
        Taken taken;
        int handled;
        double thAfter, ratioAfter;
        const char* why;
    };
    // Pixels per dB along x, 239 / 48 or about 4.98. The plot is square, so the last row can use
    // the same scale for its upward drag of 12 dB.
    const double dbPx = d.x(-47) - d.x(-48);
    // A ratio of 4 puts the handle at -24 - 24 / 4 = -30; 6 dB further left the ratio is 24 / 12 =
    // 2. In the second row it starts at -36 and ends at -16, right of the threshold, where
    // expanderRatio gives nothing.
    const Case cases[] = {
        {-24, 4, true, -6, 0, 2, Ratio, 2, -24, 2, "ratio handle from -30 to -36: 2:1"},
        {-24, 2, true, 20, 0, 1, Ratio, 0, -24, 2, "right of the threshold: ignored, release only"},
        {-24, 2, false, 0, -1000, 2, Threshold, 2, 0, 2, "threshold far above: exactly 0"},
        {-24, 2, false, 0, 1000, 2, Threshold, 2, -48, 2, "threshold far below: exactly minDb"},
        {-48, 1, true, 0, -12 * dbPx, 2, Threshold, 2, -36, 1, "coincident handles: the threshold moves"},
    };
    for (const Case& c : cases) {
        Curve<q_expander> k;
        k.e.setThreshold(c.th);
        k.e.setRatio(c.ratio);
        k.paint();
        if (c.th == -24 && c.ratio == 2) {
            EXPECT_NEAR(k.e.ratioHandle().center().x(), k.x(-36), 1e-9) << "2:1 from -24 reaches -48 at -36";
        }
        QSignalSpy th(&k.e, &q_expander::sig_th_changed);
        QSignalSpy ratio(&k.e, &q_expander::sig_ratio_changed);
        const QPointF from = (c.fromRatio ? k.e.ratioHandle() : k.e.thresholdHandle()).center();
        k.drag(from, c.dxDb * dbPx, c.dyPx, c.moves);
        EXPECT_NEAR(k.e.threshold(), c.thAfter, 1e-9) << c.why;
        EXPECT_NEAR(k.e.ratio(), c.ratioAfter, 1e-9) << c.why;
        expectDragSignals(th, ratio, c.taken, c.handled, c.taken == Ratio ? c.ratioAfter : c.thAfter, c.why);
    }
}

TEST(TransferCurve, TwoEditorsKeepTheirOwnDragOrigin)
{
    Curve<q_limiter> a;
    Curve<q_limiter> b;
    a.e.setThreshold(-24);
    b.e.setThreshold(-36);
    a.paint();
    b.paint();
    const QPointF at = a.e.thresholdHandle().center();
    pressAt(a.e, at);
    pressAt(b.e, b.e.thresholdHandle().center()); // b's press must not move a's drag origin
    // a is pulled up by 12 dB from its own start at -24. Measured from b's press it would land
    // elsewhere, as b started lower, at -36.
    moveTo(a.e, at + QPointF(0, a.y(-12) - a.y(-24)));
    EXPECT_NEAR(a.e.threshold(), -12, 1e-9);
    EXPECT_EQ(b.e.threshold(), -36);
    releaseAt(a.e, at);
    releaseAt(b.e, at);
}

TEST(TransferCurve, RefusedSettingsLogOnceAndPaint)
{
    struct Case {
        const char* what;
        std::function<void(q_limiter&)> lim;
        std::function<void(q_expander&)> exp;
        bool refused;
    };
    const Case cases[] = {
        {"step 0", [](q_limiter& e) { e.setGridStep(0); }, [](q_expander& e) { e.setGridStep(0); }, true},
        {"step -6", [](q_limiter& e) { e.setGridStep(-6); }, [](q_expander& e) { e.setGridStep(-6); }, true},
        {"step NaN", [](q_limiter& e) { e.setGridStep(kNaN); }, [](q_expander& e) { e.setGridStep(kNaN); }, true},
        {"step inf", [](q_limiter& e) { e.setGridStep(kInf); }, [](q_expander& e) { e.setGridStep(kInf); }, true},
        {"minDb 0", [](q_limiter& e) { e.setMinDb(0); }, [](q_expander& e) { e.setMinDb(0); }, true},
        {"minDb 6", [](q_limiter& e) { e.setMinDb(6); }, [](q_expander& e) { e.setMinDb(6); }, true},
        {"minDb NaN", [](q_limiter& e) { e.setMinDb(kNaN); }, [](q_expander& e) { e.setMinDb(kNaN); }, true},
        {"minDb -inf", [](q_limiter& e) { e.setMinDb(-kInf); }, [](q_expander& e) { e.setMinDb(-kInf); }, true},
        {"ratio 0", [](q_limiter& e) { e.setRatio(0); }, [](q_expander& e) { e.setRatio(0); }, false},
        {"ratio -2", [](q_limiter& e) { e.setRatio(-2); }, [](q_expander& e) { e.setRatio(-2); }, false},
        {"ratio NaN", [](q_limiter& e) { e.setRatio(kNaN); }, [](q_expander& e) { e.setRatio(kNaN); }, false},
        {"ratio inf", [](q_limiter& e) { e.setRatio(kInf); }, [](q_expander& e) { e.setRatio(kInf); }, false},
    };
    for (const Case& c : cases) {
        LogRecorder log;
        Curve<q_limiter> k;
        Curve<q_expander> d;
        k.e.setThreshold(-24);
        d.e.setThreshold(-24);
        c.lim(k.e);
        c.exp(d.e);
        k.paint();
        d.paint();
        // One line comes from each editor, whether the setting was refused or, as with the ratios,
        // limited for drawing. Setting and painting together may log just once.
        EXPECT_EQ(log.lines.size(), 2) << c.what;
        EXPECT_EQ(k.e.gridStep(), 6.0) << c.what;
        EXPECT_EQ(d.e.minDb(), -48.0) << c.what;
        for (const QRectF& r : {k.e.ratioHandle(), d.e.ratioHandle()})
            EXPECT_TRUE(std::isfinite(r.x()) && std::isfinite(r.y())) << c.what;
    }
    // Accepted settings log nothing; a step wider than the axis still draws one expander cell.
    LogRecorder log;
    Curve<q_expander> d;
    d.e.setGridStep(100);
    d.e.setMinDb(-60);
    d.e.setRatio(3);
    d.paint();
    EXPECT_TRUE(log.lines.isEmpty());
    // 60 / 100 holds no whole cell, yet one is counted; 48 / 5 = 9.6 is cut to 9; 48 / 1e-12 is
    // about 5e13, far beyond an int, and stops at kMaxGridLines.
    EXPECT_EQ(q_expander::gridCells(-60, 100), 1);
    EXPECT_EQ(q_expander::gridCells(-48, 5), 9);
    EXPECT_EQ(q_expander::gridCells(-48, 1e-12), kMaxGridLines);
    Curve<q_limiter> k;
    k.e.setGridStep(1e-12); // accepted, but the paint draws a bounded number of lines
    k.paint();
    EXPECT_EQ(TransferCurve::gridLabel(-0.0, true), " 0");
    EXPECT_EQ(TransferCurve::gridLabel(0.0, false), "0");
    EXPECT_EQ(TransferCurve::gridLabel(-6, true), "-6");
}

TEST(TransferCurve, MouseTrackingIsOn)
{
    Curve<q_limiter> k;
    Curve<q_expander> d;
    EXPECT_TRUE(k.e.hasMouseTracking());
    EXPECT_TRUE(d.e.hasMouseTracking());
    moveTo(k.e, k.e.thresholdHandle().center(), Qt::NoButton);
    EXPECT_EQ(k.e.cursor().shape(), Qt::SizeAllCursor);
    moveTo(k.e, QPointF(150, 60), Qt::NoButton);
    EXPECT_EQ(k.e.cursor().shape(), Qt::ArrowCursor);
}

TEST(TransferCurve, Pictures)
{
    Curve<q_limiter> comp;
    Curve<q_limiter> flat;
    Curve<q_expander> exp;
    // The list type is spelled out because the pointers have different types and could not be
    // deduced to one.
    for (QWidget* w : std::initializer_list<QWidget*>{&comp.e, &flat.e, &exp.e})
        w->resize(400, 400); // about the size the dynamics views give the curve
    comp.e.setThreshold(-24);
    comp.e.setRatio(2);
    saveScreenshot(comp.e.grab().toImage(), "limiter_compressor");

    flat.e.setMode(q_limiter::ModeLimiter);
    flat.e.setThreshold(-18);
    saveScreenshot(flat.e.grab().toImage(), "limiter_flat");

    exp.e.setThreshold(-24);
    exp.e.setRatio(2);
    saveScreenshot(exp.e.grab().toImage(), "expander");
}
