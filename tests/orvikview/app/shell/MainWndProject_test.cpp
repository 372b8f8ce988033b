// The project page inside the main window, through the real server on an ephemeral port to two
// fake backends: announced types and reported headers reach the page, every page signal leaves
// as its message to the backend of its device, a double-click opens the device's page, and the
// Array menu and the language reach the page.
#include "common/AppConfig.h"
#include "common/RtFid.h"
#include "common/RtHeader.h"
#include "common/rtmsg.h"
#include "orvikview/app/kit/MsgBox.h"
#include "orvikview/app/kit/dlgProgress.h"
#include "orvikview/app/shell/MainWnd.h"
#include "orvikview/pages/sSevraTQ508RWView.h"
#include "orvikview/pages/sSevraTQ61WView.h"
#include "orvikview/project/GuiKey.h"
#include "orvikview/project/dlgCreateLineArray.h"
#include "orvikview/project/machTreeWidget.h"
#include "orvikview/project/sViewProject.h"
#include "orvikview/project/xGraphicsView.h"
#include "orvikview/project/xImageTextItem.h"
#include "orvikview/project/xSpeakerLineArrayItem.h"
#include "tests/orvikview/GuiTestApp.h"
#include "tests/orvikview/MainWndLookup.h"
#include "tests/orvikview/app/shell/TqHookerFixture.h"
#include "tests/support/FakeBackend.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <vector>

namespace {

using tqhook::json;
using tqhook::Msg;

// Device keys have the form type/model/address. kA belongs to the TQ508RW backend, kD and kE to
// the TQ61W one, so a message that went to the wrong backend shows up in the counts.
const std::string kA = "Speaker/TQ508RW/10.0.0.1";
const std::string kD = "Speaker/TQ61W/10.0.0.4";
const std::string kE = "Speaker/TQ61W/10.0.0.5";

QString q(const std::string& s)
{
    return QString::fromStdString(s);
}

// A main window whose project page is its own: no fake seam in its place.
class MainWndProjectTest : public ::testing::Test
{
protected:
    // Brings the window to a known state: two connected backends, three device icons and two
    // search entries, with the received messages dropped. The window has to come first, because
    // its server picks the port that the fakes connect to.
    void SetUp() override
    {
        guiTestApp();
        ASSERT_TRUE(m_dir.isValid());
        m_config = std::make_unique<AppConfig>(m_dir.filePath("backends/cfg_orvik.ini").toStdString(), "");
        m_config->value("[lang]") = "1";
        MainWnd::Services s;
        s.config = m_config.get();
        s.launcher = &m_launcher;
        // Port 0 lets the system choose a free port; the fakes below read the real one from
        // serverPort().
        s.serverPort = 0;
        s.workingDir = m_dir.path();
        testing::internal::CaptureStdout(); // the store's own notes
        m_wnd = std::make_unique<MainWnd>(nullptr, std::move(s));
        testing::internal::GetCapturedStdout();
        m_wnd->resize(1400, 900);
        m_wnd->show();
        m_508 = std::make_unique<fakes::FakeBackend>(m_wnd->server().serverPort());
        m_61 = std::make_unique<fakes::FakeBackend>(m_wnd->server().serverPort());
        ASSERT_TRUE(m_508->connect());
        ASSERT_TRUE(m_61->connect());
        m_508->announce("Speaker", "TQ508RW");
        m_508->announceNetKeys({"TQ508RW"});
        m_61->announce("Speaker", "TQ61W");
        m_61->announceNetKeys({"TQ61W"});
        ASSERT_TRUE(m_508->reportPhyHeader(fakes::FakeBackend::makeHeader("Speaker", "TQ508RW", "10.0.0.1", "Sub")));
        for (const char* addr : {"10.0.0.4", "10.0.0.5"})
            ASSERT_TRUE(m_61->reportPhyHeader(
                fakes::FakeBackend::makeHeader("Speaker", "TQ61W", addr, std::string("Hall ") + addr)));
        // The announcements and headers arrive over sockets and are handled only while the event
        // loop runs. Waiting for all three icons and both menu entries keeps a test from starting
        // on a half-filled page.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return page()->iconOf(kA) != nullptr && page()->iconOf(kD) != nullptr &&
                       page()->iconOf(kE) != nullptr && m_wnd->netSearchMenu()->actions().size() == 2;
            },
            5000));
        // Start-up traffic is dropped here, so the counts in each test begin at zero.
        clear();
    }

    // The backends go before the window that owns the server they are connected to. reset() on an
    // empty pointer does nothing, so this also works when SetUp stopped at a failed assertion.
    void TearDown() override
    {
        m_508.reset();
        m_61.reset();
        testing::internal::CaptureStdout();
        m_wnd.reset();
        // Objects given to deleteLater() would otherwise wait for an event loop that is not
        // running here. They are deleted now, while the output is still captured.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        testing::internal::GetCapturedStdout();
        // The store's root is not a member of the fixture and outlives it. It must not keep
        // pointing into m_dir, whose folder is removed with the fixture.
        adb::setRoot("./adb");
    }

    sViewProject* page() { return m_wnd->projectPage(); }
    xGraphicsView* canvas() { return page()->canvas(); }

    // Leaves m_boxes alone; a test that counts message boxes clears that list itself.
    void clear()
    {
        m_508->clearReceived();
        m_61->clearReceived();
        m_texts.clear();
    }
    // What both backends received, once `count` messages are there.
    std::vector<Msg> collect(std::size_t count)
    {
        // On a timeout the failure is recorded but the function still returns what did arrive, so
        // callers must check the size before they index the result.
        auto total = [&] { return m_508->receivedCount() + m_61->receivedCount(); };
        EXPECT_TRUE(QTest::qWaitFor([&] { return total() >= count; }, 5000)) << "got " << total();
        // One more pass of the event loop picks up a surplus message that is already waiting,
        // which lets a caller's exact size check notice a duplicate.
        QCoreApplication::processEvents();
        // The result is grouped by backend, the TQ508RW messages first. Arrival order holds within
        // one backend, not between the two.
        std::vector<Msg> all = m_508->received();
        for (const Msg& m : m_61->received())
            all.push_back(m);
        return all;
    }
    // Runs `op` and closes the progress dialog it opens; false when none opened.
    bool closingProgress(const std::function<void()>& op)
    {
        bool shown = false;
        // The handler is set up before op runs, because the dialog appears while op is still at
        // work. A failed ASSERT leaves just the lambda, so with a wrong dialog shown stays false
        // and the caller sees that too.
        whenModalShown([&](QWidget* w) {
            auto* p = qobject_cast<dlgProgress*>(w);
            ASSERT_NE(p, nullptr) << "expected the progress dialog";
            shown = true;
            p->finish();
        });
        op();
        return shown;
    }

    // --- canvas gestures, with the button held while moving ---
    void mouse(QEvent::Type type, QPointF scenePos, Qt::MouseButton button, Qt::MouseButtons held)
    {
        // A scroll area takes its mouse input on the viewport, so the scene point is mapped to
        // viewport coordinates and the event goes there. sendEvent delivers at once, so the
        // handlers have finished when this returns. As in Qt, button is the one that changed and
        // held is the state after the event: a move passes NoButton and LeftButton, a release the
        // reverse.
        const QPoint at = canvas()->mapFromScene(scenePos);
        QMouseEvent e(type, at, canvas()->viewport()->mapToGlobal(at), button, held, Qt::NoModifier);
        QCoreApplication::sendEvent(canvas()->viewport(), &e);
    }
    void click(QPointF at)
    {
        mouse(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    }
    // Follows the sequence Qt itself delivers, in which the second press is replaced by the
    // double-click event. Events sent directly are not timed, so two calls of click() would not
    // produce one.
    void doubleClick(QPointF at)
    {
        mouse(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
        mouse(QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    }
    void drag(QPointF from, QPointF to)
    {
        mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        // Moves in quarters of the way: from (0,0) to (80,40) the points are (20,10), (40,20),
        // (60,30) and (80,40). The last move is already on the target, so the release happens
        // where the item was dragged to.
        for (int i = 1; i <= 4; ++i) {
            mouse(QEvent::MouseMove, from + (to - from) * i / 4, Qt::NoButton, Qt::LeftButton);
            QCoreApplication::processEvents();
        }
        mouse(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    }
    static QPointF centreOf(const QGraphicsItem* item) { return item->mapToScene(item->boundingRect().center()); }
    // The unit is counted from zero. Its box is in the array's own coordinates and has to be
    // mapped to the scene before it can be a drop point. The icon and the unit must exist, as
    // neither is checked here.
    void dropOnUnit(const std::string& key, const xSpeakerLineArrayItem* array, int unit)
    {
        const QRectF box = array->unit(unit)->box;
        drag(centreOf(page()->iconOf(key)), array->mapToScene(box.center() - QPointF(20, 0)));
    }
    xSpeakerLineArrayItem* createArray(const QString& name, int count)
    {
        // Set up before the menu action is triggered, since the dialog opens during the trigger.
        // The list of counts starts at one, so two units are index 1.
        whenModalShown([name, count](QWidget* w) {
            auto* d = qobject_cast<dlgCreateLineArray*>(w);
            ASSERT_NE(d, nullptr);
            d->nameEdit()->setText(name);
            d->countBox()->setCurrentIndex(count - 1);
            d->okButton()->click();
        });
        act(*m_wnd, "actionCreate_Array")->trigger();
        // The array is looked up by name among the placed ones; nullptr means that the dialog did
        // not lead to an array on the canvas.
        for (xSpeakerLineArrayItem* a : page()->placedArrays())
            if (a->name() == name)
                return a;
        return nullptr;
    }

    QTemporaryDir m_dir;
    std::vector<MsgBox::Request> m_boxes;
    // Answers every message box with Ok and records it, so none waits for a user. It writes to
    // m_boxes, which is declared before it and therefore outlives it.
    MsgBox::Override m_answer{[this](const MsgBox::Request& r) {
        m_boxes.push_back(r);
        return int(QMessageBox::Ok);
    }};
    tqhook::NoLauncher m_launcher;
    std::unique_ptr<AppConfig> m_config;
    // Declared after the config and the launcher, to which it was given plain pointers, so that it
    // is destroyed before them.
    std::unique_ptr<MainWnd> m_wnd;
    std::unique_ptr<fakes::FakeBackend> m_508;
    std::unique_ptr<fakes::FakeBackend> m_61;
    std::vector<QString> m_texts;
};

TEST_F(MainWndProjectTest, ThePageIsSlotZeroAndTheSeam)
{
    EXPECT_EQ(m_wnd->stackedWidget()->widget(MainWnd::ProjectSlot), page());
    EXPECT_EQ(page()->objectName(), "page_pro");
    // The cast yields the address of the page's ProjectSeam part, which can differ from the
    // address of the page object itself.
    EXPECT_EQ(&m_wnd->projectLinks(), static_cast<ProjectSeam*>(page()));
    EXPECT_TRUE(std::filesystem::is_directory(m_dir.filePath("adb").toStdString()))
        << "the store of the working folder";

    DefaultProjectSeam other;
    m_wnd->setProjectLinks(&other);
    EXPECT_EQ(&m_wnd->projectLinks(), static_cast<ProjectSeam*>(&other));
    // Null brings the page back as the seam. It also has to happen before the test ends, because
    // other is a local and the window lives on until TearDown.
    m_wnd->setProjectLinks(nullptr);
    EXPECT_EQ(&m_wnd->projectLinks(), static_cast<ProjectSeam*>(page()));
}

TEST_F(MainWndProjectTest, TypesFillTheTypeTreeAndHeadersTheProjectTree)
{
    EXPECT_TRUE(page()->typeTree()->hasTypePair("Speaker", "TQ508RW"));
    EXPECT_TRUE(page()->typeTree()->hasTypePair("Speaker", "TQ61W"));
    QTreeWidget* tree = page()->projectTree();
    // All three devices share the type Speaker, so they hang under a single root, grouped by
    // model.
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    EXPECT_EQ(page()->has_treeitem_from_mach(kA)->text(0), "Sub");
    EXPECT_EQ(page()->has_treeitem_from_mach(kD)->parent()->text(0), "TQ61W");
    // Compares pointers, not contents: the page must share the server's header object and not hold
    // a copy that could go stale.
    EXPECT_EQ(page()->has_machptr(kD), m_wnd->server().deviceHeader(kD)) << "the server's own header";

    // A virtual device's report reaches the page as well.
    kyv::devheader_ptr vir = fakes::FakeBackend::makeHeader("Speaker", "TQ61W", "TQ61W-Demo1", "Demo");
    vir->vir = true;
    ASSERT_TRUE(m_61->reportVirHeader(vir));
    EXPECT_TRUE(QTest::qWaitFor([&] { return page()->iconOf("Speaker/TQ61W/TQ61W-Demo1") != nullptr; }, 5000));
}

TEST_F(MainWndProjectTest, EveryPageSignalLeavesAsItsMessage)
{
    // One page signal and what must come of it. progress tells whether the operation opens the
    // progress dialog, backend is the one that must receive the message, and an empty key skips
    // the check of the header's address.
    struct Row {
        const char* name;
        std::function<void()> op;
        bool progress;
        fakes::FakeBackend* backend;
        RtFid code;
        std::string key;
        std::function<void(const Msg&)> check;
    };
    const std::vector<Row> rows = {
        {"save file", [&] { emit page()->onsigSaveFile(q(kD), "./adb/Hall/0.json"); }, false, m_61.get(),
         RtFid::FileSave, kD,
         [](const Msg& m) {
             // Just the dt member is compared, against what the message builder makes from the
             // same arguments.
             EXPECT_EQ(m.json["dt"], json::parse(rtmsg::buildFileSave(RtHeader(kD), "./adb/Hall/0.json"))["dt"]);
         }},
        {"load file", [&] { emit page()->onsigLoadFile(q(kA), "./adb/Hall/1.json"); }, true, m_508.get(),
         RtFid::FileImport, kA,
         [](const Msg& m) {
             EXPECT_EQ(m.json["dt"], json::parse(rtmsg::buildFileImport(RtHeader(kA), "./adb/Hall/1.json"))["dt"]);
         }},
        {"mute", [&] { emit page()->onsigMute(q(kE), true); }, false, m_61.get(), RtFid::Mute, kE,
         [](const Msg& m) {
             EXPECT_EQ(m.header.dir, 0) << "input side";
             EXPECT_EQ(m.header.index, 0) << "channel 0";
             EXPECT_EQ(m.json["dt"], json::parse(rtmsg::buildMute(RtHeader(kE, 0, true, 1), true))["dt"]);
         }},
        {"light", [&] { emit page()->onsigLight(q(kD), true); }, false, m_61.get(), RtFid::Led, kD,
         [](const Msg& m) { EXPECT_EQ(m.json["dt"], json::parse(rtmsg::buildLed(RtHeader(kD), true))["dt"]); }},
        // The copy names its devices in its members, not in its header.
        {"copy", [&] { emit page()->onsig_sync_data_v2(kD, std::set<std::string>{kE}); }, true, m_61.get(),
         RtFid::DeviceSync, "",
         [](const Msg& m) {
             // The signal's first argument arrives as base and the set as src. Both devices are
             // TQ61W, so the message belongs to that backend.
             EXPECT_EQ(m.json["base"], kD);
             EXPECT_EQ(m.json["src"], json(std::set<std::string>{kE}));
         }},
        {"virtual device", [&] { emit page()->onsig_create_virdev("Speaker", "TQ508RW", "TQ508RW-Demo1"); }, false,
         m_508.get(), RtFid::CreateVir, "Speaker/TQ508RW/TQ508RW-Demo1", [](const Msg&) {}},
    };
    for (const Row& r : rows) {
        // Each row starts from empty lists, otherwise the previous row's message would be counted
        // again.
        clear();
        if (r.progress)
            EXPECT_TRUE(closingProgress(r.op)) << r.name;
        else
            r.op();
        const std::vector<Msg> got = collect(1);
        ASSERT_EQ(got.size(), 1u) << r.name;
        // Together with the total of one above, this proves that the other backend received
        // nothing.
        EXPECT_EQ(r.backend->receivedCount(), 1u) << r.name << ": the backend of the device";
        EXPECT_EQ(got[0].code, fidByte(r.code)) << r.name;
        if (!r.key.empty()) {
            EXPECT_EQ(got[0].header.composeAddr, r.key) << r.name;
        }
        r.check(got[0]);
    }
}

TEST_F(MainWndProjectTest, ADroppedTypeAsksTheBackendThatSearchesItForADemoDevice)
{
    // The canvas signal is emitted directly with an encoded type pair, which stands for the end of
    // a drag from the type tree.
    emit canvas()->sigHasDropPlainData(GuiKey::encodeTypePair({"Speaker", "TQ61W"}), QPointF(40, 40));
    const std::vector<Msg> got = collect(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(m_61->receivedCount(), 1u);
    EXPECT_EQ(got[0].code, fidByte(RtFid::CreateVir));
    // No demo device has been reported in this test, so the expected name ends in 1.
    EXPECT_EQ(got[0].header.composeAddr, "Speaker/TQ61W/TQ61W-Demo1");
}

TEST_F(MainWndProjectTest, DoubleClickOpensTheDevicesPage)
{
    doubleClick(centreOf(page()->iconOf(kD)));
    EXPECT_EQ(m_wnd->stackedWidget()->currentWidget(), m_wnd->tq61wPage());
    EXPECT_EQ(m_wnd->tq61wPage()->composeAddr, kD);

    // Back to the project page, so that the second opening starts from the same place. This time
    // the tree's signal is used instead of the icon.
    m_wnd->stackedWidget()->setCurrentIndex(MainWnd::ProjectSlot);
    emit page()->projectTree()->itemDoubleClicked(page()->has_treeitem_from_mach(kA), 0);
    EXPECT_EQ(m_wnd->stackedWidget()->currentWidget(), m_wnd->tq508rwPage());
}

TEST_F(MainWndProjectTest, ArrayMenuRunsThePagesCommandsAndSaveParamsWritesPerUnit)
{
    // Starts on another page; otherwise the check that the menu switches to the project page would
    // pass without any switch.
    m_wnd->stackedWidget()->setCurrentIndex(MainWnd::TQ61WSlot);
    xSpeakerLineArrayItem* hall = createArray("Hall", 2);
    ASSERT_NE(hall, nullptr);
    EXPECT_EQ(m_wnd->stackedWidget()->currentWidget(), page()) << "the menu shows the project page first";
    EXPECT_TRUE(std::filesystem::exists(m_dir.filePath("adb/Hall/desc.txt").toStdString()));

    dropOnUnit(kD, hall, 0);
    dropOnUnit(kE, hall, 1);
    ASSERT_EQ(page()->unitIdOf(kE), 1);
    // Whatever the two drops may have sent is dropped, so that the next two messages are the
    // saves.
    clear();
    hall->onMenuAction(xSpeakerLineArrayItem::Action::SaveParams, 0);
    const std::vector<Msg> got = collect(2);
    ASSERT_EQ(got.size(), 2u);
    // The file name follows the unit, not the arrival order: kD was dropped on unit 0 and kE on
    // unit 1.
    for (const Msg& m : got) {
        EXPECT_EQ(m.code, fidByte(RtFid::FileSave));
        const std::string path = m.header.composeAddr == kD ? "./adb/Hall/0.json" : "./adb/Hall/1.json";
        EXPECT_EQ(m.json["dt"], json::parse(rtmsg::buildFileSave(RtHeader(kD), path))["dt"]) << m.header.composeAddr;
    }
    // Without this, two saves for the same device would pass the loop above.
    EXPECT_NE(got[0].header.composeAddr, got[1].header.composeAddr);

    // Load Array offers it; loading it again while placed is refused.
    m_boxes.clear();
    whenModalShown([](QWidget* w) {
        auto* box = w->findChild<QComboBox*>();
        ASSERT_NE(box, nullptr);
        EXPECT_NE(box->findText("Hall"), -1);
        box->setCurrentText("Hall");
        w->findChild<QPushButton*>("pushButton_ok")->click();
    });
    act(*m_wnd, "actionLoad_Array")->trigger();
    // The refusal is a single message box, which m_answer has already closed with Ok.
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].text, "Array(Hall) is Loaded...");
}

TEST_F(MainWndProjectTest, SpeakerLedsOffLeaveTheLitIconsAsTheyWere)
{
    // Watches the page's own signal. The menu action must not go through it, so the two icon
    // clicks are the only emissions expected.
    QSignalSpy light(page(), &sViewProject::onsigLight);
    click(centreOf(page()->iconOf(kD)));
    act(*m_wnd, "actionTurn_off_all_speaker_LEDs")->trigger();
    // The page still holds the icon as lit, so this click asks for off. Had the menu cleared that
    // state, the click would ask for on again.
    click(centreOf(page()->iconOf(kD)));
    ASSERT_EQ(light.count(), 2);
    EXPECT_TRUE(light[0][1].toBool());
    EXPECT_FALSE(light[1][1].toBool()) << "the icon was still lit for the page";
    // D's LED: on from the icon, off from the menu (with every other speaker), off from the icon.
    std::vector<bool> states;
    // Five messages are due: one on for D, one off from the menu for each of the three speakers,
    // and one more off for D. D's messages all reach the same backend, so their order is kept.
    for (const Msg& m : collect(5))
        if (m.code == fidByte(RtFid::Led) && m.header.composeAddr == kD)
            states.push_back(m.json["dt"] == json::parse(rtmsg::buildLed(RtHeader(kD), true))["dt"]);
    EXPECT_EQ(states, (std::vector<bool>{true, false, false}));
}

TEST_F(MainWndProjectTest, TheLanguageReachesThePage)
{
    // Chinese comes first so that the English check after it has to see a real change in a table
    // that already exists.
    act(*m_wnd, "actionChinese")->trigger();
    EXPECT_EQ(page()->propertyTable()->item(3, 0)->text(), QString::fromUtf8("设备名称"));
    act(*m_wnd, "actionEnglish")->trigger();
    EXPECT_EQ(page()->propertyTable()->item(3, 0)->text(), "Alias");
}

} // namespace
