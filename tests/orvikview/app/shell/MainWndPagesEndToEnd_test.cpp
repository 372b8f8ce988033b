// End to end on loopback: the real main window starts the real sevra, a search finds one fake unit
// of each model, each with a band and a gain of its own; each device page shows them, a band's
// gain typed on the page reaches the unit, a preset recall from the page's menu rebuilds the page
// while its progress still runs, and closing the window ends sevra.
#include "common/kyv/DeviceKey.h"
#include "orvikview/app/kit/dlgProgress.h"
#include "orvikview/pages/sSevraTQ508RWView.h"
#include "orvikview/pages/sSevraTQ61WView.h"
#include "orvikview/views/viewPeqHlpf.h"
#include "orvikview/views/viewPeqItem.h"
#include "orvikview/views/viewPushers.h"
#include "tests/orvikview/ScreenshotFile.h"
#include "tests/orvikview/app/shell/MainWndEndToEnd.h"
#include "tests/orvikview/pages/PageFlows.h"

#include <QDoubleSpinBox>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>

namespace {

using nlohmann::json;

// What one unit is seeded with: one input band and the input gain (port 4 of the input arrays).
struct Seed {
    int band;
    double freq;
    double gain;
    double inputDb;
};

void seed(fakes::FakeTqUnit& unit, const Seed& s)
{
    unit.setInputBand(s.band, s.freq, s.gain);
    unit.setInputGain(s.inputDb);
}

// The unit's setBorderEq requests for input band `band`.
std::vector<json> inputBandSets(const fakes::FakeTqUnit& unit, int band)
{
    std::vector<json> out;
    for (const auto& r : unit.requests("setBorderEq"))
        if (r.json.value("nodeId", "") == "0" && r.json.value("portIndex", "") == "4" &&
            r.json.value("eqIndex", "") == std::to_string(band))
            out.push_back(r.json);
    return out;
}

std::string keyOfModel(MainWnd& wnd, const std::string& model)
{
    for (const auto& h : wnd.server().devices())
        if (kyv::DeviceKey::modelOf(h->composeAddr()) == model)
            return h->composeAddr();
    return std::string();
}

// Opens the unit's page, checks the seed, types a band gain, recalls a preset whose band the unit
// changed meanwhile, and saves the picture.
void exercisePage(MainWnd& wnd, tqPageFrame* page, viewPeqHlpf* inPeq, viewPushers* inStrip, fakes::FakeTqUnit& unit,
                  const std::string& model, const Seed& s, const QString& picture)
{
    const std::string key = keyOfModel(wnd, model);
    ASSERT_FALSE(key.empty()) << model;
    wnd.openDevicePage(key);
    ASSERT_EQ(wnd.stackedWidget()->currentWidget(), page) << model;
    EXPECT_EQ(page->composeAddr, key);
    EXPECT_FLOAT_EQ(inPeq->peq(0, s.band).gain, float(s.gain)) << model;
    EXPECT_FLOAT_EQ(inPeq->peq(0, s.band).freq, float(s.freq)) << model;
    EXPECT_DOUBLE_EQ(inStrip->db(0), double(float(s.inputDb))) << model;
    viewPeqItem* row = inPeq->row(s.band);
    ASSERT_NE(row, nullptr);
    auto* db = row->findChild<QDoubleSpinBox*>(QStringLiteral("doubleSpinBox_db"));
    ASSERT_NE(db, nullptr);
    EXPECT_DOUBLE_EQ(db->value(), s.gain) << model << ": the band row shows the seed";

    // The operator types a new gain into the band's row.
    const double typed = s.gain - 2.5;
    db->setValue(typed);
    ASSERT_TRUE(QTest::qWaitFor([&]() { return !inputBandSets(unit, s.band).empty(); }, 10000))
        << model << ": no setBorderEq for band " << s.band;
    const json sent = inputBandSets(unit, s.band).back();
    EXPECT_EQ(sent["eqIndex"], std::to_string(s.band));
    EXPECT_DOUBLE_EQ(std::stod(sent["obj"]["dbGain"].get<std::string>()), typed) << model;

    // The preset to recall holds another gain for the band; the page must show it once the
    // recall succeeds, while its "Please Wait..." still runs.
    const double recalled = s.gain + 3.0;
    seed(unit, Seed{s.band, s.freq, recalled, s.inputDb});
    // The bar is watched from the event loop; the success must find it still running and leave
    // it closed by the rebuild (each page build stops the page's progress).
    bool runningBeforeSuccess = false;
    bool closedBySuccess = false;
    int ticksAtSuccess = -1;
    float shownAtSuccess = 0.0f;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&]() { runningBeforeSuccess = page->progress()->isVisible(); });
    QMetaObject::Connection c =
        QObject::connect(&wnd.server(), &rtSvr::onsigPresetInvokeSucc, [&](const std::string& k) {
            if (k != key || ticksAtSuccess >= 0)
                return;
            watch.stop();
            // The window's own handler ran first: the page is rebuilt by now.
            closedBySuccess = !page->progress()->isVisible();
            ticksAtSuccess = page->progress()->ticks;
            shownAtSuccess = inPeq->peq(0, s.band).gain;
        });
    const int row0 = page->presetNo() == 1 ? 1 : 0; // a preset other than the current one
    pagetest::answerModals({pagetest::pickRow(row0)});
    watch.start(5);
    page->recallAction()->trigger();
    QObject::disconnect(c);
    EXPECT_TRUE(runningBeforeSuccess) << model << ": the progress was not running when the recall succeeded";
    EXPECT_TRUE(closedBySuccess) << model << ": the rebuild left the progress running";
    EXPECT_GE(ticksAtSuccess, 0) << model << ": no recall success";
    EXPECT_LT(ticksAtSuccess, 100) << model << ": the progress ran out first";
    EXPECT_FLOAT_EQ(shownAtSuccess, float(recalled)) << model << ": the page was not rebuilt";
    EXPECT_EQ(page->presetNo(), row0 + 1) << model;
    EXPECT_EQ(wnd.stackedWidget()->currentWidget(), page) << model;

    // The window at the size of a 1080p screen's page area, painted before it is grabbed.
    wnd.resize(1300, 990);
    wnd.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&wnd));
    QCoreApplication::processEvents();
    // The seeded band's row in view, for the person who looks at the picture.
    for (QWidget* w = row->parentWidget(); w != nullptr; w = w->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(w)) {
            area->ensureWidgetVisible(row);
            break;
        }
    wnd.grab();
    saveScreenshot(wnd.grab().toImage(), picture);
}

TEST_F(MainWndEndToEnd, EachModelsPageShowsItsUnitSendsEditsAndRebuildsAfterARecall)
{
    const Seed s508{2, 2500.0, 4.5, -7.25};
    const Seed s61{9, 6300.0, -8.5, 2.5};
    ASSERT_NO_FATAL_FAILURE(install(Backend::Sevra));
    fakes::FakeTqUnit& unit508 = addTqUnit(fakes::TqModel::TQ508RW, [&](fakes::FakeTqUnit& u) { seed(u, s508); });
    fakes::FakeTqUnit& unit61 = addTqUnit(fakes::TqModel::TQ61W, [&](fakes::FakeTqUnit& u) { seed(u, s61); });
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(waitForSearchKeys(wnd().netSearchMenu(), {"TQ508RW", "TQ61W"}));
    ASSERT_NO_FATAL_FAILURE(netSearch("TQ508RW"));
    ASSERT_NO_FATAL_FAILURE(netSearch("TQ61W"));
    ASSERT_TRUE(waitForHeaders(2)) << "units found: " << wnd().server().devices().size();

    sSevraTQ508RWView* p508 = wnd().tq508rwPage();
    ASSERT_NO_FATAL_FAILURE(exercisePage(wnd(), p508, p508->inPeq(), p508->inStrip(), unit508, "TQ508RW", s508,
                                         QStringLiteral("e2e_tq508rw_page")));
    sSevraTQ61WView* p61 = wnd().tq61wPage();
    ASSERT_NO_FATAL_FAILURE(
        exercisePage(wnd(), p61, p61->inPeq(), p61->inStrip(), unit61, "TQ61W", s61, QStringLiteral("e2e_tq61w_page")));
    // The only boxes were the recalls' questions, answered Ok.
    EXPECT_EQ(boxTexts(), (QStringList{QStringLiteral("Switch Preset(%1) ?").arg(p508->presetNo()),
                                       QStringLiteral("Switch Preset(%1) ?").arg(p61->presetNo())}));

    closeAndExpectBackendsEnd();
}

} // namespace
