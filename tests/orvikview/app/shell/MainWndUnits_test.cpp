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
#include "orvikview/views/viewPushers.h"
#include "tests/orvikview/GuiTestApp.h"
#include "tests/orvikview/MainWndLookup.h"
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

using Msg = fakes::FakeBackend::Message;
using json = nlohmann::json;

const std::string kA = "Speaker/TQ508RW/10.0.0.1";
const std::string kB = "Speaker/TQ508RW/10.0.0.2";
const std::string kC = "Speaker/TQ508RW/10.0.0.3";
const std::string kD = "Speaker/TQ61W/10.0.0.4";
const std::string kE = "Speaker/TQ61W/10.0.0.5";
const std::string kF = "Speaker/TQ61W/10.0.0.6";
const std::string kG = "Speaker/TQ61W/10.0.0.7";
// Same backend, another type word: never a speaker.
const std::string kProc = "Processor/TQ61W/10.0.0.9";

class NoLauncher : public BackendLauncher
{
public:
    Result launch(const QString&, const QString&) override
    {
        Result r;
        r.started = true;
        return r;
    }
};

class FakeProject : public DefaultProjectSeam
{
public:
    void setUnitMute(const std::string& k, bool m) override { mutes.push_back(k + (m ? " on" : " off")); }
    void setUnitLight(const std::string& k, bool on) override { lights.push_back(k + (on ? " on" : " off")); }

    std::vector<std::string> mutes;
    std::vector<std::string> lights;
};

class MainWndUnitsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        guiTestApp();
        ASSERT_TRUE(m_dir.isValid());
        m_config = std::make_unique<AppConfig>(m_dir.filePath("backends/cfg_orvik.ini").toStdString(), "");
        m_config->value("[lang]") = "1";
        MainWnd::Services s;
        s.config = m_config.get();
        s.launcher = &m_launcher;
        s.serverPort = 0;
        s.workingDir = m_dir.path();
        m_wnd = std::make_unique<MainWnd>(nullptr, std::move(s));
        m_wnd->setProjectLinks(&m_project);
        QObject::connect(m_wnd.get(), qOverload<QString, int>(&MainWnd::onsigMsg),
                         [this](QString t, int) { m_texts.push_back(t); });
        m_508 = std::make_unique<fakes::FakeBackend>(m_wnd->server().serverPort());
        m_61 = std::make_unique<fakes::FakeBackend>(m_wnd->server().serverPort());
        ASSERT_TRUE(m_508->connect());
        ASSERT_TRUE(m_61->connect());
        m_508->announce("Speaker", "TQ508RW");
        m_508->announceNetKeys({"TQ508RW"});
        m_61->announce("Speaker", "TQ61W");
        m_61->announce("Processor", "TQ61W");
        m_61->announceNetKeys({"TQ61W"});
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_wnd->netSearchMenu()->actions().size() == 2; }, 5000));
    }

    // Reports the devices from the backend of their model and waits until the server knows them.
    void report(const std::vector<std::string>& keys)
    {
        for (const std::string& key : keys) {
            const std::string::size_type a = key.find('/'), b = key.rfind('/');
            const std::string ty1 = key.substr(0, a), model = key.substr(a + 1, b - a - 1), addr = key.substr(b + 1);
            fakes::FakeBackend& backend = model == "TQ508RW" ? *m_508 : *m_61;
            ASSERT_TRUE(backend.reportPhyHeader(fakes::FakeBackend::makeHeader(ty1, model, addr, "U" + addr)));
        }
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                for (const std::string& key : keys)
                    if (!m_wnd->server().isServed(key))
                        return false;
                return true;
            },
            5000));
    }

    sSevraTQ508RWView* page() { return m_wnd->tq508rwPage(); }

    // Runs `op`, which must open the progress dialog; returns the length it was given in ms
    // (the dialog is closed as soon as it is seen), or -1 when none opened.
    int progressMsOf(const std::function<void()>& op)
    {
        int ms = -1;
        whenModalShown([&](QWidget* w) {
            auto* p = qobject_cast<dlgProgress*>(w);
            ASSERT_NE(p, nullptr) << "expected the progress dialog";
            ms = p->tickMs * 100;
            p->finish();
        });
        op();
        return ms;
    }

    // Everything both backends received, once `count` messages are there.
    std::vector<Msg> collect(std::size_t count)
    {
        auto total = [&] { return m_508->receivedCount() + m_61->receivedCount(); };
        EXPECT_TRUE(QTest::qWaitFor([&] { return total() >= count; }, 5000)) << "got " << total();
        QCoreApplication::processEvents();
        std::vector<Msg> all = m_508->received();
        for (const Msg& m : m_61->received())
            all.push_back(m);
        return all;
    }

    void clear()
    {
        m_508->clearReceived();
        m_61->clearReceived();
        m_texts.clear();
        m_project.mutes.clear();
        m_project.lights.clear();
    }

    QTemporaryDir m_dir;
    MsgBox::Override m_noBoxes{[](const MsgBox::Request&) { return int(QMessageBox::Ok); }};
    NoLauncher m_launcher;
    std::unique_ptr<AppConfig> m_config;
    FakeProject m_project;
    std::unique_ptr<MainWnd> m_wnd;
    std::unique_ptr<fakes::FakeBackend> m_508;
    std::unique_ptr<fakes::FakeBackend> m_61;
    std::vector<QString> m_texts;
};

QString q(const std::string& s)
{
    return QString::fromStdString(s);
}

TEST_F(MainWndUnitsTest, FileRequestsReachTheUnitsBackendAndLoadingFollowsTheCachedMute)
{
    report({kA, kD});
    // Cached as a report would leave it: A's input 0 muted, D's not.
    m_wnd->server().setMute(RtHeader(kA, 0, true, 1), true);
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
        clear();
        const int ms = r.progressMs < 0 ? (r.op(), -1) : progressMsOf(r.op);
        EXPECT_EQ(ms, r.progressMs) << r.name;
        const std::vector<Msg> got = collect(1);
        ASSERT_EQ(got.size(), 1u) << r.name;
        EXPECT_EQ(got[0].code, fidByte(r.code)) << r.name;
        EXPECT_EQ(got[0].header.composeAddr, r.key) << r.name;
        const std::string sent = r.code == RtFid::FileSave ? rtmsg::buildFileSave(RtHeader(r.key), r.path)
                                                           : rtmsg::buildFileImport(RtHeader(r.key), r.path);
        EXPECT_EQ(got[0].json["dt"], json::parse(sent)["dt"]) << r.name;
        EXPECT_EQ(m_project.mutes, r.mutes) << r.name;
        EXPECT_TRUE(m_texts.empty()) << r.name;
    }
}

TEST_F(MainWndUnitsTest, VirtualDeviceGoesToTheBackendThatSearchesItsModel)
{
    clear();
    m_wnd->createVirtualDevice(QStringLiteral("Speaker"), QStringLiteral("TQ61W"), QStringLiteral("V-1"));
    const std::vector<Msg> got = collect(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(m_61->receivedCount(), 1u);
    EXPECT_EQ(got[0].code, fidByte(RtFid::CreateVir));
    EXPECT_EQ(got[0].header.composeAddr, "Speaker/TQ61W/V-1");
}

TEST_F(MainWndUnitsTest, SyncCopiesTheMuteToEveryFriendThenRunsTheProgressPerFriend)
{
    report({kA, kB, kC, kD, kE, kF, kG});
    m_wnd->server().setMute(RtHeader(kD, 0, true, 1), true);
    collect(1);
    struct Row {
        std::string key;
        std::set<std::string> friends;
        int progressMs;
        const char* mute;
    };
    const std::vector<Row> rows = {
        {kA, {kB, kC, kD}, 1500, " off"},
        {kD, {kE, kF, kG}, 3000, " on"},
        {kA, {}, 0, " off"},
    };
    for (const Row& r : rows) {
        clear();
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
        std::vector<std::string> mutes = {r.key + r.mute};
        for (const std::string& f : r.friends)
            mutes.push_back(f + r.mute);
        EXPECT_EQ(m_project.mutes, mutes) << r.key;
        const std::vector<Msg> got = collect(1);
        ASSERT_EQ(got.size(), 1u) << r.key;
        EXPECT_EQ(got[0].code, fidByte(RtFid::DeviceSync)) << r.key;
        EXPECT_EQ(got[0].json["base"], r.key);
        EXPECT_EQ(got[0].json["src"], json(r.friends));
        EXPECT_EQ((r.key == kA ? m_508 : m_61)->receivedCount(), 1u) << "the base's own backend";
    }
}

TEST_F(MainWndUnitsTest, SpeakerLedsGoOffForEverySpeakerAndOnlyForSpeakers)
{
    report({kProc});
    clear();
    act(*m_wnd, "actionTurn_off_all_speaker_LEDs")->trigger();
    // A marker the backend does get, sent last: nothing before it arrived.
    m_wnd->saveUnitFile(q(kProc), QStringLiteral("/tmp/marker"));
    std::vector<Msg> got = collect(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].code, fidByte(RtFid::FileSave)) << "no LED for a device that is no speaker";
    EXPECT_TRUE(m_project.lights.empty());

    report({kA, kB, kD});
    clear();
    act(*m_wnd, "actionTurn_off_all_speaker_LEDs")->trigger();
    got = collect(3);
    std::set<std::string> targets;
    for (const Msg& m : got) {
        EXPECT_EQ(m.code, fidByte(RtFid::Led));
        EXPECT_EQ(m.json["dt"], json::parse(rtmsg::buildLed(RtHeader(kA), false))["dt"]);
        targets.insert(m.header.composeAddr);
    }
    EXPECT_EQ(targets, (std::set<std::string>{kA, kB, kD}));
    std::sort(m_project.lights.begin(), m_project.lights.end());
    EXPECT_EQ(m_project.lights, (std::vector<std::string>{kA + " off", kB + " off", kD + " off"}));
}

TEST_F(MainWndUnitsTest, FailuresOfTheShownDeviceStopItsProgressAndMarkItsPresets)
{
    report({kA, kB});
    QWidget* presets = page()->findChild<QWidget*>(QStringLiteral("widget_presetroi"));
    ASSERT_NE(presets, nullptr);
    auto marked = [&] { return presets->styleSheet().contains(QLatin1String("255,0,0")); };
    struct Row {
        const char* name;
        std::string key;
        std::function<void(const std::string&)> fail;
        bool marks;
    };
    const std::vector<Row> rows = {
        {"recall timeout", kA, [&](const std::string& k) { m_wnd->onPresetInvokeTimeout(k); }, true},
        {"recall error", kA, [&](const std::string& k) { m_wnd->onPresetInvokeErr(k, "busy"); }, true},
        {"heartbeat", kA, [&](const std::string& k) { m_wnd->onHeartBeatTimeout("Left", k); }, true},
        {"another device's timeout", kB, [&](const std::string& k) { m_wnd->onPresetInvokeTimeout(k); }, false},
        {"another device's heartbeat", kB, [&](const std::string& k) { m_wnd->onHeartBeatTimeout("Right", k); }, false},
    };
    for (const Row& r : rows) {
        m_wnd->openDevicePage(kA);
        ASSERT_EQ(m_wnd->stackedWidget()->currentWidget(), page()) << r.name;
        ASSERT_FALSE(marked()) << r.name << ": each build clears the mark";
        // The failure arrives while the page's "Please Wait..." runs, as a report would.
        bool stillOpen = false;
        whenModalShown([&](QWidget* w) {
            r.fail(r.key);
            stillOpen = w->isVisible();
            if (stillOpen)
                page()->stopProgress();
        });
        page()->showProgress(10000);
        EXPECT_EQ(stillOpen, !r.marks) << r.name;
        EXPECT_EQ(marked(), r.marks) << r.name;
        EXPECT_EQ(m_wnd->stackedWidget()->currentWidget(), page()) << r.name;
    }
    // While the project page is shown nothing is marked, but the text is shown all the same.
    m_wnd->openDevicePage(kA);
    m_wnd->stackedWidget()->setCurrentIndex(MainWnd::ProjectSlot);
    m_texts.clear();
    m_wnd->onPresetInvokeTimeout(kA);
    EXPECT_FALSE(marked());
    EXPECT_EQ(m_wnd->stackedWidget()->currentIndex(), int(MainWnd::ProjectSlot));
    EXPECT_EQ(m_texts, std::vector<QString>{QStringLiteral("Recall Timeout!!!")});
}

TEST_F(MainWndUnitsTest, MetersAndRebuildsReachOnlyTheShownDevice)
{
    report({kA, kB});
    m_wnd->openDevicePage(kA);
    ASSERT_EQ(m_wnd->stackedWidget()->currentWidget(), page());
    viewPushers* strip = page()->inStrip();
    m_wnd->onVoltage(kA, true, 0, false, 236);
    const int shown = strip->volume(0);
    EXPECT_NE(shown, 0) << "the shown device's meter";
    m_wnd->onVoltage(kB, true, 0, false, 200);
    EXPECT_EQ(strip->volume(0), shown) << "another device's meter";

    // A rebuild reads the caches the backend has just refilled.
    RtHeader in(kA, 0, true, 1);
    m_wnd->server().setDb(in, -9.5f, {});
    m_wnd->reloadShownPage(kB);
    EXPECT_DOUBLE_EQ(strip->db(0), 0.0) << "another device's rebuild";
    m_wnd->reloadShownPage(kA);
    EXPECT_DOUBLE_EQ(strip->db(0), -9.5);

    // With the project page shown neither reaches the page, nor is the page shown again.
    const int meter = strip->volume(0); // the rebuild cleared it
    m_wnd->stackedWidget()->setCurrentIndex(MainWnd::ProjectSlot);
    m_wnd->server().setDb(in, -3.0f, {});
    m_wnd->reloadShownPage(kA);
    m_wnd->onVoltage(kA, true, 0, false, 200);
    EXPECT_EQ(m_wnd->stackedWidget()->currentIndex(), int(MainWnd::ProjectSlot));
    EXPECT_DOUBLE_EQ(strip->db(0), -9.5);
    EXPECT_EQ(strip->volume(0), meter);
}

TEST_F(MainWndUnitsTest, TheModelWordPicksThePageNotAWordElsewhereInTheKey)
{
    // An LN-line device whose id holds a TQ model name and "3100".
    const std::string ln = "Digital Processor/\xCE\xA3"
                           "c5700/TQ508RW-3100";
    m_61->announce("Digital Processor", "\xCE\xA3"
                                        "c5700");
    ASSERT_TRUE(m_61->reportPhyHeader(fakes::FakeBackend::makeHeader("Digital Processor",
                                                                     "\xCE\xA3"
                                                                     "c5700",
                                                                     "TQ508RW-3100", "LN")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_wnd->server().deviceHeader(ln) != nullptr; }, 5000));
    const struct {
        std::string key;
        std::string model;
    } rows[] = {{kA, "TQ508RW"},
                {kD, "TQ61W"},
                {ln, "\xCE\xA3"
                     "c5700"},
                {"Speaker", ""},
                {"Speaker/TQ61W", "TQ61W"}};
    for (const auto& r : rows)
        EXPECT_EQ(MainWnd::modelWordOf(r.key), r.model) << r.key;
    m_wnd->openDevicePage(ln);
    EXPECT_NE(m_wnd->stackedWidget()->currentWidget(), page());
    EXPECT_TRUE(page()->composeAddr.empty());
}

TEST_F(MainWndUnitsTest, LanguageAndFontReachTheDevicePages)
{
    const std::vector<QWidget*> pages = {page()};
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
        EXPECT_EQ(label(p, "label_new_devname")->font().pointSize(), 12) << p->metaObject()->className();
        EXPECT_EQ(label(p, "label_home")->font().pointSize(), 11) << p->metaObject()->className();
    }
}

} // namespace
