// The main window's LN page against a fake backend on loopback: the cached state fills the page,
// every page signal leaves as one message for the page's device, meters reach only the shown
// device, status lines, failures and a smaller unit after a larger one.
#include "common/AppConfig.h"
#include "common/RtFid.h"
#include "common/rtmsg.h"
#include "orvikview/app/dhcp/DhcpServer.h"
#include "orvikview/app/kit/MsgBox.h"
#include "orvikview/app/kit/ProjectSeam.h"
#include "orvikview/app/shell/BackendLauncher.h"
#include "orvikview/app/shell/DeviceFamilies.h"
#include "orvikview/app/shell/MainWnd.h"
#include "orvikview/pages/CLnView.h"
#include "orvikview/pages/sTovikVrView.h"
#include "orvikview/views/dlgGroup.h"
#include "orvikview/views/viewDelay.h"
#include "orvikview/views/viewPeqHlpf.h"
#include "orvikview/views/viewPushers.h"
#include "orvikview/views/viewRoute.h"
#include "tests/orvikview/GuiTestApp.h"
#include "tests/support/FakeBackend.h"

#include <QLabel>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

using fakes::FakeBackend;

// Reports each launch as started without creating a process, so the only backend on the link is
// the FakeBackend that the fixture connects by hand.
class NoLaunch : public BackendLauncher
{
public:
    Result launch(const QString&, const QString&) override
    {
        Result r;
        // Only the started flag is set; the other fields of the result keep their defaults, as
        // there is no process to describe.
        r.started = true;
        return r;
    }
};

// Keeps the window away from a real DHCP server: start returns a default result, and the lease
// callback is dropped, so no lease reaches the window through it.
class NoDhcp : public DhcpServer
{
public:
    DhcpStartResult start(const std::string&) override { return {}; }
    void stop() override {}
    bool isRunning() const override { return false; }
    void setCallback(LeaseCallback) override {}
};

// Records each rename as key, one space, name, and does not pass it on to the base class. The key
// holds spaces of its own, so an entry has to be compared whole, not split.
class RenameSeam : public DefaultProjectSeam
{
public:
    void dev_rename(const QString& key, const QString& name) override { renames << key + " " + name; }
    QStringList renames;
};

// Used both for the announced line and for the headers built here, so the reported units belong to
// the line the backend announced.
const std::string kTy1 = "Digital Processor";

class MainWndLn : public ::testing::Test
{
protected:
    // The window is created before the first ASSERT because gtest runs TearDown even after a fatal
    // failure here, and TearDown dereferences it.
    void SetUp() override
    {
        guiTestApp();
        config = std::make_unique<AppConfig>(dir.filePath("backends/cfg_orvik.ini").toStdString(), "");
        // Set before the window is built; the status line tests compare against the English texts.
        config->value("[lang]") = "1";
        MainWnd::Services s;
        s.config = config.get();
        s.launcher = &launcher;
        s.dhcp = &dhcp;
        // Port 0 leaves the choice to the system, so parallel runs do not collide; the fake
        // backend asks the server for the port it really got.
        s.serverPort = 0;
        s.workingDir = dir.path();
        wnd = std::make_unique<MainWnd>(nullptr, s);
        wnd->setProjectLinks(&project);
        // The signal is overloaded, so the QString and int form is picked explicitly. The lambda
        // keeps the text alone, in order of arrival, and has no context object, so it stays
        // connected until the window is gone.
        QObject::connect(wnd.get(), qOverload<QString, int>(&MainWnd::onsigMsg),
                         [this](QString m, int) { messages << m; });
        ASSERT_TRUE(QTest::qWaitFor([this] { return wnd->serverStarted(); }, 5000));
        backend = std::make_unique<FakeBackend>(wnd->server().serverPort());
        ASSERT_TRUE(backend->connect());
        backend->announce(kTy1, "LN57");
    }
    // The fake backend goes first, while the window can still take the loss of the link, and the
    // window follows.
    void TearDown() override
    {
        wnd->setProjectLinks(nullptr);
        backend.reset();
        // Destroyed by hand because messages is declared after wnd and would otherwise be
        // destroyed before it; a status line raised while the window closes would then append to a
        // dead list.
        wnd.reset();
    }

    // A unit reported by the backend, with a few cached values; returns its key.
    std::string report(const std::string& model, const std::string& id, int ic, int oc)
    {
        kyv::devheader_ptr h = FakeBackend::makeHeader(kTy1, model, id, model + " Hall", ic, oc);
        // The current preset travels in the header, not in a message of its own; the page is later
        // expected to show 2.
        h->pid = 2;
        backend->reportPhyHeader(h);
        const std::string key = h->composeAddr();
        // Waiting runs the event loop, which the server needs to read its socket. It is an EXPECT
        // because ASSERT cannot be used in a function that returns a value.
        EXPECT_TRUE(QTest::qWaitFor([&] { return wnd->server().deviceHeader(key) != nullptr; }, 5000));
        return key;
    }
    // Writes without waiting for the window; call settle() before relying on the values having
    // arrived.
    void send(const std::string& text) { backend->sendRaw(text); }
    // Waits until the GUI has read everything the backend sent.
    void settle()
    {
        ASSERT_TRUE(QTest::qWaitFor([this] { return backend->peerHasReadAll(); }, 5000));
        // Runs one more pass of the event loop, for work that the last read has only queued.
        QCoreApplication::processEvents();
    }
    // What the GUI sent since the last call.
    std::vector<FakeBackend::Message> sent(std::size_t atLeast)
    {
        EXPECT_TRUE(QTest::qWaitFor([&] { return backend->receivedCount() >= atLeast; }, 5000));
        QTest::qWait(1); // let a stray second message arrive before it is counted
        QCoreApplication::processEvents();
        // Taken as a copy, since the backend's own list is emptied on the next line so that the
        // following call counts from zero.
        auto all = backend->received();
        backend->clearReceived();
        return all;
    }
    CLnView* page() { return wnd->lnPage(); }

    QTemporaryDir dir;
    std::unique_ptr<AppConfig> config;
    NoLaunch launcher;
    NoDhcp dhcp;
    RenameSeam project;
    // Answers every message box with Ok for as long as the fixture lives, so no modal box can
    // block a test.
    MsgBox::Override boxes{[](const MsgBox::Request&) { return int(QMessageBox::Ok); }};
    std::unique_ptr<MainWnd> wnd;
    std::unique_ptr<FakeBackend> backend;
    QStringList messages;
};

TEST_F(MainWndLn, PagesSitInTheirStackSlots)
{
    QStackedWidget* stack = wnd->stackedWidget();
    EXPECT_EQ(stack->widget(MainWnd::LnSlot), page());
    EXPECT_EQ(page()->objectName(), QStringLiteral("page_toviklnview"));
    EXPECT_EQ(stack->widget(MainWnd::TovikSlot), wnd->tovikPanel());
    EXPECT_EQ(wnd->tovikPanel()->objectName(), QStringLiteral("page_tovikvrView"));
    EXPECT_EQ(stack->currentIndex(), MainWnd::ProjectSlot);
}

// Every value is sent before the page is opened, so what the page shows must come from the
// server's cache and not from live updates.
TEST_F(MainWndLn, CachedStateFillsTheLn57Page)
{
    const std::string key = report("LN57", "5757", 4, 8);
    // The header takes the key, the channel counted from 0, and true for an input: this is the
    // gain that strip(true)->db(1) returns below.
    send(rtmsg::buildGain(RtHeader(key, 1, true, 1), -6.0f));
    send(rtmsg::buildMute(RtHeader(key, 2, false, 1), true));
    send(rtmsg::buildSolo(RtHeader(key, 3, false, 1), true));
    // 100 samples at 48 per millisecond are 2.0833 ms. Rounding to 2 ms would miss by 0.083, far
    // outside the tolerance of 0.0005.
    send(rtmsg::buildDelay(RtHeader(key, 3, false, 1), 100));
    // Inputs 0 and 2 get the same group id and inputs 1 and 3 get none, so the members found for
    // input 0 are exactly 0 and 2.
    send(rtmsg::buildGroupLink(RtHeader(key, 0, true, 1), 1));
    send(rtmsg::buildGroupLink(RtHeader(key, 2, true, 1), 1));
    send(rtmsg::buildGroupLink(RtHeader(key, 5, false, 1), 12)); // no such group on an 8-output unit
    send(rtmsg::buildRoute(RtHeader(key, 6, false, 1), {0, 0, 1, 0, 0, 0, 0, 0}));
    rtmsg::PeqParam peq;
    peq.eqid = 4;
    // The link and the view number the filter types differently: 3 here has to come out as 2 in
    // the view.
    peq.type = 3; // high shelf on the link
    peq.freq = 5000.0f;
    peq.gain = 4.5f;
    peq.Q = 0.9f;
    send(rtmsg::buildPeq(RtHeader(key, 1, false, 1), peq));
    send(rtmsg::buildPresetList(RtHeader(key), {"Talk", "Band", "NULL"}));
    // Without this wait the page could open on a half-filled cache.
    settle();

    wnd->openDevicePage(key);
    ASSERT_EQ(wnd->stackedWidget()->currentWidget(), page());
    EXPECT_EQ(page()->composeAddr, key);
    EXPECT_EQ(page()->inputCount(), 4);
    EXPECT_EQ(page()->outputCount(), 8);
    EXPECT_DOUBLE_EQ(page()->strip(true)->db(1), -6.0);
    EXPECT_TRUE(page()->strip(false)->isMute(2));
    EXPECT_NEAR(page()->delayView(false)->delayMs(3), 100 / 48.0, 0.0005) << "samples / 48, not whole ms";
    EXPECT_EQ(page()->inGroupDialog()->sameGroupMembers(0), (std::set<int>{0, 2}));
    EXPECT_EQ(page()->outGroupDialog()->sameGroupMembers(5), (std::set<int>{5})) << "a stray id stands alone";
    const vwData::peq band = page()->peqView(false)->peq(1, 4);
    EXPECT_EQ(band.type, 2) << "high shelf in the view's numbering";
    EXPECT_FLOAT_EQ(band.gain, 4.5f);
    EXPECT_EQ(page()->presetNames(), (QList<QString>{"Talk", "Band", "NULL"}));
    EXPECT_EQ(page()->currentPreset(), 2);
    EXPECT_EQ(page()->deviceName(), QStringLiteral("LN57 Hall"));
    EXPECT_TRUE(page()->selIsInput());
    EXPECT_EQ(page()->curIn(), 0);
}

// Each row emits one page signal and describes the single message it must cause. A signal that
// sends nothing, sends twice or addresses another device fails its row.
TEST_F(MainWndLn, EverySignalIsOneMessageForThePagesDevice)
{
    const std::string key = report("LN57", "5757", 4, 8);
    // A second unit on the same link, so that a message sent to the wrong key would have a real
    // device to hit.
    const std::string other = report("LN93", "9393", 8, 8);
    wnd->openDevicePage(key);
    ASSERT_EQ(page()->composeAddr, key);
    // Drops whatever was received while the units were reported and the page opened, so the first
    // row starts from zero.
    backend->clearReceived();

    // The view's order is attack, release, threshold, ratio, while the link wants threshold,
    // ratio, attack, release; four different numbers make a swapped field visible.
    vwData::drc drc{10.0f, 200.0f, -20.0f, 3.0f};
    vwData::peq eq{5, 800.0f, -3.0f, 2.0f}; // band-pass in the view, 2 on the link
    vwData::hlpf_pair hp{4, 90.0f};
    vwData::delay d;
    // The delay crosses the link in samples: 72 must arrive as 72, not as 1.5 ms.
    d.samples = 72;
    // What reaches the backend, written as the link format spells each member: "+"-joined fields
    // with six decimals per real, byte arrays as one number per byte.
    const auto bytes = [](const std::string& text) {
        nlohmann::json out = nlohmann::json::array();
        // The cast keeps bytes above 127 positive where char is signed: 0xC3 gives 195 and not
        // -61.
        for (const char c : text)
            out.push_back(int(static_cast<unsigned char>(c)));
        return out;
    };
    using J = nlohmann::json;
    const struct {
        // Run later, inside the loop. The lambdas capture by reference, so the values above must
        // stay alive and unchanged until then.
        std::function<void()> emitIt;
        RtFid code;
        // 0 for an input and 1 for an output, the reverse of the signals' flag, where true means
        // input.
        int dir;
        int index;
        // Only the members listed here are compared, so an additional member in the message goes
        // unnoticed unless it is checked separately.
        J members;
        const char* why;
        bool channel = true; // a channel command: its side and index are checked too
    } cases[] = {
        {[&] { emit page()->onsigMute(2, false, true); }, RtFid::Mute, 1, 2, {{"dt", true}}, "mute"},
        {[&] { emit page()->onsigInverse(1, true, true); }, RtFid::Inv, 0, 1, {{"dt", true}}, "polarity"},
        {[&] { emit page()->onsigSolo(3, false, true); }, RtFid::Solo, 1, 3, {{"dt", true}}, "solo"},
        {[&] { emit page()->onsigDb(0, true, -3.3); }, RtFid::Gain, 0, 0, {{"dt", double(-3.3f)}},
         "gain as the float nearest -3.3"},
        {[&] { emit page()->onsigDelay(5, false, d); }, RtFid::Delay, 1, 5, {{"dt", 72}}, "samples"},
        // threshold+ratio+attack+release
        {[&] { emit page()->onsigCompress(2, true, drc); }, RtFid::Comp, 0, 2,
         {{"dt", "-20.000000+3.000000+10.000000+200.000000"}}, ""},
        {[&] { emit page()->onsigLimit(7, false, drc); }, RtFid::Limit, 1, 7,
         {{"dt", "-20.000000+3.000000+10.000000+200.000000"}}, ""},
        // freq+gain+Q+type+eqid
        {[&] { emit page()->onsigPeq(3, false, 6, eq); }, RtFid::Peq, 1, 3, {{"dt", "800.000000+-3.000000+2.000000+2+6"}},
         "band from the signal, type through the table"},
        // cutoff+type
        {[&] { emit page()->onsigHpf(4, false, hp); }, RtFid::Hpf, 1, 4, {{"dt", "90.000000+4"}}, ""},
        {[&] { emit page()->onsigLpf(4, false, hp); }, RtFid::Lpf, 1, 4, {{"dt", "90.000000+4"}}, ""},
        {[&] { emit page()->onsigGroup(1, true, 1, 3); }, RtFid::GroupLink, 0, 1, {{"dt", 3}}, "only the new group"},
        {[&] {
             emit page()->onsigRouteChanged(6, {1, 0, 0, 0, 0, 0, 0, 0});
         },
         RtFid::Route, 1, 6, {{"dt", J::array({1.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0})}}, "an output's column"},
        {[&] { emit page()->onsigPresetCall(3); }, RtFid::PresetInvoke, 0, 0, {{"dt", 3}}, "", false},
        {[&] { emit page()->onsigPresetSave(2); }, RtFid::PresetSave, 0, 0, {{"dt", 2}}, "", false},
        {[&] { emit page()->onsigPresetRemove(3); }, RtFid::PresetRemove, 0, 0, {{"dt", 3}}, "", false},
        {[&] { emit page()->onsigPresetSaveas(2, 5); }, RtFid::PresetSaveAs, 0, 0, {{"dt", "2+5"}}, "", false},
        {[&] { emit page()->onsigPresetRename(2, QStringLiteral("Chor")); }, RtFid::PresetRename, 0, 0,
         {{"id", 2}, {"ina", bytes("Chor")}}, "no dt", false},
        {[&] { emit page()->onsigDeviceRename(QStringLiteral("Balkon")); }, RtFid::DeviceRename, 0, 0,
         {{"dt", bytes("Balkon")}}, "", false},
        {[&] { emit page()->onsigSaveToPc(QStringLiteral("/tmp/a.json")); }, RtFid::FileSave, 0, 0,
         {{"dt", bytes("/tmp/a.json")}}, "", false},
        {[&] { emit page()->onsigLoadFromPc(QStringLiteral("/tmp/b.json")); }, RtFid::FileImport, 0, 0,
         {{"dt", bytes("/tmp/b.json")}}, "", false},
    };
    for (const auto& c : cases) {
        c.emitIt();
        const auto msgs = sent(1);
        const std::string what = std::to_string(int(fidByte(c.code))) + " " + c.why;
        // Fatal, because the checks below index the first message.
        ASSERT_EQ(msgs.size(), 1u) << what;
        EXPECT_EQ(msgs[0].header.composeAddr, key) << what;
        EXPECT_EQ(msgs[0].code, fidByte(c.code)) << what;
        if (c.channel) {
            EXPECT_EQ(int(msgs[0].header.dir), c.dir) << what;
            EXPECT_EQ(int(msgs[0].header.index), c.index) << what;
        }
        // The comparison is exact. The gain passes through a float, so -3.3 arrives as about
        // -3.29999995, and the row expects double(-3.3f) for that reason.
        for (const auto& [member, value] : c.members.items())
            EXPECT_EQ(msgs[0].json[member], value) << what << " " << member;
        // The loop above cannot notice a surplus member, so the absence of dt needs a check of its
        // own.
        if (c.code == RtFid::PresetRename) {
            EXPECT_FALSE(msgs[0].json.contains("dt")) << what;
        }
    }
    // Exactly one entry: the device rename reaches the project, while the preset rename to Chor
    // must not.
    EXPECT_EQ(project.renames, QStringList{QString::fromStdString(key) + " Balkon"});
    EXPECT_EQ(wnd->server().deviceHeader(other)->name, "LN93 Hall") << "the other device is never touched";

    emit page()->onsigReturn();
    EXPECT_EQ(wnd->stackedWidget()->currentIndex(), MainWnd::ProjectSlot);
    EXPECT_EQ(backend->receivedCount(), 0u) << "return sends nothing";
}

TEST_F(MainWndLn, StatusLinesAndTheOfflineText)
{
    const std::string key = report("LN57", "5757", 4, 8);
    wnd->openDevicePage(key);
    const struct {
        std::function<void()> emitIt;
        QString expected;
    } cases[] = {
        {[&] { emit page()->onsigPresetSave(2); }, QStringLiteral("Saved successfully...")},
        {[&] { emit page()->onsigPresetCall(3); }, QStringLiteral("Switching presets (3)")},
        {[&] { emit page()->onsigPresetRemove(3); }, QStringLiteral("Successfully deleted preset (3)")},
        {[&] { emit page()->onsigPresetSaveas(2, 5); }, QStringLiteral("Save as (5) preset")},
        {[&] { emit page()->onsigPresetRename(2, "X"); }, QStringLiteral("Preset rename to: (X)")},
        {[&] { emit page()->onsigDeviceRename("Y"); }, QStringLiteral("Device renamed to: (Y)")},
        {[&] { emit page()->onsigSaveToPc("/tmp/e.json"); },
         QStringLiteral("Successfully exported file to: (/tmp/e.json)")},
        {[&] { emit page()->onsigLoadFromPc("/tmp/i.json"); }, QStringLiteral("Importing file: (/tmp/i.json)")},
    };
    for (const auto& c : cases) {
        // Cleared for each row, and compared right after the emit without running the event loop:
        // the line has to be raised synchronously, and there must be exactly one.
        messages.clear();
        c.emitIt();
        EXPECT_EQ(messages, QStringList{c.expected});
    }

    // Once no link serves the device, the success lines say so instead.
    backend->close();
    // The server learns of the closed link only through the event loop; emitting earlier could
    // still produce the success text.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !wnd->server().isServed(key); }, 5000));
    messages.clear();
    emit page()->onsigPresetSave(2);
    emit page()->onsigPresetRemove(3);
    emit page()->onsigSaveToPc("/tmp/e.json");
    ASSERT_EQ(messages.size(), 3);
    for (const QString& m : messages)
        EXPECT_TRUE(m.contains(QStringLiteral("is offline"))) << m.toStdString();
}

TEST_F(MainWndLn, MetersOnlyForTheShownDeviceAndFailuresMarkIt)
{
    const std::string key = report("LN57", "5757", 4, 8);
    const std::string other = report("LN93", "9393", 8, 8);
    // Meters are fed straight into the window's slot, without the link, so each result can be read
    // at once.
    wnd->onVoltage(key, false, 1, true, 20);
    EXPECT_EQ(page()->strip(false)->volume(1), 0) << "the page is not shown yet";
    wnd->openDevicePage(key);
    wnd->onVoltage(key, false, 1, true, 20);
    // The strip shows 66 minus the reported value: 66 - 20 = 46.
    EXPECT_EQ(page()->strip(false)->volume(1), 46);
    // Had this value been accepted, the strip would show 66 - 60 = 6.
    wnd->onVoltage(other, false, 1, true, 60);
    EXPECT_EQ(page()->strip(false)->volume(1), 46) << "another device's meter is dropped";
    wnd->onVoltage(key, true, 6, true, 60); // past the four inputs
    // 250 is limited to 66 first, so the strip shows 66 - 66 = 0 and not a negative level.
    wnd->onVoltage(key, true, 0, false, 250);
    EXPECT_EQ(page()->strip(true)->volume(0), 0) << "kept at 66";

    // The failure mark is the background in this widget's style sheet: transparent normally,
    // half-transparent red after a failure.
    QWidget* roi = page()->findChild<QWidget*>(QStringLiteral("widget_presetroi"));
    wnd->onPresetInvokeTimeout(other);
    EXPECT_TRUE(roi->styleSheet().contains(QStringLiteral("transparent"))) << "not the shown device";
    wnd->onPresetInvokeErr(key, "busy");
    EXPECT_TRUE(roi->styleSheet().contains(QStringLiteral("rgba(255,0,0,80)")));
    EXPECT_EQ(messages.last(), QStringLiteral("Recall Error: (busy)!!!"));
    wnd->openDevicePage(key);
    EXPECT_TRUE(roi->styleSheet().contains(QStringLiteral("transparent"))) << "the next load clears it";
    // The key in the second argument ties the timeout to the shown device, which is marked in the
    // same way as after a failed recall.
    wnd->onHeartBeatTimeout("LN57 Hall", key);
    EXPECT_TRUE(roi->styleSheet().contains(QStringLiteral("rgba(255,0,0,80)")));
}

TEST_F(MainWndLn, AnLn31AfterAnLn93WithOut8Selected)
{
    const std::string big = report("LN93", "9393", 8, 8);
    const std::string small = report("LN31", "3131", 2, 6);
    wnd->openDevicePage(big);
    // Index 7 is valid for eight outputs but not for the LN31, whose outputs run from 0 to 5; the
    // selection must move into that range when the smaller unit loads.
    page()->strip(false)->setSelected(7, false);
    ASSERT_EQ(page()->curOut(), 7);
    wnd->openDevicePage(small);
    EXPECT_EQ(page()->outputCount(), 6);
    EXPECT_LT(page()->curOut(), 6);
    page()->blockButtons();
    // 5 is the last output of the LN31, so the upper edge must still be selectable after the
    // change.
    emit page()->strip(false)->onSigItemSelectted(5, true);
    EXPECT_EQ(page()->curOut(), 5);
    wnd->onVoltage(small, false, 7, true, 10); // a meter the LN31 has not
    EXPECT_EQ(page()->routeView()->outputCount(), 6);

    // Out of range headers are kept within the page's eight channels.
    kyv::devheader_ptr wild = FakeBackend::makeHeader(kTy1, "LN93", "9999", "Wild", 40, -3);
    // Sent directly instead of through report(), with 40 inputs and -3 outputs; the page must cut
    // them to 8 and 0.
    backend->reportPhyHeader(wild);
    ASSERT_TRUE(QTest::qWaitFor([&] { return wnd->server().deviceHeader(wild->composeAddr()) != nullptr; }, 5000));
    wnd->openDevicePage(wild->composeAddr());
    EXPECT_EQ(page()->inputCount(), 8);
    EXPECT_EQ(page()->outputCount(), 0);
}

// Needs no window, as the family is chosen from the key text alone. The middle part between the
// slashes decides: LN31 in last place, or LN57 in a key without slashes, must not match.
TEST(MainWndLnKeys, TheModelWordPicksTheLnPage)
{
    const struct {
        const char* key;
        bool ln;
    } cases[] = {
        {"Digital Processor/LN57/5757", true},
        {"Digital Processor/LN31/1", true},
        {"Digital Processor/LN9300X/7", true},
        {"Speaker/TQ61W/192.168.5.5700", false}, // a model number in the address picks nothing
        {"Speaker/TQ508RW/LN31", false},
        {"no slashes LN57", false},
    };
    // A false row passes whichever other answer comes back; it only has to differ from the LN
    // family.
    for (const auto& c : cases)
        EXPECT_EQ(DeviceFamilies::forMeter(c.key) == DeviceFamilies::named("LN"), c.ln) << c.key;
}

TEST_F(MainWndLn, LanguageAndFontReachThePage)
{
    // The fixture starts in English, so switching to Chinese first makes both calls cause a
    // visible change.
    wnd->setChineseText();
    EXPECT_EQ(page()->findChild<QLabel*>(QStringLiteral("label_home"))->text(), QStringLiteral("主页"));
    wnd->setEnglishText();
    EXPECT_EQ(page()->findChild<QLabel*>(QStringLiteral("label_home"))->text(), QStringLiteral("Home"));
    wnd->applyFont(11, QString());
    // The device name label is drawn one point larger than the font asked for: 11 gives 12.
    EXPECT_EQ(page()->findChild<QLabel*>(QStringLiteral("label_new_devname"))->font().pointSize(), 12);
}

} // namespace
