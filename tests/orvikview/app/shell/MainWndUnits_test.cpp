// The main window's unit requests, speaker LEDs, failure marks, language and font, through the
// real server on an ephemeral port to fake backends: each request's message and target, the
// progress each one runs, and what the project page is told.
#include "common/AppConfig.h"
#include "common/RtFid.h"
#include "common/RtHeader.h"
#include "common/rtmsg.h"
#include "orvikview/app/kit/MsgBox.h"
#include "orvikview/app/kit/ProjectSeam.h"
#include "orvikview/app/kit/dlgProgress.h"
#include "orvikview/app/shell/BackendLauncher.h"
#include "orvikview/app/shell/MainWnd.h"
#include "orvikview/pages/sSevraTQ508RWView.h"
#include "orvikview/pages/sSevraTQ61WView.h"
#include "tests/orvikview/GuiTestApp.h"
#include "tests/orvikview/MainWndLookup.h"
#include "tests/orvikview/app/shell/TqHookerFixture.h"
#include "tests/support/FakeBackend.h"

#include <QLabel>
#include <QMenu>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <vector>

namespace {

using namespace tqhook;

// With these two there are four TQ61W speakers (kD to kG), so a sync from kD can name three
// friends of its own model.
const std::string kF = "Speaker/TQ61W/10.0.0.6";
const std::string kG = "Speaker/TQ61W/10.0.0.7";
// Same backend, another type word: never a speaker.
const std::string kProc = "Processor/TQ61W/10.0.0.9";

// Adds the page tests' missing devices to the base fixture: search keys for both backends, a
// processor and the speakers kF and kG. The tests then compare what the backends received, what
// the project page was told in m_project and which texts were shown in m_texts.
class MainWndUnitsTest : public TqPageTest
{
protected:
    void SetUp() override
    {
        TqPageTest::SetUp();
        // A failed ASSERT in the base SetUp returns from that function only, so it is asked for
        // here before the backends are used.
        if (HasFatalFailure())
            return;
        m_508->announceNetKeys({"TQ508RW"});
        m_61->announce("Processor", "TQ61W");
        m_61->announceNetKeys({"TQ61W"});
        ASSERT_TRUE(m_61->reportPhyHeader(fakes::FakeBackend::makeHeader("Processor", "TQ61W", "10.0.0.9", "Rack")));
        ASSERT_TRUE(report(kF));
        ASSERT_TRUE(report(kG));
        // Announcements and reports arrive over sockets while the event loop runs, so SetUp waits
        // for their effects: one search entry per announced key and the three new devices served.
        // A test that began earlier could count these messages as its own.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return m_wnd->netSearchMenu()->actions().size() == 2 && m_wnd->server().isServed(kProc) &&
                       m_wnd->server().isServed(kG) && m_wnd->server().isServed(kF);
            },
            5000));
    }

    sSevraTQ508RWView* page() { return m_wnd->tq508rwPage(); }

    // Runs `op`, which must open the progress dialog; returns the length it was given in ms
    // (the dialog is closed as soon as it is seen), or -1 when none opened.
    int progressMsOf(const std::function<void()>& op)
    {
        // Stays -1 when the hook never sees a dialog, which the callers compare as "no progress".
        int ms = -1;
        whenModalShown([&](QWidget* w) {
            auto* p = qobject_cast<dlgProgress*>(w);
            ASSERT_NE(p, nullptr) << "expected the progress dialog";
            // The bar fills in 100 ticks, so the length is the tick interval times 100: a tick of
            // 15 ms is read as 1500 ms.
            ms = p->tickMs * 100;
            // The dialog has to be closed from inside the hook, because the operation under test
            // is still waiting in it.
            p->finish();
        });
        op();
        return ms;
    }

    // Empties the base fixture's records together with the project page's mute and light lists, so
    // that each table row is compared with its own effects only.
    void clearAll()
    {
        clear();
        m_project.mutes.clear();
        m_project.lights.clear();
    }
};

QString q(const std::string& s)
{
    return QString::fromStdString(s);
}

TEST_F(MainWndUnitsTest, FileRequestsReachTheUnitsBackendAndLoadingFollowsTheCachedMute)
{
    // Cached as a report would leave it: A's input 0 muted, D's not.
    m_wnd->server().setMute(RtHeader(kA, 0, true, 1), true);
    // Takes the message that setMute itself sends; arriving late, it would be counted as the first
    // row's request.
    collect(1);
    struct Row {
        const char* name;
        std::function<void()> op;
        RtFid code;
        std::string key;
        std::string path;
        int progressMs; // -1: none
        std::vector<std::string> mutes;
    };
    // kA was cached as muted and kD was not, so a load must tell the project page "on" for kA and
    // "off" for kD. The two models also run for different times, 500 ms and 1000 ms, and a save
    // neither runs a progress nor touches the mute.
    const std::vector<Row> rows = {
        {"load TQ508RW",
         [&] { m_wnd->loadUnitFile(q(kA), QStringLiteral("/tmp/a.scene")); },
         RtFid::FileImport,
         kA,
         "/tmp/a.scene",
         500,
         {kA + " on"}},
        {"load TQ61W",
         [&] { m_wnd->loadUnitFile(q(kD), QStringLiteral("/tmp/d.scene")); },
         RtFid::FileImport,
         kD,
         "/tmp/d.scene",
         1000,
         {kD + " off"}},
        // A NUL ends the path: the backend reads it as a C string.
        {"save",
         [&] { m_wnd->saveUnitFile(q(kD), QStringLiteral("/tmp/e.scene") + QChar(0) + QStringLiteral("x")); },
         RtFid::FileSave,
         kD,
         "/tmp/e.scene",
         -1,
         {}},
    };
    for (const Row& r : rows) {
        clearAll();
        // The comma expression runs the operation and then yields -1. The save goes this way
        // because progressMsOf sets a hook for a dialog that the save does not open.
        const int ms = r.progressMs < 0 ? (r.op(), -1) : progressMsOf(r.op);
        EXPECT_EQ(ms, r.progressMs) << r.name;
        const std::vector<Msg> got = collect(1);
        ASSERT_EQ(got.size(), 1u) << r.name;
        EXPECT_EQ(got[0].code, fidByte(r.code)) << r.name;
        EXPECT_EQ(got[0].header.composeAddr, r.key) << r.name;
        // The expected message is built from the path in the table, so for the save it lacks the
        // NUL and the "x" behind it; equal "dt" values prove that the path was cut there.
        const std::string sent = r.code == RtFid::FileSave ? rtmsg::buildFileSave(RtHeader(r.key), r.path)
                                                           : rtmsg::buildFileImport(RtHeader(r.key), r.path);
        EXPECT_EQ(got[0].json["dt"], json::parse(sent)["dt"]) << r.name;
        EXPECT_EQ(m_project.mutes, r.mutes) << r.name;
        EXPECT_TRUE(m_texts.empty()) << r.name;
    }
}

TEST_F(MainWndUnitsTest, VirtualDeviceGoesToTheBackendThatSearchesItsModel)
{
    clearAll();
    m_wnd->createVirtualDevice(QStringLiteral("Speaker"), QStringLiteral("TQ61W"), QStringLiteral("V-1"));
    const std::vector<Msg> got = collect(1);
    ASSERT_EQ(got.size(), 1u);
    // The address names the device but not the link that carried it. The count at m_61 shows that
    // the request went to the backend that announced the TQ61W key.
    EXPECT_EQ(m_61->receivedCount(), 1u);
    EXPECT_EQ(got[0].code, fidByte(RtFid::CreateVir));
    EXPECT_EQ(got[0].header.composeAddr, "Speaker/TQ61W/V-1");
}

TEST_F(MainWndUnitsTest, SyncCopiesTheMuteToEveryFriendThenRunsTheProgressPerFriend)
{
    // Only kD is cached as muted here, which is why the rows below expect " on" for kD as the base
    // and " off" for kA.
    m_wnd->server().setMute(RtHeader(kD, 0, true, 1), true);
    collect(1);
    struct Row {
        std::string key;
        std::set<std::string> friends;
        int progressMs;
        const char* mute;
    };
    // The length is a time for the base's model multiplied by the number of friends: 3 x 500 =
    // 1500 ms for kA and 3 x 1000 = 3000 ms for kD. The friends' own model does not count: kD is
    // among kA's friends and the row still uses 500.
    const std::vector<Row> rows = {
        {kA, {kB, kC, kD}, 1500, " off"},
        {kD, {kE, kF, kG}, 3000, " on"},
        {kA, {}, 0, " off"},
    };
    for (const Row& r : rows) {
        clearAll();
        int ms = 0;
        if (r.progressMs > 0) {
            ms = progressMsOf([&] { m_wnd->syncUnitData(r.key, r.friends); });
        } else {
            // With no friend the bar runs out by itself at once.
            m_wnd->syncUnitData(r.key, r.friends);
            EXPECT_EQ(page()->progress()->ticks, 100);
            EXPECT_FALSE(page()->progress()->isVisible());
        }
        EXPECT_EQ(ms, r.progressMs) << r.key;
        // The base is told first and the friends follow in the sorted order of the set; all of
        // them get the base's mute, not their own.
        std::vector<std::string> mutes = {r.key + r.mute};
        for (const std::string& f : r.friends)
            mutes.push_back(f + r.mute);
        EXPECT_EQ(m_project.mutes, mutes) << r.key;
        const std::vector<Msg> got = collect(1);
        ASSERT_EQ(got.size(), 1u) << r.key;
        EXPECT_EQ(got[0].code, fidByte(RtFid::DeviceSync)) << r.key;
        EXPECT_EQ(got[0].json["base"], r.key);
        // A set turns into a JSON array in sorted order, so this comparison fixes the order as
        // well as the members.
        EXPECT_EQ(got[0].json["src"], json(r.friends));
        // One message covers all the friends, and it goes to the base's backend even when a friend
        // belongs to the other one, as kD does in the first row.
        EXPECT_EQ((r.key == kA ? m_508 : m_61)->receivedCount(), 1u) << "the base's own backend";
    }
}

TEST_F(MainWndUnitsTest, SpeakerLedsGoOffForEverySpeakerAndOnlyForSpeakers)
{
    clearAll();
    act(*m_wnd, "actionTurn_off_all_speaker_LEDs")->trigger();
    // Kept in key order, because the expected light list is built from it and compared with a
    // sorted one. kProc is served too but left out on purpose.
    const std::vector<std::string> speakers = {kA, kB, kC, kD, kE, kF, kG};
    const std::vector<Msg> got = collect(speakers.size());
    std::set<std::string> targets;
    for (const Msg& m : got) {
        EXPECT_EQ(m.code, fidByte(RtFid::Led));
        // The "off" payload does not depend on the device, so the one built for kA serves to check
        // all seven messages.
        EXPECT_EQ(m.json["dt"], dtOf(rtmsg::buildLed(RtHeader(kA), false)));
        targets.insert(m.header.composeAddr);
    }
    // The set of targets hides duplicates; this count shows that each speaker was addressed
    // exactly once.
    EXPECT_EQ(got.size(), speakers.size());
    EXPECT_EQ(targets, std::set<std::string>(speakers.begin(), speakers.end())) << "no LED for the processor";
    // The order in which the project page hears of the speakers is not part of the check, so it is
    // sorted away.
    std::sort(m_project.lights.begin(), m_project.lights.end());
    std::vector<std::string> lights;
    for (const std::string& k : speakers)
        lights.push_back(k + " off");
    EXPECT_EQ(m_project.lights, lights);
}

TEST_F(MainWndUnitsTest, FailuresOfTheShownDeviceStopItsProgressAndMarkItsPresets)
{
    using Fail = std::function<void(const std::string&)>;
    // The three ways a failure reaches the window. They are called directly, since only the
    // window's reaction matters here and not the message that would cause it.
    const Fail timeout = [&](const std::string& k) { m_wnd->onPresetInvokeTimeout(k); };
    const Fail error = [&](const std::string& k) { m_wnd->onPresetInvokeErr(k, "busy"); };
    const Fail heartbeat = [&](const std::string& k) { m_wnd->onHeartBeatTimeout("Left", k); };
    struct Page {
        tqPageFrame* page;
        std::string shown;
        std::string other; // same model, not shown
    };
    // The second device has the same model as the shown one, so a window that compared the model
    // instead of the full key would mark the wrong device's page and fail the last rows.
    const Page pages[] = {{page(), kA, kB}, {m_wnd->tq61wPage(), kD, kE}};
    struct Row {
        const char* name;
        Fail fail;
        bool ofShown;
    };
    const Row rows[] = {
        {"recall timeout", timeout, true},
        {"recall error", error, true},
        {"heartbeat", heartbeat, true},
        {"another device's timeout", timeout, false},
        {"another device's heartbeat", heartbeat, false},
    };
    for (const Page& p : pages) {
        QWidget* presets = p.page->findChild<QWidget*>(QStringLiteral("widget_presetroi"));
        ASSERT_NE(presets, nullptr);
        // The mark is recognised by its red in the style sheet of the preset area.
        auto marked = [&] { return presets->styleSheet().contains(QLatin1String("255,0,0")); };
        for (const Row& r : rows) {
            const std::string at = p.page->metaObject()->className() + std::string(": ") + r.name;
            // Opening the page again rebuilds it and so removes the mark that the row before may
            // have left.
            m_wnd->openDevicePage(p.shown);
            ASSERT_EQ(m_wnd->stackedWidget()->currentWidget(), p.page) << at;
            ASSERT_FALSE(marked()) << at << ": each build clears the mark";
            // The failure arrives while the page's "Please Wait..." runs, as a report would.
            bool stillOpen = false;
            // Runs inside the modal loop of showProgress. A failure of the shown device must
            // already have closed the dialog when fail returns; for another device it stays open,
            // and the hook stops it so that the row can end.
            whenModalShown([&](QWidget* w) {
                r.fail(r.ofShown ? p.shown : p.other);
                stillOpen = w->isVisible();
                if (stillOpen)
                    p.page->stopProgress();
            });
            // Ten seconds is long enough that the bar cannot run out by itself before the failure
            // is delivered, which would look like a stopped progress.
            p.page->showProgress(10000);
            EXPECT_EQ(stillOpen, !r.ofShown) << at;
            EXPECT_EQ(marked(), r.ofShown) << at;
            EXPECT_EQ(m_wnd->stackedWidget()->currentWidget(), p.page) << at;
        }
        // While the project page is shown nothing is marked, but the text is shown all the same.
        m_wnd->openDevicePage(p.shown);
        m_wnd->stackedWidget()->setCurrentIndex(MainWnd::ProjectSlot);
        // Drops the texts of the rows above, so the comparison below sees this one timeout alone.
        m_texts.clear();
        timeout(p.shown);
        EXPECT_FALSE(marked());
        EXPECT_EQ(m_wnd->stackedWidget()->currentIndex(), int(MainWnd::ProjectSlot));
        EXPECT_EQ(m_texts, std::vector<QString>{QStringLiteral("Recall Timeout!!!")});
    }
}

TEST_F(MainWndUnitsTest, LanguageAndFontReachTheDevicePages)
{
    const std::vector<QWidget*> pages = {page(), m_wnd->tq61wPage()};
    auto label = [](QWidget* p, const char* name) {
        QLabel* l = p->findChild<QLabel*>(QString::fromLatin1(name));
        EXPECT_NE(l, nullptr) << name;
        return l;
    };
    act(*m_wnd, "actionChinese")->trigger();
    for (QWidget* p : pages)
        EXPECT_EQ(label(p, "label_home")->text(), QStringLiteral("主页")) << p->metaObject()->className();
    act(*m_wnd, "actionEnglish")->trigger();
    for (QWidget* p : pages)
        EXPECT_EQ(label(p, "label_home")->text(), QStringLiteral("Home")) << p->metaObject()->className();

    act(*m_wnd, "action_font11")->trigger();
    for (QWidget* p : pages) {
        // The device name is drawn one point larger than the chosen size, 12 for 11, while the
        // other labels take the size as it is.
        EXPECT_EQ(label(p, "label_new_devname")->font().pointSize(), 12) << p->metaObject()->className();
        EXPECT_EQ(label(p, "label_home")->font().pointSize(), 11) << p->metaObject()->className();
    }
}

} // namespace
