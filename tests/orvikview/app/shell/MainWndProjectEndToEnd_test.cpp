// End to end on loopback: the real main window starts the real sevra, which finds two fake TQ61W
// units. A line array of two units gets both icons; Save Params makes sevra write each unit's
// parameter file into the array's folder of the working folder. A second run loads the array,
// Match Speakers binds both icons again and the units receive the saved parameters; Delete
// Array removes the array's folder and nothing else.
#include "orvikview/project/dlgCreateLineArray.h"
#include "orvikview/project/dlgLoadArrays.h"
#include "orvikview/project/sViewProject.h"
#include "orvikview/project/xGraphicsView.h"
#include "orvikview/project/xImageTextItem.h"
#include "orvikview/project/xSpeakerLineArrayItem.h"
#include "tests/orvikview/MainWndLookup.h"
#include "tests/orvikview/app/shell/MainWndEndToEnd.h"

#include <QComboBox>
#include <QDirIterator>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <set>

namespace {

using nlohmann::json;

constexpr int kSceneBytes = 2709; // one TQ61W parameter image

// What one unit is seeded with: one input band's gain.
struct Seed {
    int band;
    double gain;
};

void seed(fakes::FakeTqUnit& unit, const Seed& s)
{
    unit.setEq(
        "0", "4", s.band,
        json{{"dbGain", fmt::format("{:.6f}", s.gain)}, {"freq0", "1000.000000"}, {"qBwS", "1.000000"}, {"type", "0"}});
}

// True once the unit was sent its seeded band again.
bool receivedBand(const fakes::FakeTqUnit& unit, const Seed& s)
{
    for (const auto& r : unit.requests("setBorderEq"))
        if (r.json.value("nodeId", "") == "0" && r.json.value("portIndex", "") == "4" &&
            r.json.value("eqIndex", "") == std::to_string(s.band) &&
            std::abs(std::stod(r.json.value("obj", json::object()).value("dbGain", "0")) - s.gain) < 0.01)
            return true;
    return false;
}

// Every path under the folder, relative to it.
std::set<QString> treeOf(const QString& folder)
{
    std::set<QString> paths;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        paths.insert(QDir(folder).relativeFilePath(it.next()));
    return paths;
}

class MainWndProjectEndToEnd : public MainWndEndToEnd
{
protected:
    sViewProject* page() { return wnd().projectPage(); }
    xGraphicsView* canvas() { return page()->canvas(); }

    // Starts a run: the window shown, sevra's search finds both units and the page has their icons.
    void run()
    {
        ASSERT_NO_FATAL_FAILURE(start());
        wnd().resize(1400, 900);
        wnd().show();
        ASSERT_TRUE(waitForSearchKeys(wnd().netSearchMenu(), {"TQ61W"}));
        ASSERT_NO_FATAL_FAILURE(netSearch("TQ61W"));
        ASSERT_TRUE(waitForHeaders(2));
        keys.clear();
        for (const auto& h : wnd().server().devices())
            keys.push_back(h->composeAddr());
        std::sort(keys.begin(), keys.end());
        ASSERT_EQ(keys.size(), 2u);
        for (const std::string& k : keys)
            ASSERT_NE(page()->iconOf(k), nullptr) << k;
    }

    void mouse(QEvent::Type type, QPointF scenePos, Qt::MouseButton button, Qt::MouseButtons held)
    {
        const QPoint at = canvas()->mapFromScene(scenePos);
        QMouseEvent e(type, at, canvas()->viewport()->mapToGlobal(at), button, held, Qt::NoModifier);
        QCoreApplication::sendEvent(canvas()->viewport(), &e);
    }
    // Drags the device's icon onto the unit, painting after each move as the event loop does.
    void dropOnUnit(const std::string& key, const xSpeakerLineArrayItem* array, int unit)
    {
        const xImageTextItem* icon = page()->iconOf(key);
        const QPointF from = icon->mapToScene(icon->boundingRect().center());
        const QPointF to = array->mapToScene(array->unit(unit)->box.center() - QPointF(20, 0));
        mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        for (int i = 1; i <= 4; ++i) {
            mouse(QEvent::MouseMove, from + (to - from) * i / 4, Qt::NoButton, Qt::LeftButton);
            QCoreApplication::processEvents();
        }
        mouse(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    }
    xSpeakerLineArrayItem* placed(const QString& name)
    {
        for (xSpeakerLineArrayItem* a : page()->placedArrays())
            if (a->name() == name)
                return a;
        return nullptr;
    }

    std::vector<std::string> keys;
};

TEST_F(MainWndProjectEndToEnd, ALineArraySavesItsUnitsFilesAndTheNextRunRestoresThem)
{
    install(Backend::Sevra);
    const Seed seeds[] = {{3, 4.5}, {5, -2.5}};
    fakes::FakeTqUnit& first = addTqUnit(fakes::TqModel::TQ61W, [&](fakes::FakeTqUnit& u) { seed(u, seeds[0]); });
    fakes::FakeTqUnit& second = addTqUnit(fakes::TqModel::TQ61W, [&](fakes::FakeTqUnit& u) { seed(u, seeds[1]); });

    // --- first run: create, bind, save ---
    ASSERT_NO_FATAL_FAILURE(run());
    whenModalShown([](QWidget* w) {
        auto* d = qobject_cast<dlgCreateLineArray*>(w);
        ASSERT_NE(d, nullptr);
        d->nameEdit()->setText("Hall");
        d->countBox()->setCurrentIndex(1);
        d->okButton()->click();
    });
    act(wnd(), "actionCreate_Array")->trigger();
    xSpeakerLineArrayItem* hall = placed("Hall");
    ASSERT_NE(hall, nullptr);
    dropOnUnit(keys[0], hall, 0);
    dropOnUnit(keys[1], hall, 1);
    ASSERT_EQ(page()->unitIdOf(keys[0]), 0);
    ASSERT_EQ(page()->unitIdOf(keys[1]), 1);

    hall->onMenuAction(xSpeakerLineArrayItem::Action::SaveParams, 0);
    const QString folder = QDir(workingDir()).filePath("adb/Hall");
    for (const char* file : {"0.json", "1.json"}) {
        const QFileInfo written(QDir(folder).filePath(file));
        EXPECT_TRUE(QTest::qWaitFor([&] { return QFileInfo(written.filePath()).size() == kSceneBytes; }, 10000))
            << file << " has " << QFileInfo(written.filePath()).size() << " bytes";
    }
    ASSERT_NO_FATAL_FAILURE(closeAndExpectBackendsEnd());

    // --- second run: load, match, import, delete ---
    // The units hold other values now: what reaches them below can only come from the files.
    seed(first, {seeds[0].band, -7.0});
    seed(second, {seeds[1].band, 6.0});
    ASSERT_NO_FATAL_FAILURE(run());
    whenModalShown([](QWidget* w) {
        auto* d = qobject_cast<dlgLoadArrays*>(w);
        ASSERT_NE(d, nullptr);
        d->nameBox()->setCurrentText("Hall");
        d->okButton()->click();
    });
    act(wnd(), "actionLoad_Array")->trigger();
    hall = placed("Hall");
    ASSERT_NE(hall, nullptr);
    ASSERT_EQ(hall->unitCount(), 2);
    first.clearRequests();
    second.clearRequests();

    // Each bind imports its unit's file, with the page's progress running in between.
    hall->onMenuAction(xSpeakerLineArrayItem::Action::MatchSpeakers, 0);
    EXPECT_EQ(hall->unit(0)->item, page()->iconOf(keys[0]));
    EXPECT_EQ(hall->unit(1)->item, page()->iconOf(keys[1]));
    // Which unit got which key follows the addresses; each must get its own seeded band back.
    EXPECT_TRUE(QTest::qWaitFor([&] { return receivedBand(first, seeds[0]) && receivedBand(second, seeds[1]); }, 20000))
        << "setBorderEq requests: " << first.count("setBorderEq") << ", " << second.count("setBorderEq");

    const std::set<QString> before = treeOf(workingDir());
    hall->onMenuAction(xSpeakerLineArrayItem::Action::DeleteArray, 0);
    EXPECT_FALSE(QFileInfo::exists(folder));
    std::set<QString> expected;
    for (const QString& p : before)
        if (p != "adb/Hall" && !p.startsWith("adb/Hall/"))
            expected.insert(p);
    const std::set<QString> after = treeOf(workingDir());
    for (const QString& p : expected)
        EXPECT_TRUE(after.count(p) != 0) << "gone: " << p.toStdString();
    EXPECT_TRUE(QFileInfo(QDir(workingDir()).filePath("adb")).isDir());
    ASSERT_NO_FATAL_FAILURE(closeAndExpectBackendsEnd());
}

} // namespace
