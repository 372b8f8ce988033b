// EQ overlay dialog: output list, shown curves, overlay switch, clamping, repaints and bad input.
#include "orvikview/controls/ColorPalette.h"
#include "orvikview/controls/q_curve_share_view.h"
#include "orvikview/views/dlgGlobal.h"
#include "tests/orvikview/GuiTestApp.h"
#include "tests/orvikview/controls/ControlEvents.h"

#include <QImage>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace {

// Labels come in tree order, so comparing the list checks the order and the place of ALL as well
// as the texts.
QStringList entries(const dlgGlobal& dlg)
{
    QStringList out;
    for (int i = 0; i < dlg.tree()->topLevelItemCount(); ++i)
        out << dlg.tree()->topLevelItem(i)->text(0);
    return out;
}

// Output indexes of the curves the view draws, ascending.
std::set<int> shown(const dlgGlobal& dlg)
{
    // A set folds repeated names, so a size of 32 means 32 distinct outputs rather than just 32
    // curves.
    std::set<int> out;
    for (const auto& c : dlg.view()->m_curves)
        out.insert(c->name.toInt());
    return out;
}

// Composes the values from the curve's stored parts, with the view's current grid size and dB
// range. The result follows the view's limits, and no paint has to happen first.
std::vector<double> drawn(const dlgGlobal& dlg, int out)
{
    const q_curve_share_view* v = dlg.view();
    return q_curve_share_view::composeValues(*dlg.curve(out), v->m_freqs.size(), v->m_minDb, v->m_maxDb);
}

// Paint events of one widget.
struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        // Returning false passes the event on, so the watched widget still paints while it is
        // being counted.
        return false;
    }
};

// Clicks an entry with mouse events rather than by setting the current item. The match is exact
// because "OUT 1" is also the start of "OUT 10".
void pressEntry(dlgGlobal& dlg, const QString& text)
{
    const auto items = dlg.tree()->findItems(text, Qt::MatchExactly);
    // A fatal assertion returns from this helper alone, not from the test that called it, and it
    // needs a void function.
    ASSERT_EQ(items.size(), 1) << text.toStdString();
    // visualItemRect is in viewport coordinates, so the press and release go to the viewport and
    // not to the tree itself.
    const QPoint at = dlg.tree()->visualItemRect(items.front()).center();
    QTest::mousePress(dlg.tree()->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(dlg.tree()->viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

class DlgGlobalTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        guiTestApp();
        // Showing and grabbing here settles the layout and the first paint before a test clicks on
        // entries or counts repaints.
        dlg.show();
        (void)dlg.grab();
    }
    // Number of frequency points in the view. A gain array of this length covers the whole curve.
    size_t grid() const { return dlg.view()->m_freqs.size(); }
    // The application exists before the widget member is built.
    // The block views fill the channel colours at start-up.
    struct App {
        App()
        {
            guiTestApp();
            fillColorPalette(32);
        }
    } m_app;
    // Must stay declared after m_app: members are built in declaration order, and a QWidget cannot
    // be created before the application object.
    dlgGlobal dlg;
};

TEST_F(DlgGlobalTest, StartsWithThirtyTwoOutputsAllFlat)
{
    QStringList expected;
    for (int i = 1; i <= 32; ++i)
        expected << QStringLiteral("OUT %1").arg(i);
    expected << QStringLiteral("ALL");
    EXPECT_EQ(entries(dlg), expected);
    EXPECT_EQ(dlg.tree()->currentItem()->text(0), QStringLiteral("ALL"));
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Global View"));
    EXPECT_EQ(dlg.visibleOutputCount(), 32);
    EXPECT_EQ(shown(dlg).size(), 32u);
    EXPECT_EQ(dlg.view()->m_kinds, (std::set<int>{base_curve::ComposeKind}));
    // Labels count from 1 but the stored role counts from 0: the item at index 3 reads "OUT 4" and
    // holds 3.
    EXPECT_EQ(dlg.tree()->topLevelItem(3)->data(0, dlgGlobal::kOutputRole).toInt(), 3);
    EXPECT_EQ(dlg.tree()->topLevelItem(3)->foreground(0).color(), paletteColor(3));
    for (int out = 0; out < 32; ++out) {
        EXPECT_EQ(dlg.curve(out)->color, paletteColor(out));
        EXPECT_TRUE(dlg.curve(out)->color.isValid());
        // The comparison with 0.0 is exact, so a flat output may not carry even a rounding residue
        // at any grid point.
        for (double v : drawn(dlg, out))
            ASSERT_EQ(v, 0.0) << "output " << out;
    }
}

TEST_F(DlgGlobalTest, FourOutputsThenOneThenAllAgain)
{
    dlg.setOutputCount(4);
    EXPECT_EQ(entries(dlg), (QStringList{"OUT 1", "OUT 2", "OUT 3", "OUT 4", "ALL"}));
    EXPECT_EQ(shown(dlg), (std::set<int>{0, 1, 2, 3}));

    // "OUT 2" is output index 1, hence the expected set {1}.
    pressEntry(dlg, QStringLiteral("OUT 2"));
    EXPECT_EQ(shown(dlg), (std::set<int>{1}));
    EXPECT_EQ(dlg.shownTitle(), QStringLiteral("OUT 2"));

    // ALL brings back the four listed outputs, not the 32 curves the dialog holds.
    pressEntry(dlg, QStringLiteral("ALL"));
    EXPECT_EQ(shown(dlg), (std::set<int>{0, 1, 2, 3}));
    EXPECT_EQ(dlg.shownTitle(), QStringLiteral("ALL"));
}

TEST_F(DlgGlobalTest, OverlaySwitchesTheBandsInAndOutAgain)
{
    dlg.setOutputCount(4);
    // The band is filled over the whole grid, so the first and the last point both tell whether it
    // is part of the sum.
    dlg.setPeq(0, 3, std::vector<double>(grid(), 4.0));
    EXPECT_EQ(drawn(dlg, 0).front(), 0.0) << "bands stay out until Overlay EQ";

    struct Step {
        bool checked;
        double expected;
    };
    // The button starts unchecked and each click toggles it, giving 4 dB, 0 dB and 4 dB again. The
    // third pass shows that the gains are kept while the overlay is off.
    for (const Step& s : {Step{true, 4.0}, Step{false, 0.0}, Step{true, 4.0}}) {
        dlg.overlayButton()->click();
        EXPECT_EQ(dlg.overlayButton()->isChecked(), s.checked);
        // The flag is checked on all 32 curves, including the 28 that setOutputCount(4) has taken
        // out of the view.
        for (int out = 0; out < 32; ++out)
            ASSERT_EQ(dlg.curve(out)->withPeq, s.checked);
        EXPECT_EQ(drawn(dlg, 0).back(), s.expected);
    }
}

TEST_F(DlgGlobalTest, LevelsAreClampedIntoThePlotAndDrawnAtTheTop)
{
    dlg.setOutputCount(4);
    pressEntry(dlg, QStringLiteral("OUT 1"));
    // 20 dB lies above the plot's upper limit of 15 dB, so each composed point must come back as
    // exactly 15.
    dlg.setOutputDb(0, 20.0);
    for (double v : drawn(dlg, 0))
        ASSERT_EQ(v, 15.0);

    const QImage img = dlg.view()->grab().toImage();
    const q_curve_share_view* v = dlg.view();
    // The curve is flat, so one pixel column is enough; 1000 Hz gives one inside the plot.
    const int x = int(v->xOfFreq(1000.0));
    const int top = int(std::lround(v->yOfDb(15.0)));
    // The colour test below looks for red, so it means something only if output 1 is drawn in red.
    ASSERT_EQ(paletteColor(0), QColor(255, 0, 0)) << "output 1 draws red";
    // The grid line drawn over the top edge blends with the curve: look for a red cast.
    auto reddish = [&img, x](int y) {
        const QColor got = img.pixelColor(x, y);
        // Red must lead both other channels by more than 60: (200, 130, 130) counts as the curve,
        // (200, 150, 150) does not.
        return got.red() > got.green() + 60 && got.red() > got.blue() + 60;
    };
    bool atTop = false;
    // Line width and rounding can move the curve by a pixel or two, so five rows around the
    // computed edge are searched.
    for (int y = top - 2; y <= top + 2; ++y)
        atTop = atTop || reddish(y);
    EXPECT_TRUE(atTop) << "no curve at the top of the plot, y " << top;
    EXPECT_FALSE(reddish(int(std::lround(v->yOfDb(0.0))))) << "nothing left on the 0 dB line";

    // Sums that are not finite land on the nearer bound, NaN at the bottom.
    dlg.setOutputDb(1, std::numeric_limits<double>::infinity());
    dlg.setOutputDb(2, -std::numeric_limits<double>::infinity());
    dlg.setOutputDb(3, std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(drawn(dlg, 1).front(), 15.0);
    EXPECT_EQ(drawn(dlg, 2).front(), -30.0);
    EXPECT_EQ(drawn(dlg, 3).front(), -30.0);
}

TEST_F(DlgGlobalTest, OnlyShownOutputsRepaint)
{
    dlg.setOutputCount(4);
    // Delivers the repaints still pending from setOutputCount, which would otherwise be counted as
    // caused by the hidden output.
    QApplication::processEvents();
    PaintCounter counter;
    dlg.view()->installEventFilter(&counter);

    // Output 10 is outside the four shown ones: its level must be stored without asking the view
    // for a repaint.
    dlg.setOutputDb(10, 6.0);
    QApplication::processEvents();
    EXPECT_EQ(counter.paints, 0);
    EXPECT_EQ(dlg.curve(10)->levelDb, 6.0) << "stored for the next repaint";

    dlg.setOutputDb(1, 6.0);
    QApplication::processEvents();
    // Qt may merge or repeat paint events, so the test asks for at least one and not for an exact
    // number.
    EXPECT_GE(counter.paints, 1);
    dlg.view()->removeEventFilter(&counter);
}

TEST_F(DlgGlobalTest, ArraysOfAnyLengthAddOverTheGrid)
{
    // The band gains join the sum only with the overlay on; the factor of three expected below
    // depends on this.
    dlg.overlayButton()->click();
    struct Case {
        const char* why;
        std::vector<double> gains;
        double first;
        double last;
    };
    const Case cases[] = {
        {"empty, as the page sends for an unused high-pass", {}, 0.0, 0.0},
        {"short: only its own length", {2.0, 2.0}, 2.0, 0.0},
        {"longer than the grid: the rest is ignored", std::vector<double>(grid() + 100, 1.0), 1.0, 1.0},
    };
    for (const Case& c : cases) {
        // The same array goes into the high-pass, the low-pass and one band, so the sum is three
        // times one array: {2, 2} gives 6 at the first point and 0 at the last. Each case replaces
        // the arrays of the case before it.
        dlg.setHpf(0, c.gains);
        dlg.setLpf(0, c.gains);
        dlg.setPeq(0, 1, c.gains);
        const auto values = drawn(dlg, 0);
        // Checked as fatal because front() and back() on an empty vector are undefined.
        ASSERT_EQ(values.size(), grid()) << c.why;
        EXPECT_EQ(values.front(), 3 * c.first) << c.why;
        EXPECT_EQ(values.back(), 3 * c.last) << c.why;
        (void)dlg.view()->grab(); // and the paint takes it
    }
}

TEST_F(DlgGlobalTest, BadOutputsAndCountsAreLoggedAndIgnored)
{
    LogRecorder log;
    // Valid outputs are 0 to 31, so 32 is the first index past the end. Each of the four rejected
    // calls must leave exactly one log line.
    dlg.setOutputDb(-1, 3.0);
    dlg.setPeq(32, 0, {1.0});
    dlg.setHpf(100, {1.0});
    dlg.setLpf(-5, {1.0});
    EXPECT_EQ(log.lines.size(), 4);

    log.lines.clear();
    // Asking for 40 leaves 32 outputs and asking for -3 leaves none, with ALL still in the list.
    // Each request logs one line.
    dlg.setOutputCount(40);
    EXPECT_EQ(dlg.visibleOutputCount(), 32);
    dlg.setOutputCount(-3);
    EXPECT_EQ(entries(dlg), (QStringList{"ALL"}));
    EXPECT_TRUE(shown(dlg).empty());
    EXPECT_EQ(log.lines.size(), 2);
}

// What the view itself paints, without the background of the widgets behind it.
QImage ownPicture(q_curve_share_view& view)
{
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined contents. Without this fill, pixels the view does not paint would
    // differ at random between two pictures.
    image.fill(Qt::transparent);
    // DrawChildren without DrawWindowBackground keeps the widget background out of the image.
    view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// The picture a fresh view paints in one go from the same curves (same objects, so the same order).
QImage freshPicture(const dlgGlobal& dlg)
{
    const q_curve_share_view* kept = dlg.view();
    q_curve_share_view fresh;
    // The view settings that shape the picture have to be copied here. One left out would make the
    // fresh picture differ although the kept one is right.
    fresh.m_minDb = kept->m_minDb;
    fresh.m_maxDb = kept->m_maxDb;
    fresh.m_dbStep = kept->m_dbStep;
    fresh.m_kinds = kept->m_kinds;
    fresh.m_background = kept->m_background;
    for (const auto& c : kept->m_curves)
        fresh.addCurve(c);
    fresh.resize(kept->size());
    return ownPicture(fresh);
}

TEST_F(DlgGlobalTest, TheKeptPictureFollowsEveryChangeOfWhatItShows)
{
    dlg.resize(760, 420);
    for (int out = 0; out < 32; ++out) {
        std::vector<double> g(grid());
        // The output index shifts the phase, so the curves differ from each other: at the first
        // point output 0 has 0 dB and output 1 about 3.4 dB. A mixed-up or missing curve then
        // shows in the pixels.
        for (size_t i = 0; i < g.size(); ++i)
            g[i] = 4.0 * std::sin(0.002 * static_cast<double>(i) + out);
        dlg.setHpf(out, std::move(g));
        dlg.setPeq(out, 1, std::vector<double>(grid(), 2.0));
    }
    struct Step {
        const char* why;
        std::function<void()> change;
    };
    // The steps build on each other and their order matters: "OUT 2" is pressed while six outputs
    // are listed, and the second overlay click undoes the first. Some steps write straight into a
    // curve or the view without calling a setter, and the picture must follow those too.
    const std::vector<Step> steps = {
        {"first paint", [] {}},
        {"unchanged: the kept picture", [] {}},
        {"a level", [this] { dlg.setOutputDb(3, 9.0); }},
        {"a band array", [this] { dlg.setPeq(5, 1, std::vector<double>(grid(), -12.0)); }},
        {"the overlay on", [this] { dlg.overlayButton()->click(); }},
        {"a low-pass written into the shared curve", [this] { dlg.curve(7)->lpfGains.assign(grid(), -20.0); }},
        {"a colour", [this] { dlg.curve(8)->color = QColor(255, 255, 255); }},
        {"fewer outputs", [this] { dlg.setOutputCount(6); }},
        {"one output", [this] { pressEntry(dlg, "OUT 2"); }},
        {"all again", [this] { pressEntry(dlg, "ALL"); }},
        {"a range", [this] { dlg.view()->m_maxDb = 20; }},
        {"a size", [this] { dlg.resize(640, 380); }},
        {"the overlay off", [this] { dlg.overlayButton()->click(); }},
    };
    for (const Step& step : steps) {
        step.change();
        // Lets pending resize, layout and paint events run, so that both pictures are taken at the
        // final size.
        QApplication::processEvents();
        const QImage kept = ownPicture(*dlg.view());
        // The images must be equal pixel for pixel. The check is not fatal, so the later steps
        // still run and name their own failures.
        EXPECT_TRUE(kept == freshPicture(dlg)) << step.why;
    }
}

} // namespace
