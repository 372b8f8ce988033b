// The TQ61W page's signals through its hooker and the real server to fake backends on loopback:
// code, direction, channel, value, targets and batching of every connected signal, the FIR merge
// with each friend's cached record, the own-device actions with their texts. Expected payloads
// are written as the link format spells them, never built with the code under test.
#include "common/RtFid.h"
#include "common/RtHeader.h"
#include "common/rtmsg_params.h"
#include "orvikview/pages/sSevraTQ61WView.h"
#include "tests/orvikview/app/shell/TqHookerFixture.h"

#include <QStackedWidget>

#include <functional>

namespace {

using namespace tqhook;

// The page shows D, grouped with the TQ61W unit E, the TQ508RW unit A and a key no backend
// reported; the line array also holds C.
class TQ61WHookerTest : public TqPageTest
{
protected:
    // The base part builds the window, the server and the project used below, so it runs first,
    // and its fatal failure ends this function too.
    void SetUp() override
    {
        TqPageTest::SetUp();
        if (HasFatalFailure())
            return;
        // E shares the page's model and A does not, so one group covers signals that go to both
        // models as well as actions that must skip the other one.
        m_project.groups[kD] = {kD, kE, kA, kGhost};
        m_project.array = {kD, kE, kA, kC};
        page()->composeAddr = kD;
    }

    sSevraTQ61WView* page() { return m_wnd->tq61wPage(); }
};

// Works through a table in which each row is one signal and the message that D, E and A must each
// receive. D and E are on the m_61 link and A is on m_508, so every row also crosses both links
// and both models.
TEST_F(TQ61WHookerTest, EveryGroupSignalReachesItsDevicesAsItsCode)
{
    const vwData::drc drc = sampleDrc();
    const vwData::hlpf_pair hp = sampleHpf();
    const vwData::peq band = samplePeq();
    const vwData::delay delay = sampleDelay();
    vwData::noiseGate gate;
    // The three gate values all differ, so two swapped fields would change the expected text
    // -60.000000+10+200.
    gate.openms = 10;
    gate.closems = 200;
    gate.threshold = -60.0f;
    vwData::sigGen gen;
    gen.type = 0;
    // Chosen so that cutting and rounding give different results: 1000.9 is sent as 1000, while
    // rounding would send 1001.
    gen.freq = 1000.9f;
    gen.level = -20.0f;
    struct Row {
        const char* name;
        std::function<void()> emitIt;
        RtFid code;
        int dir;
        int index;
        json dt;
        // Gain, delay, the dynamics, the filters and the PEQ bands travel in batches. Mute,
        // inverse, feedback, signal generator, noise gate and the bypasses go out as single
        // messages.
        bool batch;
    };
    // In the joined texts the plus sign is only a separator, so a negative value follows it
    // directly: 1000+-20.000000+0 is frequency 1000, level -20 and type 0. Reals are written with
    // six decimals.
    const std::vector<Row> rows = {
        {"mute", [&] { emit page()->onsigMute(0, true, true); }, RtFid::Mute, 0, 0, true, false},
        {"inverse", [&] { emit page()->onsigInverse(1, false, true); }, RtFid::Inv, 1, 1, true, false},
        {"gain", [&] { emit page()->onsigDb(1, false, -3.3); }, RtFid::Gain, 1, 1, double(-3.3f), true},
        {"delay", [&] { emit page()->onsigDelay(0, true, delay); }, RtFid::Delay, 0, 0, 480, true},
        {"compress", [&] { emit page()->onsigCompress(1, false, drc); }, RtFid::Comp, 1, 1, kSampleDrcDt, true},
        {"limit", [&] { emit page()->onsigLimit(0, true, drc); }, RtFid::Limit, 0, 0, kSampleDrcDt, true},
        {"expand", [&] { emit page()->onsigExpand(0, true, drc); }, RtFid::Expand, 0, 0, kSampleDrcDt, true},
        {"feedback", [&] { emit page()->onsigFeedback(0, true, 3); }, RtFid::Feedback, 0, 0, 3, false},
        // freq+level+type: the frequency cut to whole hertz.
        {"sig gen", [&] { emit page()->onsigSigGen(0, true, gen); }, RtFid::SigGen, 0, 0, "1000+-20.000000+0", false},
        // threshold+open+close: the threshold first, as the link record holds it.
        {"noise gate", [&] { emit page()->onsigNoiseGate(0, true, gate); }, RtFid::NoiseGate, 0, 0,
         "-60.000000+10+200", false},
        {"hpf", [&] { emit page()->onsigHpf(0, true, hp); }, RtFid::Hpf, 0, 0, kSampleHpfDt, true},
        {"lpf", [&] { emit page()->onsigLpf(1, false, hp); }, RtFid::Lpf, 1, 1, kSampleHpfDt, true},
        {"peq", [&] { emit page()->onsigPeq(0, true, 3, band); }, RtFid::Peq, 0, 0, samplePeqDt(3), true},
        {"peq bypass", [&] { emit page()->onsigPeqBypass(0, true, true); }, RtFid::Bypass, 0, 0, "1+15", false},
        {"delay bypass", [&] { emit page()->onsigDelayBypass(1, false, true); }, RtFid::Bypass, 1, 1, "1+14", false},
        {"comp bypass", [&] { emit page()->onsigCompBypass(0, false, false); }, RtFid::Bypass, 1, 0, "0+20", false},
        {"limit bypass", [&] { emit page()->onsigLimitBypass(0, true, true); }, RtFid::Bypass, 0, 0, "1+21", false},
        {"expand bypass", [&] { emit page()->onsigExpandBypass(0, true, true); }, RtFid::Bypass, 0, 0, "1+22", false},
        {"feedback bypass", [&] { emit page()->onsigFeedbackBypass(0, true, true); }, RtFid::Bypass, 0, 0, "1+23",
         false},
        {"noise gate bypass", [&] { emit page()->onsigNoiseGateBypass(0, true, false); }, RtFid::Bypass, 0, 0, "0+24",
         false},
        {"sig gen bypass", [&] { emit page()->onsigSigGenBypass(0, true, true); }, RtFid::Bypass, 0, 0, "1+25", false},
        {"fir bypass", [&] { emit page()->onsigFirBypass(0, true, true); }, RtFid::Bypass, 0, 0, "1+18", false},
    };
    // The set has three members and exactly three messages are required, so each device is reached
    // once, in whatever order the two links deliver.
    const std::set<std::string> group = {kD, kE, kA};
    for (const Row& r : rows) {
        // Messages, texts and batch counts all have to start afresh here, because a batched row
        // expects a count of exactly 1 on each link.
        clear();
        r.emitIt();
        const std::vector<Msg> got = collect(3);
        ASSERT_EQ(got.size(), 3u) << r.name;
        std::set<std::string> targets;
        for (const Msg& m : got) {
            targets.insert(m.header.composeAddr);
            EXPECT_EQ(m.code, fidByte(r.code)) << r.name;
            EXPECT_EQ(int(m.header.dir), r.dir) << r.name;
            EXPECT_EQ(int(m.header.index), r.index) << r.name;
            EXPECT_EQ(m.json["dt"], r.dt) << r.name;
            EXPECT_EQ(m.batch >= 0, r.batch) << r.name;
        }
        EXPECT_EQ(targets, group) << r.name << ": the unknown friend is left out";
        // A batch spanning both links leaves as one batch on each.
        if (r.batch) {
            // D and E share the one batch on this link. A is alone on the other link and still
            // gets its message as a batch.
            EXPECT_EQ(m_61->batchCount(), 1) << r.name;
            EXPECT_EQ(m_508->batchCount(), 1) << r.name;
        }
        EXPECT_TRUE(m_texts.empty()) << r.name << ": edits show no text";
    }
}

// Only D has a cached FIR record before the edit. The signal carries just coefficients, so the
// type in each outgoing message shows which record it was built from: 2 for D, and the default 0
// for E and A.
TEST_F(TQ61WHookerTest, FirKeepsEachFriendsCachedRecordAndReplacesItsCoefficients)
{
    rtmsg::FirParam cached;
    cached.type = 2;
    // Three old coefficients against two new ones: a merge that only overwrote the front would
    // leave 3.0 at the end and fail the comparison below.
    cached.coefs = {1.0f, 2.0f, 3.0f};
    m_wnd->server().setFir(RtHeader(kD, 0, true, 1), cached);
    // Setting the record also sends it. Waiting for that message before clear() keeps it from
    // arriving later and being counted among the three.
    collect(1);
    clear();
    vwData::firData data;
    data.coeffs = {0.5f, -0.25f};
    emit page()->onsigFir(0, true, data);
    const std::vector<Msg> got = collect(3);
    ASSERT_EQ(got.size(), 3u);
    // Sorted by address because the two links may deliver in any order. Three keys from three
    // messages mean one message for each device.
    std::map<std::string, Msg> byKey;
    for (const Msg& m : got) {
        EXPECT_EQ(m.code, fidByte(RtFid::Fir));
        EXPECT_EQ(m.batch, -1) << "one message per device";
        byKey[m.header.composeAddr] = m;
    }
    ASSERT_EQ(byKey.size(), 3u);
    // Both numbers are exact in binary, so the floats that were sent equal these doubles without
    // any tolerance.
    const json coefs = json::array({0.5, -0.25});
    EXPECT_EQ(byKey[kD].json["type"], 2) << "the cached type stays";
    EXPECT_EQ(byKey[kE].json["type"], 0) << "no cached record: the default one";
    EXPECT_EQ(byKey[kA].json["type"], 0);
    for (const std::string& key : {kD, kE, kA})
        EXPECT_EQ(byKey[key].json["dt"], coefs) << key;
    // E had no record before, so this shows that sending also fills the cache, and with the new
    // coefficients.
    EXPECT_EQ(m_wnd->server().getFir(RtHeader(kE, 0, true, 1)).coefs, data.coeffs) << "cached as sent";
}

// D has friends in its group, but each of these actions must give one unbatched message for D
// alone. The LED switch is the only one here that shows no text.
TEST_F(TQ61WHookerTest, OwnDeviceActionsReachThePageDeviceOnlyAndShowTheirText)
{
    struct Row {
        const char* name;
        std::function<void()> emitIt;
        RtFid code;
        // Expected payload; null means it is not compared. False is not null, so the row that
        // switches the LED off is still checked.
        json dt;
        // Expected status text; an empty one means that no text may appear at all.
        QString text;
    };
    const std::vector<Row> rows = {
        {"led on", [&] { emit page()->onsigLed(true); }, RtFid::Led, true, QString()},
        {"led off", [&] { emit page()->onsigLed(false); }, RtFid::Led, false, QString()},
        {"save to pc", [&] { emit page()->onsigSaveToPc(QStringLiteral("/tmp/d.scene")); }, RtFid::FileSave, nullptr,
         QStringLiteral("Export To (/tmp/d.scene)")},
        {"rename", [&] { emit page()->onsigDeviceRename(QStringLiteral("Sub")); }, RtFid::DeviceRename, nullptr,
         QStringLiteral("Device Rename to (Sub)")},
        {"remove", [&] { emit page()->onsigPresetRemove(4); }, RtFid::PresetRemove, nullptr,
         QStringLiteral("Delete Preset (4)")},
        {"recall", [&] { emit page()->onsigPresetCall(3); }, RtFid::PresetInvoke, nullptr,
         QStringLiteral("Recall Preset (3)")},
        {"save as", [&] { emit page()->onsigPresetSaveas(2, 5); }, RtFid::PresetSaveAs, nullptr,
         QStringLiteral("Save as Preset (2)->(5)")},
        {"preset rename", [&] { emit page()->onsigPresetRename(2, QStringLiteral("Live")); }, RtFid::PresetRename,
         nullptr, QStringLiteral("Preset (2) Rename (Live)")},
    };
    for (const Row& r : rows) {
        clear();
        r.emitIt();
        const std::vector<Msg> got = collect(1);
        ASSERT_EQ(got.size(), 1u) << r.name;
        EXPECT_EQ(got[0].code, fidByte(r.code)) << r.name;
        EXPECT_EQ(got[0].header.composeAddr, kD) << r.name;
        EXPECT_EQ(got[0].batch, -1) << r.name;
        if (!r.dt.is_null()) {
            EXPECT_EQ(got[0].json["dt"], r.dt) << r.name;
        }
        if (r.text.isEmpty()) {
            EXPECT_TRUE(m_texts.empty()) << r.name;
        } else {
            ASSERT_EQ(m_texts.size(), 1u) << r.name;
            EXPECT_EQ(m_texts[0], r.text) << r.name;
        }
    }
    // Checked once after the loop: of all the rows only the device rename reaches the project, and
    // it does so under D's key.
    EXPECT_EQ(m_project.renames, (std::vector<QString>{QString::fromStdString(kD) + "=Sub"}));
}

// Two actions that pick their targets differently. A scene file goes only to group members of the
// page's model, while a preset save goes to the whole line array whatever the model.
TEST_F(TQ61WHookerTest, LoadFromPcSkipsTheOtherModelAndPresetSaveTakesTheWholeArray)
{
    clear();
    emit page()->onsigLoadFromPc(QStringLiteral("/tmp/e.scene"));
    std::vector<Msg> got = collect(2);
    ASSERT_EQ(got.size(), 2u) << "the TQ508RW friend would refuse a TQ61W image";
    // E and D share a link, so their order is the order of sending: the friend first and the
    // page's own device last.
    EXPECT_EQ(got[0].header.composeAddr, kE);
    EXPECT_EQ(got[1].header.composeAddr, kD);
    EXPECT_EQ(m_508->receivedCount(), 0u);
    ASSERT_EQ(m_texts.size(), 1u);
    EXPECT_EQ(m_texts[0], QStringLiteral("Import From (/tmp/e.scene)"));

    clear();
    emit page()->onsigPresetSave(7);
    // A and C were left out of the import above but take part here, which makes four messages.
    // They are compared as a set since they come over two links.
    got = collect(4);
    std::set<std::string> targets;
    for (const Msg& m : got) {
        EXPECT_EQ(m.code, fidByte(RtFid::PresetSave));
        targets.insert(m.header.composeAddr);
    }
    EXPECT_EQ(targets, (std::set<std::string>{kD, kE, kA, kC}));
    // One save of the array is recorded, under the page device's key, however many devices stored
    // the preset.
    EXPECT_EQ(m_project.arraySaves, std::vector<std::string>{kD});
    ASSERT_EQ(m_texts.size(), 1u);
    EXPECT_EQ(m_texts[0], QStringLiteral("Saved Preset (7)"));
}

// Solo and return are sent while D is on the page and must give no message. The later signals are
// sent with an empty address, and they cover an own-device action, group edits, the FIR path and a
// bypass.
TEST_F(TQ61WHookerTest, SoloReturnAndAPageWithNoDeviceSendNothing)
{
    // The device page has to be in front first, so that the switch to the project page can be
    // seen.
    m_wnd->stackedWidget()->setCurrentIndex(MainWnd::TQ61WSlot);
    ASSERT_EQ(m_wnd->stackedWidget()->currentWidget(), page());
    clear();
    emit page()->onsigSolo(0, true, true);
    emit page()->onsigReturn();
    EXPECT_EQ(m_wnd->stackedWidget()->currentIndex(), int(MainWnd::ProjectSlot));
    page()->composeAddr.clear();
    emit page()->onsigLed(true);
    emit page()->onsigFeedback(0, true, 2);
    emit page()->onsigFir(0, true, vwData::firData{{1.0f}});
    emit page()->onsigExpand(0, true, vwData::drc{});
    emit page()->onsigSigGenBypass(0, true, true);
    // Gives anything the signals may have queued a chance to go out before the marker.
    QCoreApplication::processEvents();
    // A marker the backends do get, sent last: nothing before it arrived.
    page()->composeAddr = kE;
    emit page()->onsigLed(true);
    // E has no group entry of its own, so the marker makes exactly one message, and any earlier
    // one would raise the count.
    const std::vector<Msg> got = collect(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].header.composeAddr, kE);
    // Covers the whole test: neither the signals without a device nor the LED marker may show a
    // text.
    EXPECT_TRUE(m_texts.empty());
}

} // namespace
