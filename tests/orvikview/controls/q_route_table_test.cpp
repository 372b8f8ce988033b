// Routing matrix: active and inactive crosspoints, toggles, Reset, counts, resizes, refused points.
#include "orvikview/controls/q_route_table.h"
#include "tests/orvikview/GuiTestApp.h"
#include "tests/orvikview/ScreenshotFile.h"
#include "tests/orvikview/controls/ControlEvents.h"

#include <QMetaProperty>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <set>
#include <utility>

namespace {

using Points = std::set<std::pair<uint32_t, uint32_t>>;

// The matrix at the routing view's size, painted once.
struct Matrix {
    Matrix()
    {
        // Nine columns and nine rows share this size, so a cell is 549 / 9 = 61 wide and 221 / 9,
        // about 24.6, high. The fixed click positions further down rest on these numbers.
        m.resize(549, 221);
        QPalette dark = m.palette();
        dark.setColor(QPalette::Window, QColor(31, 31, 31)); // the device page's dark theme
        m.setPalette(dark);
        m.show();
        paint();
    }
    // grab() renders the widget at once instead of waiting for a paint event. Hit areas exist only
    // after a paint, so this has to run again after a resize before cellRect() is used.
    void paint() { (void)m.grab(); }
    // Flattens the nested map to (input, output) pairs and keeps those switched on, so a whole
    // routing state can be compared as one set. The outer key is the input, the inner key the
    // output.
    Points lit() const
    {
        Points on;
        for (auto c = m.statusMap().cbegin(); c != m.statusMap().cend(); ++c)
            for (auto r = c->cbegin(); r != c->cend(); ++r)
                if (*r)
                    on.insert({c.key(), r.key()});
        return on;
    }
    // Members are built in the order they are declared and a QWidget needs a QApplication to
    // exist, so app must stay above m.
    QApplication& app = guiTestApp();
    q_route_table m;
};

// Counts clearly green pixels. The corners are cut to whole numbers and the right and bottom edges
// left out: a Reset area 59 wide and 24.6 high is scanned over columns 0 to 58 and rows 0 to 23.
int greenPixels(const QImage& img, const QRectF& r)
{
    int n = 0;
    for (int y = int(r.top()); y < int(r.bottom()); ++y)
        for (int x = int(r.left()); x < int(r.right()); ++x) {
            const QColor c = img.pixelColor(x, y);
            n += c.green() > 150 && c.red() < 90 && c.blue() < 90;
        }
    return n;
}

} // namespace

TEST(q_route_table, DefaultsPropertiesAndFocus)
{
    Matrix x;
    EXPECT_EQ(x.m.inputCount(), 2u);
    EXPECT_EQ(x.m.outputCount(), 6u);
    EXPECT_EQ(x.m.focusPolicy(), Qt::StrongFocus);
    // Every crosspoint of the 8 by 8 matrix has an entry from the start, although only 2 inputs
    // and 6 outputs are active.
    ASSERT_EQ(x.m.statusMap().size(), 8);
    for (const auto& outputs : x.m.statusMap())
        EXPECT_EQ(outputs.size(), 8);
    EXPECT_TRUE(x.lit().empty());
    EXPECT_EQ(x.m.property("title_text_color").value<QColor>(), QColor(255, 255, 255));
    EXPECT_EQ(x.m.property("block_color").value<QColor>(), QColor(50, 50, 50));
    EXPECT_EQ(x.m.property("block_pressed_color").value<QColor>(), QColor(119, 119, 0));
    const QColor palette[] = {{255, 0, 0},    {214, 92, 12}, {95, 241, 241}, {217, 38, 176},
                              {227, 149, 17}, {165, 7, 233}, {128, 128, 0},  {0, 128, 255}};
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_EQ(q_route_table::inputColor(i), palette[i]) << char('A' + i);
    // Crosspoint of input c and output r sits under the header of c and right of the header of r.
    const double cw = 549.0 / 9, ch = 221.0 / 9;
    // For A and OUT1 this gives x 60, y about 25.6, width 59 and height about 22.6.
    EXPECT_EQ(x.m.cellRect(0, 0), QRectF(cw - 2 + 1, ch + 1, cw - 2, ch - 2));
    EXPECT_EQ(x.m.resetRect(), QRectF(0, 0, cw - 2, ch));
}

TEST(q_route_table, OnlyActiveCrosspointsReactToClicks)
{
    struct Case {
        uint32_t c, r;
        bool reacts;
        const char* why;
    };
    const Case cases[] = {
        {0, 0, true, "A to OUT1"},
        {1, 5, true, "B to OUT6, the last active output"},
        {2, 0, false, "C: past the active inputs"},
        {0, 6, false, "OUT7: past the active outputs"},
        {7, 7, false, "H to OUT8"},
    };
    for (const Case& c : cases) {
        // A new matrix for each case keeps the state of one click out of the next.
        Matrix x;
        QSignalSpy spy(&x.m, &q_route_table::sigStatusChanged);
        clickAt(x.m, x.m.cellRect(c.c, c.r).center());
        // Stops the test here when the signal did not come, because spy.at(0) below needs an
        // entry.
        ASSERT_EQ(spy.count(), c.reacts ? 1 : 0) << c.why;
        EXPECT_EQ(x.m.statusMap()[c.c][c.r], c.reacts) << c.why;
        if (c.reacts) {
            EXPECT_EQ(spy.at(0), (QList<QVariant>{QVariant::fromValue(c.c), QVariant::fromValue(c.r), true})) << c.why;
            clickAt(x.m, x.m.cellRect(c.c, c.r).center());
            ASSERT_EQ(spy.count(), 2) << c.why;
            EXPECT_FALSE(spy.at(1).at(2).toBool()) << c.why << ": the second click switches it off";
        }
    }
    // Nothing can be hit before the first paint.
    guiTestApp();
    q_route_table fresh;
    fresh.resize(549, 221);
    QSignalSpy spy(&fresh, &q_route_table::sigStatusChanged);
    QSignalSpy reset(&fresh, &q_route_table::sigReset);
    // On a painted matrix this point lies in A to OUT1, which spans x 60 to 119 and y 25.6 to
    // 48.1, and the next one lies in Reset. Both miss here because no cell has a place yet.
    clickAt(fresh, QPointF(90, 36));
    clickAt(fresh, QPointF(20, 10));
    EXPECT_EQ(spy.count() + reset.count(), 0);
}

TEST(q_route_table, ResetRoutesTheDefaultAndShowsGreenWhileHeld)
{
    Matrix x;
    clickAt(x.m, x.m.cellRect(1, 0).center()); // B to OUT1, cleared by the reset
    // The spies start after the click above, so its signal is not counted and status can be
    // expected to stay at 0 through the whole reset.
    QSignalSpy status(&x.m, &q_route_table::sigStatusChanged);
    QSignalSpy reset(&x.m, &q_route_table::sigReset);
    const QPointF at = x.m.resetRect().center();

    EXPECT_EQ(greenPixels(x.m.grab().toImage(), x.m.resetRect()), 0);
    pressAt(x.m, at);
    EXPECT_TRUE(x.m.resetHeld());
    const QImage held = x.m.grab().toImage();
    EXPECT_GT(greenPixels(held, x.m.resetRect()), 10) << "\"Reset\" is green while held";
    releaseAt(x.m, at);
    EXPECT_FALSE(x.m.resetHeld());
    const QImage released = x.m.grab().toImage();
    EXPECT_EQ(greenPixels(released, x.m.resetRect()), 0);

    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(status.count(), 0);
    // Each output takes the input whose index is its own modulo 4: OUT1 and OUT5 get A, OUT4 and
    // OUT8 get D. {1, 0} is missing because the reset replaces the routing instead of adding to
    // it.
    const Points routed = {{0, 0}, {0, 4}, {1, 1}, {1, 5}, {2, 2}, {2, 6}, {3, 3}, {3, 7}};
    EXPECT_EQ(x.lit(), routed) << "C and D are set too, though not active";

    // C and D stay dark until the counts let them show.
    const QPointF cCell = x.m.cellRect(2, 2).center();
    EXPECT_EQ(released.pixelColor(cCell.toPoint()), QColor(15, 15, 15));
    // Only the counts change here. The routing is already stored, and the cell keeps its pixel
    // position, so cCell from before still points at C to OUT3.
    x.m.setInputCount(4);
    x.m.setOutputCount(8);
    const QImage wider = x.m.grab().toImage();
    QColor lit = q_route_table::inputColor(2);
    lit.setAlpha(130);
    const QColor shown = wider.pixelColor(cCell.toPoint());
    EXPECT_NE(shown, QColor(15, 15, 15));
    // Blended by hand: (241 * 130 + 60 * 125) / 255 = 38830 / 255, which is 152. The tolerance of
    // 3 absorbs rounding in the painter.
    EXPECT_NEAR(shown.green(), (lit.green() * 130 + 60 * 125) / 255, 3) << "C's colour over the matrix grey";
    saveScreenshot(held, "route_reset_held");
}

TEST(q_route_table, ResizeKeepsTheStatesAndMovesTheCells)
{
    Matrix x;
    x.m.setStatus(1, 3, true);
    clickAt(x.m, x.m.cellRect(0, 2).center());
    const QRectF before = x.m.cellRect(1, 3);
    x.m.resize(900, 400);
    x.paint();
    EXPECT_NE(x.m.cellRect(1, 3), before);
    EXPECT_EQ(x.lit(), (Points{{0, 2}, {1, 3}}));
    QSignalSpy spy(&x.m, &q_route_table::sigStatusChanged);
    clickAt(x.m, x.m.cellRect(1, 3).center());
    ASSERT_EQ(spy.count(), 1);
    // The point was switched on by setStatus(), not by a click, and a click still toggles it off.
    EXPECT_FALSE(spy.at(0).at(2).toBool());
}

TEST(q_route_table, SetStatusPastTheMatrixIsRefused)
{
    Matrix x;
    LogRecorder log;
    QSignalSpy spy(&x.m, &q_route_table::sigStatusChanged);
    x.m.setStatus(8, 0, true);
    x.m.setStatus(0, 8, true);
    // Read as a signed 32-bit number this is -294967296, which would pass a check against the
    // upper limit alone.
    x.m.setStatus(4000000000u, 2, true);
    EXPECT_EQ(log.lines.size(), 3);
    // Indexing a Qt map with an unknown key adds that key, so unchanged sizes show that a refused
    // point leaves no entry behind.
    EXPECT_EQ(x.m.statusMap().size(), 8);
    for (const auto& outputs : x.m.statusMap())
        EXPECT_EQ(outputs.size(), 8);
    x.m.setStatus(7, 7, true); // the last crosspoint is fine, even while inactive
    EXPECT_EQ(x.lit(), (Points{{7, 7}}));
    EXPECT_EQ(log.lines.size(), 3);
    // setStatus() emits nothing, neither for the refused points nor for the accepted one.
    EXPECT_EQ(spy.count(), 0);
}

TEST(q_route_table, PictureDefault)
{
    Matrix x;
    x.m.setStatus(0, 0, true);
    x.m.setStatus(1, 1, true);
    x.m.setStatus(1, 4, true);
    saveScreenshot(x.m.grab().toImage(), "route_default");
}
