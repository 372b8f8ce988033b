// PEQ and filter view and its band rows: the built state, the eight edit paths each emitting once,
// the chip switch, and refused input (unbuilt views, missing bands, bad ranges, per-channel codes).
#include "orvikview/controls/ColorPalette.h"
#include "orvikview/controls/base_curve.h"
#include "orvikview/controls/q_curve_share_view.h"
#include "orvikview/views/viewPeqHlpf.h"
#include "orvikview/views/viewPeqItem.h"
#include "tests/orvikview/GuiTestApp.h"
#include "tests/orvikview/views/ViewEvents.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace {

// A missing child is reported by name and null is returned. ASSERT_NE cannot be used here, as it
// needs a function that returns void.
template <class T>
T* child(QWidget& w, const char* name)
{
    T* c = w.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(c, nullptr) << name;
    return c;
}

// Fields not set here keep the defaults of vwData::peq.
vwData::peq band(uint8_t type, float freq, float gain, float q)
{
    vwData::peq eq;
    eq.type = type;
    eq.freq = freq;
    eq.gain = gain;
    eq.q = q;
    return eq;
}

QString chipSheet(viewPeqItem& r)
{
    return child<QPushButton>(r, "pushButton_color_map")->styleSheet();
}

// Takes everything after the third comma, so "background-color: rgba(10,20,30,120)" leaves "120)"
// and gives 120. Text that is not a number gives 0, the same as a fully clear chip.
int chipAlpha(viewPeqItem& r)
{
    const QString s = chipSheet(r);
    return s.section(QLatin1Char(','), 3).remove(QLatin1Char(')')).trimmed().toInt();
}

// QIcon has no equality operator, so icons are compared as pixels drawn at one size. A null icon
// gives a null image, and two null images compare equal.
QImage iconImage(const QIcon& icon)
{
    return icon.isNull() ? QImage() : icon.pixmap(18, 18).toImage();
}

// A built, shown and painted view of two channels showing channel 0, its change signals recorded.
struct Shown {
    // Bands, range and types are set before buildCurves. The hook runs after it, when there are
    // curves to change, and before setIndex loads channel 0 into the rows and the curve view, so
    // the widgets first appear with the case's values.
    explicit Shown(int bands, std::function<void(viewPeqHlpf&)> before = {})
    {
        v.resize(1100, 520);
        v.setBandCount(bands);
        v.setGainRange(-24, 18, 6);
        v.setPeqTypes({0, 1, 2, 3, 4, 5});
        v.setHlpfTypes({0, 1, 2, 4, 6, 8, 9, 10, 12, 14, 17, 18});
        v.buildCurves(2);
        // An empty std::function tests false; calling it would throw.
        if (before)
            before(v);
        v.setIndex(0);
        v.show();
        // Nested layouts settle over a few rounds of posted events; then the list's scroll range is known.
        for (int i = 0; i < 4; ++i)
            QApplication::processEvents();
        (void)v.grab();
        (void)v.grab();
        // The spies are made last, so signals from the set-up or the hook are not counted as part
        // of an edit. Pointers allow this late start, since a spy connects when it is constructed.
        peq = std::make_unique<QSignalSpy>(&v, &viewPeqHlpf::onsigPeqChanged);
        hpf = std::make_unique<QSignalSpy>(&v, &viewPeqHlpf::onsigHpfChanged);
        lpf = std::make_unique<QSignalSpy>(&v, &viewPeqHlpf::onsigLpfChanged);
    }
    q_curve_share_view& view() { return *v.curveView(); }
    // Turns a frequency and a level into the point where a handle is drawn. It depends on the
    // view's current size, so it is right only once the layout has settled.
    QPointF handleOf(double freq, double db) { return {view().xOfFreq(freq), view().yOfDb(db)}; }

    // Declared first so that the application exists before the view is constructed.
    QApplication& app = guiTestApp();
    viewPeqHlpf v;
    std::unique_ptr<QSignalSpy> peq, hpf, lpf;
};

// One edit and all it should cause. The length of each flag list is also the expected number of
// emissions, so an empty list means that signal must stay silent.
struct PathCase {
    const char* why;
    int bands;
    std::function<void(viewPeqHlpf&)> before; // after buildCurves, before setIndex
    std::function<void(Shown&)> act;
    std::vector<bool> peqFlags, hpfFlags, lpfFlags; // pressed flag of each emission
    std::function<void(Shown&)> expect;
};

} // namespace

TEST(viewPeqHlpf, BuiltStateIsSilentAndSpreadOnTheLogAxis)
{
    QApplication& app = guiTestApp();
    (void)app;
    viewPeqHlpf v;
    // Connected before the first call, so the later zero count covers building, loading and
    // painting.
    QSignalSpy peq(&v, &viewPeqHlpf::onsigPeqChanged), hpf(&v, &viewPeqHlpf::onsigHpfChanged),
        lpf(&v, &viewPeqHlpf::onsigLpfChanged);
    EXPECT_EQ(child<QComboBox>(v, "comboBox_high")->count(), 21);
    EXPECT_EQ(child<QComboBox>(v, "comboBox_low")->currentText(), QStringLiteral("Off"));
    // All rows exist from construction and are numbered from 1, while row() counts from 0. The
    // band count only decides which of them are shown.
    for (int i = 0; i < viewPeqHlpf::g_rowCount; ++i)
        EXPECT_EQ(v.row(i)->id(), i + 1);

    v.setBandCount(4);
    v.buildCurves(2);
    EXPECT_TRUE(v.curveView()->m_curves.empty()) << "nothing enters the curve view before setIndex";
    v.setIndex(0);
    v.show();
    (void)v.grab();
    // Four bands divide 20 Hz to 20 kHz into equal steps on a log axis: 20 * 1000^(i/3) gives 20,
    // 200, 2000 and 20000.
    const float freqs[] = {20.0f, 200.0f, 2000.0f, 20000.0f};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(v.row(i)->isVisible());
        const vwData::peq eq = v.peq(0, i);
        EXPECT_EQ(eq.type, 1);
        // The tolerance grows with the frequency: 0.00002 Hz at 20 Hz and 0.02 Hz at 20 kHz.
        EXPECT_NEAR(eq.freq, freqs[i], freqs[i] * 1e-6);
        EXPECT_FLOAT_EQ(eq.gain, 0.0f);
        EXPECT_FLOAT_EQ(eq.q, 0.7f);
        EXPECT_EQ(v.row(i)->data().type, 1);
        EXPECT_DOUBLE_EQ(child<QDoubleSpinBox>(*v.row(i), "doubleSpinBox_Q")->value(), 0.70);
    }
    // Index 4 is the fifth row, the first beyond the band count.
    EXPECT_FALSE(v.row(4)->isVisible());
    // Code 10 is the entry the list shows as Bessel 12dB/oct. The cutoffs start at the two ends of
    // the axis.
    EXPECT_EQ(v.hpf(0).type, 10);
    EXPECT_FLOAT_EQ(v.hpf(0).freq, 20.0f);
    EXPECT_EQ(v.lpf(0).type, 10);
    EXPECT_FLOAT_EQ(v.lpf(0).freq, 20000.0f);
    EXPECT_EQ(child<QComboBox>(v, "comboBox_high")->currentText(), QStringLiteral("Bessel 12dB/oct"));
    EXPECT_DOUBLE_EQ(child<QDoubleSpinBox>(v, "doubleSpinBox_low")->value(), 20000.0);
    // Four bands and the two filters of the channel in view; the second channel's curves stay out.
    EXPECT_EQ(v.curveView()->m_curves.size(), 6u);
    for (const char* hidden :
         {"pushButton_bypass", "pushButton_chabypass", "pushButton_copytopeq", "pushButton_copytohlpf"})
        EXPECT_FALSE(child<QPushButton>(v, hidden)->isVisible()) << hidden;
    // Sizes are never negative, so a sum of zero means that none of the three signals fired.
    EXPECT_EQ(peq.size() + hpf.size() + lpf.size(), 0);

    // With one band there is no second end to spread towards: dividing the range by bands minus
    // one would divide by zero. The single band sits at the low end.
    v.setBandCount(1);
    v.buildCurves(1);
    EXPECT_FLOAT_EQ(v.peq(0, 0).freq, 20.0f);
}

// A table of user actions, each run on its own newly built view. Typing, list and menu choices
// report once with the flag false; a drag reports true for each move and false on release; Reset
// reports once per band.
TEST(viewPeqHlpf, EachEditPathEmitsOnce)
{
    const std::vector<PathCase> cases = {
        {"typed +6 dB on band 3 reports the row's record; chips highlight band 3, an Off band is clear",
         4,
         [](viewPeqHlpf& v) { v.setPeq(0, 3, band(0, 20000, 0, 0.7f)); },
         [](Shown& s) { typeInto(*child<QDoubleSpinBox>(*s.v.row(2), "doubleSpinBox_db"), "6"); },
         {false},
         {},
         {},
         [](Shown& s) {
             // The signal carries the channel, the band counted from 0 and the whole record, so
             // band 3 arrives as 2.
             const auto args = s.peq->first();
             EXPECT_EQ(args.at(0).toInt(), 0);
             EXPECT_EQ(args.at(1).toInt(), 2);
             EXPECT_FLOAT_EQ(args.at(2).value<vwData::peq>().gain, 6.0f);
             EXPECT_FLOAT_EQ(s.v.peq(0, 2).gain, 6.0f);
             // The chip's alpha shows the state: 255 for the band just edited, 120 for another
             // active band, and 0 with no colour for a band that is Off.
             EXPECT_EQ(chipAlpha(*s.v.row(2)), 255);
             EXPECT_EQ(chipAlpha(*s.v.row(0)), 120);
             EXPECT_EQ(chipSheet(*s.v.row(3)), QStringLiteral("background-color: rgba(0,0,0,0)"));
         }},
        {"a band-2 drag reports each move held, then the release",
         4,
         {},
         [](Shown& s) {
             // Band 2 has not been touched, so its handle is where the default spread puts it, at
             // 200 Hz and 0 dB. The press itself reports nothing: two moves and a release make
             // three emissions.
             const QPointF at = s.handleOf(200, 0);
             pressAt(s.view(), at);
             moveTo(s.view(), at + QPointF(10, -10));
             moveTo(s.view(), at + QPointF(20, -20));
             releaseAt(s.view(), at + QPointF(20, -20));
         },
         {true, true, false},
         {},
         {},
         [](Shown& s) {
             for (const auto& args : *s.peq)
                 EXPECT_EQ(args.at(1).toInt(), 1);
             const vwData::peq r = s.peq->last().at(2).value<vwData::peq>();
             EXPECT_GT(r.gain, 0.5f);
             // The drag passes through the row, which keeps tenths: a pointer at 3.14 dB reports
             // 3.1. The rounding is done in double and cast last, so that the exact comparison
             // holds.
             EXPECT_EQ(r.gain, static_cast<float>(std::round(r.gain * 10) / 10)) << "the row's rounded value";
             EXPECT_FLOAT_EQ(static_cast<float>(child<QDoubleSpinBox>(*s.v.row(1), "doubleSpinBox_db")->value()),
                             r.gain);
         }},
        {"dragging the last of 16 bands scrolls the list to its end",
         16,
         [](viewPeqHlpf& v) { v.setPeq(0, 15, band(1, 8000, 6, 1)); },
         [](Shown& s) {
             // The hook moved band 16 to 8 kHz and 6 dB, clear of the low-pass handle at 20 kHz.
             const QPointF at = s.handleOf(8000, 6);
             pressAt(s.view(), at);
             moveTo(s.view(), at + QPointF(-5, 0));
             releaseAt(s.view(), at + QPointF(-5, 0));
         },
         {true, false},
         {},
         {},
         [](Shown& s) {
             QScrollBar* bar = child<QScrollArea>(s.v, "scrollArea")->verticalScrollBar();
             // Checked first, because a list with no room to scroll has value and maximum both 0
             // and would pass the next check.
             EXPECT_GT(bar->maximum(), 0);
             EXPECT_EQ(bar->value(), bar->maximum());
         }},
        {"a high-pass drag reports the curve's own cutoff while the box rounds it",
         4,
         [](viewPeqHlpf& v) { v.setPeq(0, 0, band(1, 1000, 3, 1)); },
         [](Shown& s) {
             // Band 1 starts at 20 Hz and 0 dB, the same spot as the high-pass handle. The hook
             // moves it to 1 kHz so that the press takes the filter.
             const QPointF at = s.handleOf(20, 0);
             pressAt(s.view(), at);
             moveTo(s.view(), QPointF(s.view().xOfFreq(123.456), at.y()));
             releaseAt(s.view(), QPointF(s.view().xOfFreq(123.456), at.y()));
         },
         {},
         {true, false},
         {},
         [](Shown& s) {
             const auto pair = s.hpf->last().at(1).value<vwData::hlpf_pair>();
             const double cutoff = s.v.m_hlpf.m_items[0].hpf->freq;
             // The tolerance allows for the step from pointer position back to frequency. The
             // exact check is the next one, against the curve's own cutoff.
             EXPECT_NEAR(pair.freq, 123.456, 2.0);
             EXPECT_FLOAT_EQ(pair.freq, static_cast<float>(cutoff));
             const double shown = child<QDoubleSpinBox>(s.v, "doubleSpinBox_high")->value();
             // The box keeps two decimals, so a cutoff of 123.4567 is shown as 123.46 while the
             // signal carries the unrounded value.
             EXPECT_DOUBLE_EQ(shown, std::round(pair.freq * 100.0) / 100.0);
             EXPECT_EQ(pair.type, 10);
         }},
        {"choosing Linkwitz-Riley 24 in the high-pass list gives code 18",
         4,
         {},
         [](Shown& s) {
             QComboBox* list = child<QComboBox>(s.v, "comboBox_high");
             // findText returns -1 for a missing entry, which would clear the selection and not
             // give code 18.
             list->setCurrentIndex(list->findText(QStringLiteral("Linkwitz-Riley 24dB/oct")));
         },
         {},
         {false},
         {},
         [](Shown& s) {
             const auto pair = s.hpf->first().at(1).value<vwData::hlpf_pair>();
             EXPECT_EQ(pair.type, 18);
             EXPECT_FLOAT_EQ(pair.freq, 20.0f);
             EXPECT_EQ(s.v.hpf(0).type, 18);
         }},
        {"a typed low-pass cutoff keeps the type and reports the value",
         4,
         {},
         [](Shown& s) { typeInto(*child<QDoubleSpinBox>(s.v, "doubleSpinBox_low"), "8000"); },
         {},
         {},
         {false},
         [](Shown& s) {
             const auto pair = s.lpf->first().at(1).value<vwData::hlpf_pair>();
             EXPECT_EQ(pair.type, 10);
             EXPECT_FLOAT_EQ(pair.freq, 8000.0f);
         }},
        {"Notch from the curve menu gives type 4, gain 0 and a disabled gain box",
         4,
         [](viewPeqHlpf& v) { v.setPeq(0, 1, band(1, 200, 3, 1)); },
         [](Shown& s) {
             // Set up before the mouse events, because the menu opens in answer to them.
             whenPopupShown([](QWidget* popup) {
                 auto* menu = qobject_cast<QMenu*>(popup);
                 // An ASSERT inside a lambda leaves only the lambda; the loop at the end of the
                 // test checks for such a failure.
                 ASSERT_NE(menu, nullptr);
                 for (QAction* a : menu->actions())
                     if (a->text() == QLatin1String("Notch"))
                         a->trigger();
                 // trigger() runs the action but does not dismiss the menu, so it is closed by
                 // hand, also when no entry matched.
                 menu->close();
             });
             const QPointF at = s.handleOf(200, 3);
             pressAt(s.view(), at, Qt::RightButton);
             releaseAt(s.view(), at, Qt::RightButton);
         },
         {false},
         {},
         {},
         [](Shown& s) {
             // The band had 3 dB before. Choosing Notch here clears the gain and locks its box,
             // whereas the same choice in the row's own list keeps both.
             const vwData::peq r = s.peq->first().at(2).value<vwData::peq>();
             EXPECT_EQ(r.type, 4);
             EXPECT_FLOAT_EQ(r.gain, 0.0f);
             EXPECT_FALSE(child<QDoubleSpinBox>(*s.v.row(1), "doubleSpinBox_db")->isEnabled());
             EXPECT_EQ(s.v.peq(0, 1).type, 4);
         }},
        {"a high-pass type from the curve menu gives its code and moves the list silently",
         4,
         [](viewPeqHlpf& v) { v.setPeq(0, 0, band(1, 1000, 3, 1)); },
         [](Shown& s) {
             whenPopupShown([](QWidget* popup) {
                 // The menu and the list word the same filter differently, "-24dB Linkwitz Riley"
                 // and "Linkwitz-Riley 24dB/oct". Both must end in code 18, so the two texts
                 // cannot be matched with each other directly.
                 auto* menu = qobject_cast<QMenu*>(popup);
                 ASSERT_NE(menu, nullptr);
                 for (QAction* a : menu->actions())
                     if (a->text() == QLatin1String("-24dB Linkwitz Riley"))
                         a->trigger();
                 menu->close();
             });
             const QPointF at = s.handleOf(20, 0);
             pressAt(s.view(), at, Qt::RightButton);
             releaseAt(s.view(), at, Qt::RightButton);
         },
         {},
         {false},
         {},
         [](Shown& s) {
             const auto pair = s.hpf->first().at(1).value<vwData::hlpf_pair>();
             EXPECT_EQ(pair.type, 18);
             EXPECT_FLOAT_EQ(pair.freq, 20.0f);
             // The list follows the menu choice. The single expected emission shows that moving it
             // does not send a second one.
             EXPECT_EQ(child<QComboBox>(s.v, "comboBox_high")->currentText(),
                       QStringLiteral("Linkwitz-Riley 24dB/oct"));
             EXPECT_EQ(s.v.hpf(0).type, 18);
         }},
        {"Reset with six bands reports each band as Peaking at 0 dB, frequencies kept",
         6,
         [](viewPeqHlpf& v) {
             // Two bands start away from the defaults, one of another type and one Off, to show
             // that Reset changes type and gain but keeps frequency and Q.
             v.setPeq(0, 2, band(2, 555, 4, 0.7f));
             v.setPeq(0, 4, band(0, 3000, -5, 2));
         },
         [](Shown& s) { child<QPushButton>(s.v, "pushButton_zero")->click(); },
         {false, false, false, false, false, false},
         {},
         {},
         [](Shown& s) {
             for (int i = 0; i < 6; ++i) {
                 // Emission i must belong to band i, so the order of the reports is checked as
                 // well as their number.
                 const auto args = s.peq->at(i);
                 EXPECT_EQ(args.at(1).toInt(), i);
                 const vwData::peq r = args.at(2).value<vwData::peq>();
                 EXPECT_EQ(r.type, 1);
                 EXPECT_FLOAT_EQ(r.gain, 0.0f);
                 EXPECT_EQ(s.v.row(i)->data().type, 1);
             }
             EXPECT_FLOAT_EQ(s.v.peq(0, 2).freq, 555.0f);
             EXPECT_FLOAT_EQ(s.v.peq(0, 4).q, 2.0f);
         }},
        {"loading the other channel emits nothing", 4, {}, [](Shown& s) { s.v.setIndex(1); }, {}, {}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        Shown s(c.bands, c.before);
        c.act(s);
        EXPECT_EQ(pressedFlags(*s.peq), c.peqFlags);
        EXPECT_EQ(pressedFlags(*s.hpf), c.hpfFlags);
        EXPECT_EQ(pressedFlags(*s.lpf), c.lpfFlags);
        // The expectations read the recorded signals and the widgets, so they are skipped once an
        // ASSERT has failed in this test, inside a lambda too.
        if (c.expect && !HasFatalFailure())
            c.expect(s);
    }
}

TEST(viewPeqHlpf, DraggingABandScrollsTheListInProportionToItsNumber)
{
    // constexpr, so the lambdas below can use it without capturing it.
    constexpr int kBands = 16;
    // Every band 6 dB up, so no band handle sits on the filters' handles at 20 Hz and 20 kHz.
    Shown s(kBands, [](viewPeqHlpf& v) {
        // The same log spread as the default one: band index 0 is at 20 Hz, 5 at 200 Hz, 10 at 2
        // kHz and 15 at 20 kHz. The 1.0 keeps the division from being done in integers.
        for (int b = 0; b < kBands; ++b)
            v.setPeq(0, b, band(1, static_cast<float>(20.0 * std::pow(1000.0, b / (kBands - 1.0))), 6, 1));
    });
    QScrollBar* bar = child<QScrollArea>(s.v, "scrollArea")->verticalScrollBar();
    const int m = bar->maximum();
    // With a range above 16 each band adds more than one step, so neighbouring bands differ even
    // after the cut to whole numbers.
    ASSERT_GT(m, kBands) << "the list must scroll for the cases to tell bands apart";
    struct Case {
        int n; // band number, 1-based
        int value;
        const char* why;
    };
    // With a maximum of 100, band 2 gives 200 / 16 = 12 and band 11 gives 1100 / 16 = 68, not 69.
    // Band 1 is a case of its own: it goes to 0, where the formula would give 6.
    const Case cases[] = {
        {1, 0, "the first band: the top"},
        {2, m * 2 / kBands, "m n / N"},
        {5, m * 5 / kBands, "a middle band"},
        {8, m * 8 / kBands, "half way"},
        {11, m * 11 / kBands, "a middle band, cut toward zero"},
        {15, m * 15 / kBands, "the one before the last"},
        {16, m, "the last band: the end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // The bar starts away from the expected value, so a drag that does not scroll fails the
        // first case as well.
        bar->setValue(c.value == 0 ? m : 0);
        // The handle's place is read back from the view, not worked out again from the formula
        // above.
        const vwData::peq eq = s.v.peq(0, c.n - 1);
        const QPointF at = s.handleOf(eq.freq, eq.gain);
        pressAt(s.view(), at);
        moveTo(s.view(), at + QPointF(-2, 0));
        releaseAt(s.view(), at + QPointF(-2, 0));
        ASSERT_FALSE(s.peq->isEmpty());
        // A press near several handles may take another one; then the scroll value would be right
        // or wrong for the wrong band.
        EXPECT_EQ(s.peq->last().at(1).toInt(), c.n - 1) << "the drag took another handle";
        EXPECT_EQ(bar->value(), c.value) << "band " << c.n;
    }
}

TEST(viewPeqHlpf, ReportedResponsesFollowEachRepaintOnlyWhenConnected)
{
    Shown s(4);
    std::vector<int> bands;
    int high = 0, low = 0;
    // Connected after the set-up has painted, so only the grab below is counted.
    QObject::connect(&s.v, &viewPeqHlpf::onsigPeqGainChanged, [&](int, int eqid, const std::vector<double>& g) {
        bands.push_back(eqid);
        EXPECT_EQ(g.size(), s.view().m_freqs.size());
    });
    QObject::connect(&s.v, &viewPeqHlpf::onsigHpfGainChanged, [&](int, const std::vector<double>&) { ++high; });
    QObject::connect(&s.v, &viewPeqHlpf::onsigLpfGainChanged, [&](int, const std::vector<double>&) { ++low; });
    (void)s.view().grab();
    // Sorted because the order in which bands report is not part of the check. The full list still
    // shows a band that is missing or reported twice.
    std::sort(bands.begin(), bands.end());
    EXPECT_EQ(bands, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(high, 1);
    EXPECT_EQ(low, 1);
    // The responses can also be asked for directly, with the same one value per axis frequency.
    EXPECT_EQ(s.v.peqGains(0, 1).size(), s.view().m_freqs.size());
}

// A channel's filter code must come from what was stored for it, not from the shape of the curve
// or the entry selected in the shared list.
TEST(viewPeqHlpf, FilterCodesAreKeptPerChannel)
{
    // Bessel 6 dB draws flat like Off; the list of channel 1 lacks Butterworth 24.
    Shown s(4, [](viewPeqHlpf& v) {
        // Set after the curves are built and before channel 0 is loaded. The list now has four
        // codes, and code 4, stored for channel 1 below, is not among them.
        v.setHlpfTypes({0, 9, 10, 18});
        vwData::hlpf_pair bessel6{9, 100.0f};
        v.setHpf(0, bessel6);
        vwData::hlpf_pair bw24{4, 300.0f};
        v.setHpf(1, bw24);
    });
    QComboBox* list = child<QComboBox>(s.v, "comboBox_high");
    QDoubleSpinBox* box = child<QDoubleSpinBox>(s.v, "doubleSpinBox_high");
    EXPECT_EQ(s.v.hpf(0).type, 9);
    EXPECT_EQ(list->currentText(), QStringLiteral("Bessel 6dB/oct"));
    typeInto(*box, "150");
    ASSERT_EQ(s.hpf->size(), 1);
    EXPECT_EQ(s.hpf->last().at(1).value<vwData::hlpf_pair>().type, 9) << "a cutoff edit keeps Bessel 6 dB";

    s.v.setIndex(1);
    // No entry stands for code 4, so the selection is cleared; leaving channel 0's entry would
    // show the wrong type.
    EXPECT_EQ(list->currentIndex(), -1) << "no stale selection of channel 0";
    // The edit happens with nothing selected, and type 4 must still be reported. Taking the type
    // from the list would lose it.
    typeInto(*box, "333");
    ASSERT_EQ(s.hpf->size(), 2);
    EXPECT_EQ(s.hpf->last().at(0).toInt(), 1);
    EXPECT_EQ(s.hpf->last().at(1).value<vwData::hlpf_pair>().type, 4);
    EXPECT_EQ(s.v.hpf(1).type, 4);
    // The edit on channel 1 leaves the code of channel 0 as it was.
    EXPECT_EQ(s.v.hpf(0).type, 9);
}

TEST(viewPeqHlpf, RefusedInputLogsOneLineAndChangesNothing)
{
    QApplication& app = guiTestApp();
    (void)app;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct FaultCase {
        const char* why;
        std::function<void(viewPeqHlpf&)> act;
        std::function<void(viewPeqHlpf&)> expect;
    };
    // Each call must log exactly one line. The band count is cut to 32, while a bad gain range is
    // dropped whole and the defaults stay: step 2, minimum -16, maximum 12. NaN needs its own case
    // because every ordered comparison with it is false, so a plain test for minimum above maximum
    // would let it through.
    const std::vector<FaultCase> cases = {
        {"setIndex on an unbuilt view", [](viewPeqHlpf& v) { v.setIndex(0); },
         [](viewPeqHlpf& v) { EXPECT_TRUE(v.curveView()->m_curves.empty()); }},
        {"peq of an unbuilt view", [](viewPeqHlpf& v) { EXPECT_TRUE(v.peq(0, 0) == vwData::peq()); }, {}},
        {"hpf of an unbuilt view", [](viewPeqHlpf& v) { EXPECT_TRUE(v.hpf(-1) == vwData::hlpf_pair()); }, {}},
        {"gains of an unbuilt view", [](viewPeqHlpf& v) { EXPECT_TRUE(v.lpfGains(0).empty()); }, {}},
        {"band count 40", [](viewPeqHlpf& v) { v.setBandCount(40); },
         [](viewPeqHlpf& v) { EXPECT_EQ(v.bandCount(), 32); }},
        {"gain step 0", [](viewPeqHlpf& v) { v.setGainRange(-24, 18, 0); },
         [](viewPeqHlpf& v) { EXPECT_EQ(v.curveView()->m_dbStep, 2); }},
        {"min above max", [](viewPeqHlpf& v) { v.setGainRange(18, -24, 6); },
         [](viewPeqHlpf& v) { EXPECT_EQ(v.curveView()->m_minDb, -16); }},
        {"a NaN bound", [=](viewPeqHlpf& v) { v.setGainRange(nan, 18, 6); },
         [](viewPeqHlpf& v) { EXPECT_EQ(v.curveView()->m_maxDb, 12); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        viewPeqHlpf v;
        // Created after the view, so lines logged during construction are not counted.
        LogRecorder log;
        c.act(v);
        EXPECT_EQ(log.lines.size(), 1) << log.lines.join(QLatin1Char('\n')).toStdString();
        if (c.expect)
            c.expect(v);
    }

    // A band count raised after the build: the new rows have no curves behind them.
    Shown s(4);
    // buildCurves is not called again, so rows 5 and 6 are on show while the channel still holds
    // four curves.
    s.v.setBandCount(6);
    LogRecorder log;
    EXPECT_TRUE(s.v.peq(0, 5) == vwData::peq());
    EXPECT_TRUE(s.v.peqGains(0, 5).empty());
    // The row accepts the typed value, but with no curve to apply it to the view logs and sends
    // nothing. With the two reads above that makes three lines.
    typeInto(*child<QDoubleSpinBox>(*s.v.row(5), "doubleSpinBox_db"), "3");
    EXPECT_EQ(s.peq->size(), 0);
    EXPECT_EQ(log.lines.size(), 3) << log.lines.join(QLatin1Char('\n')).toStdString();

    // An empty and a foreign holder: skipped when loading, refused by the accessors.
    s.v.m_items[0][0].curve.reset();
    // A filter curve in a band's place: the pointer is not null, so only a check of the curve's
    // type can refuse it.
    s.v.m_items[0][1].curve = std::make_shared<hlpf_curve>();
    s.v.m_hlpf.m_items[0].lpf.reset();
    log.lines.clear();
    s.v.setIndex(0);
    // Six curves less the two spoiled bands and the removed low-pass.
    EXPECT_EQ(s.v.curveView()->m_curves.size(), 3u) << "bands 3, 4 and the high-pass";
    // Cleared again so that the next count covers only the three reads, one line each, and not
    // what loading logged.
    log.lines.clear();
    EXPECT_TRUE(s.v.peq(0, 0) == vwData::peq());
    EXPECT_TRUE(s.v.peq(0, 1) == vwData::peq());
    EXPECT_TRUE(s.v.lpf(0) == vwData::hlpf_pair());
    EXPECT_EQ(log.lines.size(), 3) << log.lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(s.peq->size() + s.hpf->size() + s.lpf->size(), 0);
}

// One row on its own, without a view. The steps run in order on the same row, and each starts from
// the state the one before left.
TEST(viewPeqItem, ListChipAndHover)
{
    QApplication& app = guiTestApp();
    (void)app;
    viewPeqItem r;
    r.show();
    QSignalSpy spy(&r, &viewPeqItem::onsigDataChanged);
    QComboBox* list = child<QComboBox>(r, "comboBox_filter");
    QDoubleSpinBox* q = child<QDoubleSpinBox>(r, "doubleSpinBox_Q");
    QDoubleSpinBox* db = child<QDoubleSpinBox>(r, "doubleSpinBox_db");
    QPushButton* chip = child<QPushButton>(r, "pushButton_color_map");
    EXPECT_EQ(child<QLabel>(r, "label_id")->text(), QStringLiteral("Idx"));
    EXPECT_EQ(list->currentText(), QStringLiteral("Off"));
    // A fresh row shows Q 0.71, while the view's built bands show 0.70.
    EXPECT_DOUBLE_EQ(q->value(), 0.71);

    struct Step {
        const char* why;
        std::function<void()> act;
        int emitted; // signals from this step
        int type;    // the row's type afterwards
        std::function<void()> expect;
    };
    const QImage gray = iconImage(QIcon(QStringLiteral(":/resource/menuicon/bypass-gray.png")));
    const QImage light = iconImage(QIcon(QStringLiteral(":/resource/menuicon/bypass-light.png")));
    // Without this, two icons that failed to load would compare equal and the hover steps would
    // prove nothing.
    ASSERT_FALSE(gray.isNull());
    // Sent straight to the chip, so hovering is tested without moving a real pointer.
    auto send = [&](QEvent::Type t) {
        QEvent e(t);
        QApplication::sendEvent(chip, &e);
    };
    const std::vector<Step> steps = {
        {"HiShelf sets Q 0.70 and disables it", [&] { list->setCurrentText(QStringLiteral("HiShelf")); }, 1, 2,
         [&] {
             // The value is set as well as locked, and the record sent already carries it.
             EXPECT_FLOAT_EQ(spy.last().at(0).value<vwData::peq>().q, 0.7f);
             EXPECT_FALSE(q->isEnabled());
         }},
        {"Peaking re-enables Q", [&] { list->setCurrentText(QStringLiteral("Peaking")); }, 1, 1,
         [&] { EXPECT_TRUE(q->isEnabled()); }},
        {"the chip switches the band off", [&] { pressAt(*chip, QPointF(5, 5)); }, 1, 0,
         [&] {
             EXPECT_EQ(iconImage(chip->icon()), gray);
             // The row remembers Peaking while it is Off; the second press of the chip goes back
             // to that type.
             EXPECT_EQ(r.lastType(), 1);
             EXPECT_FALSE(db->isEnabled());
         }},
        {"hover swaps the grey icon for the light one", [&] { send(QEvent::Enter); }, 0, 0,
         [&] { EXPECT_EQ(iconImage(chip->icon()), light); }},
        {"and back on leaving", [&] { send(QEvent::Leave); }, 0, 0, [&] { EXPECT_EQ(iconImage(chip->icon()), gray); }},
        {"the chip switches it back on", [&] { pressAt(*chip, QPointF(5, 5)); }, 1, 1,
         [&] { EXPECT_TRUE(chip->icon().isNull()); }},
        {"setType(4) shows Notch silently with the gain at 0",
         [&] {
             // The gain is 5 first, so that the 0 afterwards is seen to come from setType(4).
             r.setGain(5);
             r.setType(4);
         },
         0, 4,
         [&] {
             EXPECT_EQ(list->currentText(), QStringLiteral("Notch"));
             EXPECT_DOUBLE_EQ(db->value(), 0.0);
             EXPECT_FALSE(db->isEnabled());
         }},
        {"Notch chosen in the list keeps the gain box",
         [&] {
             // Neither setter emits, so the one signal expected comes from the list. The gain of 5
             // stays, and the last step relies on it when the new maximum of 3 cuts it.
             r.setType(1);
             r.setGain(5);
             list->setCurrentText(QStringLiteral("Notch"));
         },
         1, 4,
         [&] {
             EXPECT_TRUE(db->isEnabled());
             EXPECT_DOUBLE_EQ(db->value(), 5.0);
         }},
        {"the wheel over the list changes nothing", [&] { wheelOver(*list, -120); }, 0, 4, {}},
        {"a narrower gain range clamps silently", [&] { r.setGainRange(-24, 3); }, 0, 4,
         [&] { EXPECT_DOUBLE_EQ(db->value(), 3.0); }},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.why);
        // The spy runs through all steps, so each step is judged by the difference.
        const int before = spy.size();
        s.act();
        EXPECT_EQ(spy.size() - before, s.emitted);
        EXPECT_EQ(r.type(), s.type);
        // last() needs at least one emission, and after a silent step it would return the record
        // of an earlier one.
        if (s.emitted > 0) {
            EXPECT_EQ(spy.last().at(0).value<vwData::peq>().type, s.type);
        }
        if (s.expect)
            s.expect();
    }
}
