// The TQ508RW page's signals through its hooker and the real server to fake backends on
// loopback: code, direction, channel, value, targets and batching of every connected signal,
// the project seam's updates and the status texts. Expected payloads are written as the link
// format spells them, field by field, never built with the converters and builders they test.
#include "common/RtFid.h"
#include "common/RtHeader.h"
#include "orvikview/pages/sSevraTQ508RWView.h"
#include "orvikview/views/viewDelay.h"
#include "orvikview/views/viewPeqHlpf.h"
#include "orvikview/views/viewPushers.h"
#include "tests/orvikview/app/shell/TqHookerFixture.h"

#include <QStackedWidget>

#include <functional>

namespace {

using namespace tqhook;

// The page shows A, grouped with B, the TQ61W unit D and a key no backend reported.
class HookerTest : public TqPageTest
{
protected:
    // A fatal failure in the base SetUp returns only from that function. Without the check this
    // body would go on to use a window and a project that may not have been built.
    void SetUp() override
    {
        TqPageTest::SetUp();
        if (HasFatalFailure())
            return;
        // The page's own device is part of its group. The last key has no backend, so a test that
        // expects three messages also proves that this member is left out.
        m_project.groups[kA] = {kA, kB, kD, kGhost};
        page()->composeAddr = kA;
    }

    sSevraTQ508RWView* page() { return m_wnd->tq508rwPage(); }
};

// Each row emits one page signal and describes the message that A, B and D must each receive. The
// lambdas hold the sample records by reference, so the samples have to stay alive until the loop
// is done.
TEST_F(HookerTest, EveryConnectedSignalReachesItsDevicesAsItsCode)
{
    const vwData::drc drc = sampleDrc();
    const vwData::hlpf_pair hp = sampleHpf();
    const vwData::peq band = samplePeq();
    const vwData::delay delay = sampleDelay();
    const std::set<std::string> group = {kA, kB, kD};
    struct Row {
        const char* name;
        std::function<void()> emitIt;
        RtFid code;
        // Direction byte in the header: 0 where the signal's second argument is true (input), 1
        // where it is false (output).
        int dir;
        int index;
        json dt;
        // True when the message has to arrive as part of a batch. A message sent on its own has a
        // negative batch number.
        bool batch;
    };
    // A bypass payload is the state, a plus sign and the block's code: switching the PEQ bypass on
    // gives 1+15, switching the compressor's off gives 0+20. Inputs, outputs and channels vary
    // between rows, so a fixed or swapped header field would show.
    const std::vector<Row> rows = {
        {"mute", [&] { emit page()->onsigMute(2, true, true); }, RtFid::Mute, 0, 2, true, false},
        {"inverse", [&] { emit page()->onsigInverse(1, false, true); }, RtFid::Inv, 1, 1, true, false},
        // A real travels as the float nearest the page's double, widened again.
        {"gain", [&] { emit page()->onsigDb(2, true, -3.3); }, RtFid::Gain, 0, 2, double(-3.3f), true},
        {"delay", [&] { emit page()->onsigDelay(0, false, delay); }, RtFid::Delay, 1, 0, 480, true},
        // threshold+ratio+attack+release; the attack and release are the view record's 100 ms.
        {"compress", [&] { emit page()->onsigCompress(0, false, drc); }, RtFid::Comp, 1, 0,
         kSampleDrcDt, true},
        {"limit", [&] { emit page()->onsigLimit(0, false, drc); }, RtFid::Limit, 1, 0, kSampleDrcDt, true},
        {"hpf", [&] { emit page()->onsigHpf(0, true, hp); }, RtFid::Hpf, 0, 0, kSampleHpfDt, true},
        {"lpf", [&] { emit page()->onsigLpf(0, false, hp); }, RtFid::Lpf, 1, 0, kSampleHpfDt, true},
        {"peq", [&] { emit page()->onsigPeq(2, true, 3, band); }, RtFid::Peq, 0, 2, samplePeqDt(3), true},
        {"peq bypass", [&] { emit page()->onsigPeqBypass(0, true, true); }, RtFid::Bypass, 0, 0, "1+15", false},
        {"delay bypass", [&] { emit page()->onsigDelayBypass(0, false, true); }, RtFid::Bypass, 1, 0, "1+14", false},
        {"comp bypass", [&] { emit page()->onsigCompBypass(0, false, false); }, RtFid::Bypass, 1, 0, "0+20", false},
        {"limit bypass", [&] { emit page()->onsigLimitBypass(0, false, true); }, RtFid::Bypass, 1, 0, "1+21", false},
    };
    for (const Row& r : rows) {
        // Drops what the row before left behind, so the messages counted next belong to this
        // signal alone.
        clear();
        r.emitIt();
        const std::vector<Msg> got = collect(3);
        ASSERT_EQ(got.size(), 3u) << r.name;
        // The devices sit on two links, so the order of arrival is not fixed and the addresses are
        // compared as a set. Three messages with three different addresses also mean that no
        // device got the signal twice.
        std::set<std::string> targets;
        for (const Msg& m : got) {
            targets.insert(m.header.composeAddr);
            EXPECT_EQ(m.code, fidByte(r.code)) << r.name;
            EXPECT_EQ(int(m.header.dir), r.dir) << r.name;
            EXPECT_EQ(int(m.header.index), r.index) << r.name;
            if (!r.dt.is_null()) {
                EXPECT_EQ(m.json["dt"], r.dt) << r.name;
            }
            EXPECT_EQ(m.batch >= 0, r.batch) << r.name;
        }
        EXPECT_EQ(targets, group) << r.name << ": the unknown friend is left out";
    }
    // The rows above spell the block codes as digits inside strings. This ties those digits to the
    // enum, so a renumbered block fails here by itself.
    const std::pair<RtFid, uint8_t> blocks[] = {
        {RtFid::Peq, 15}, {RtFid::Delay, 14}, {RtFid::Comp, 20}, {RtFid::Limit, 21}};
    for (const auto& [fid, code] : blocks)
        EXPECT_EQ(fidByte(fid), code);
}

// Checks the state the server keeps, where the test above checks the message. Each bypass is
// switched on and then read back under its own block's code, so a signal wired to another block
// would leave the expected entry unset.
TEST_F(HookerTest, BypassCarriesTheBlockCodeOfItsBlock)
{
    struct Row {
        std::function<void()> emitIt;
        RtFid block;
    };
    const Row rows[] = {{[&] { emit page()->onsigPeqBypass(0, true, true); }, RtFid::Peq},
                        {[&] { emit page()->onsigDelayBypass(0, false, true); }, RtFid::Delay},
                        {[&] { emit page()->onsigCompBypass(0, false, true); }, RtFid::Comp},
                        {[&] { emit page()->onsigLimitBypass(0, false, true); }, RtFid::Limit}};
    // With no group the page's device is the only target, hence collect(1) below.
    m_project.groups.clear();
    for (const Row& r : rows) {
        clear();
        r.emitIt();
        collect(1);
        // The PEQ row is sent for an input and the other three for an output, so the direction in
        // the header follows from the block.
        EXPECT_EQ(m_wnd->server().getBypass(RtHeader(kA, 0, r.block == RtFid::Peq, 1), fidByte(r.block)), 1)
            << int(fidByte(r.block));
    }
}

// A and B share the m_508 link while D is on m_61. One edit therefore gives two messages with the
// same batch number on the first link and a single batched message on the second.
TEST_F(HookerTest, MixedModelGroupGivesOneBatchPerLinkAndGainIsTheNearestFloat)
{
    clear();
    emit page()->onsigDb(0, false, -3.3);
    collect(3);
    const std::vector<Msg> at508 = m_508->received();
    const std::vector<Msg> at61 = m_61->received();
    ASSERT_EQ(at508.size(), 2u);
    ASSERT_EQ(at61.size(), 1u);
    EXPECT_EQ(at508[0].batch, at508[1].batch) << "A and B travel together";
    EXPECT_GE(at61[0].batch, 0);
    // The page's double -3.3 is stored as the nearest float, about -3.29999995 when widened, so
    // the value is compared with -3.3f and not with the double.
    EXPECT_EQ(m_wnd->server().getDb(RtHeader(kB, 0, false, 1)), -3.3f);
}

// Input channel 0 records one mute per reachable group member, in group order. The same signal for
// output channel 0 still sends three messages but records none.
TEST_F(HookerTest, MuteMarksTheCanvasOnlyForInputZero)
{
    clear();
    emit page()->onsigMute(0, true, true);
    collect(3);
    EXPECT_EQ(m_project.mutes, (std::vector<std::string>{kA + " on", kB + " on", kD + " on"}));
    // Emptied by hand so that the second half sees only marks made by the output mute.
    m_project.mutes.clear();
    clear();
    emit page()->onsigMute(0, false, true);
    collect(3);
    EXPECT_TRUE(m_project.mutes.empty()) << "the canvas icon is the input's";
}

// The group from SetUp is still in place, yet each of these signals must give exactly one message,
// for A, and one text. Only code, target and text are compared here, not the payload.
TEST_F(HookerTest, OwnDeviceActionsReachThePageDeviceOnlyAndShowTheirText)
{
    struct Row {
        const char* name;
        std::function<void()> emitIt;
        RtFid code;
        QString text;
    };
    const std::vector<Row> rows = {
        {"save to pc", [&] { emit page()->onsigSaveToPc(QStringLiteral("/tmp/a.scene")); }, RtFid::FileSave,
         QStringLiteral("Export To (/tmp/a.scene)")},
        {"rename", [&] { emit page()->onsigDeviceRename(QStringLiteral("Left")); }, RtFid::DeviceRename,
         QStringLiteral("Device Rename to (Left)")},
        {"remove", [&] { emit page()->onsigPresetRemove(4); }, RtFid::PresetRemove,
         QStringLiteral("Delete Preset (4)")},
        {"recall", [&] { emit page()->onsigPresetCall(3); }, RtFid::PresetInvoke, QStringLiteral("Recall Preset (3)")},
        {"save as", [&] { emit page()->onsigPresetSaveas(1, 2); }, RtFid::PresetSaveAs,
         QStringLiteral("Save as Preset (1)->(2)")},
        {"preset rename", [&] { emit page()->onsigPresetRename(2, QStringLiteral("Show")); }, RtFid::PresetRename,
         QStringLiteral("Preset (2) Rename (Show)")},
    };
    for (const Row& r : rows) {
        clear();
        r.emitIt();
        const std::vector<Msg> got = collect(1);
        ASSERT_EQ(got.size(), 1u) << r.name;
        EXPECT_EQ(got[0].code, fidByte(r.code)) << r.name;
        EXPECT_EQ(got[0].header.composeAddr, kA) << r.name;
        ASSERT_EQ(m_texts.size(), 1u) << r.name;
        EXPECT_EQ(m_texts[0], r.text) << r.name;
    }
    // Read after all rows: the device rename is reported to the project once, and the preset
    // rename adds nothing to this list.
    EXPECT_EQ(m_project.renames, (std::vector<QString>{QString::fromStdString(kA) + "=Left"}));
}

// Both targets are on the same link, so the order of arrival is the order of sending and can be
// checked by index. D belongs to the group too but is another model, so its backend must stay
// silent.
TEST_F(HookerTest, LoadFromPcGoesToSameModelFriendsFirstThenTheDevice)
{
    clear();
    emit page()->onsigLoadFromPc(QStringLiteral("/tmp/b.scene"));
    const std::vector<Msg> got = collect(2);
    ASSERT_EQ(got.size(), 2u) << "the TQ61W friend is skipped";
    EXPECT_EQ(got[0].header.composeAddr, kB);
    EXPECT_EQ(got[1].header.composeAddr, kA);
    for (const Msg& m : got) {
        EXPECT_EQ(m.code, fidByte(RtFid::FileImport));
        EXPECT_EQ(m.json["dt"], bytesOf("/tmp/b.scene")) << "the path's bytes, one number each";
    }
    EXPECT_EQ(m_61->receivedCount(), 0u);
    ASSERT_EQ(m_texts.size(), 1u);
    EXPECT_EQ(m_texts[0], QStringLiteral("Import From (/tmp/b.scene)"));
}

// The targets come from the line array and not from the group: C is not in the group and still
// gets the save. Four messages lead to one array save, made under the page device's key, and to
// one text.
TEST_F(HookerTest, PresetSaveGoesToTheWholeArrayThenSavesIt)
{
    clear();
    emit page()->onsigPresetSave(5);
    const std::vector<Msg> got = collect(4);
    std::set<std::string> targets;
    for (const Msg& m : got) {
        EXPECT_EQ(m.code, fidByte(RtFid::PresetSave));
        targets.insert(m.header.composeAddr);
    }
    EXPECT_EQ(targets, (std::set<std::string>{kA, kB, kC, kD}));
    EXPECT_EQ(m_project.arraySaves, std::vector<std::string>{kA});
    ASSERT_EQ(m_texts.size(), 1u);
    EXPECT_EQ(m_texts[0], QStringLiteral("Saved Preset (5)"));
}

TEST_F(HookerTest, RefusedAndUnservedSendsShowNoSuccess)
{
    clear();
    // The band numbers 256 and -1 lie just outside the range of one byte. Both are refused instead
    // of being cut to a valid band such as 0 or 255.
    emit page()->onsigPeq(0, true, 256, vwData::peq{});
    emit page()->onsigPeq(0, true, -1, vwData::peq{});
    emit page()->onsigSolo(0, true, true);
    // With an empty address neither the gain nor the recall sends anything, and the recall shows
    // no text either.
    page()->composeAddr.clear();
    emit page()->onsigDb(0, true, 1.0);
    emit page()->onsigPresetCall(1);
    page()->composeAddr = "Speaker/TQ508RW/10.0.0.77";
    // Without groups the recall has only the unknown address as its target, so the offline text
    // appears in place of a success text. The groups stay empty, which also limits the marker
    // below to C.
    m_project.groups.clear();
    emit page()->onsigPresetCall(2);
    QCoreApplication::processEvents();
    // A marker the backends do get, sent last: nothing before it arrived.
    page()->composeAddr = kC;
    emit page()->onsigPresetCall(3);
    const std::vector<Msg> got = collect(1);
    // Had one of the earlier signals reached a backend, its message would be counted here along
    // with the marker.
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].header.composeAddr, kC);
    ASSERT_EQ(m_texts.size(), 2u);
    EXPECT_EQ(m_texts[0], QStringLiteral("(Speaker/TQ508RW/10.0.0.77) is offline, please search again!!!"));
    EXPECT_EQ(m_texts[1], QStringLiteral("Recall Preset (3)"));
}

TEST_F(HookerTest, ReturnShowsTheProjectPageAndSendsNothing)
{
    // The device page is brought to the front first, otherwise the change to the project page
    // would prove nothing.
    m_wnd->stackedWidget()->setCurrentIndex(MainWnd::TQ508RWSlot);
    EXPECT_EQ(m_wnd->stackedWidget()->currentWidget(), page());
    clear();
    emit page()->onsigReturn();
    EXPECT_EQ(m_wnd->stackedWidget()->currentIndex(), int(MainWnd::ProjectSlot));
    QCoreApplication::processEvents();
    EXPECT_EQ(m_508->receivedCount() + m_61->receivedCount(), 0u);
}

// Values are put into the server's cache before the page opens, and the strips must then show
// them. The opened page must also keep its device when calls for B come in.
TEST_F(HookerTest, OpeningThePageShowsTheCachedValuesAndMetersOnlyForTheShownDevice)
{
    // The sender caches what it sends, as a report would.
    RtHeader out(kA, 0, false, 1);
    m_wnd->server().setDelay(out, 100, {});
    RtHeader in(kA, 0, true, 1);
    m_wnd->server().setDb(in, -6.5f, {});
    rtmsg::PeqParam band;
    band.eqid = 0; // a record whose own band field disagrees with its slot
    band.type = 2;
    band.freq = 2000.0f;
    band.gain = 4.0f;
    RtHeader b5(kA, 0, false, 1);
    b5.fid = fidByte(RtFid::Peq);
    m_wnd->server().setPeq(b5, band, {});
    // The setters above also send, so their messages are dropped before the page is opened.
    clear();

    m_wnd->openDevicePage(kA);
    EXPECT_EQ(m_wnd->stackedWidget()->currentWidget(), page());
    EXPECT_EQ(page()->composeAddr, kA);
    // 100 samples at 48 per millisecond are 2.0833 ms, which the page shows with three decimals.
    EXPECT_NEAR(page()->outDelay()->delayMs(0), 2.083, 1e-9) << "100 samples, not a whole 2 ms";
    EXPECT_DOUBLE_EQ(page()->inStrip()->db(0), double(-6.5f));
    // The link's type 2 appears as the view's type 5, so the two numberings differ and the type
    // has to be converted.
    EXPECT_EQ(page()->outPeq()->peq(0, 0).type, 5) << "band-pass";
    EXPECT_EQ(page()->outPeq()->peq(0, 0).gain, 4.0f);
    EXPECT_EQ(page()->outPeq()->peq(0, 3).gain, 0.0f) << "an uncached band shows the default";

    // Meters and reloads for another device change nothing here.
    m_wnd->onVoltage(kB, true, 0, false, 200);
    m_wnd->reloadShownPage(kB);
    EXPECT_EQ(page()->composeAddr, kA);
}

// Three cases that keep the page closed, each with its own text. An address the server does not
// know is shown in full, while a known device appears under its name.
TEST_F(HookerTest, OpeningAnUnknownOrNotReadyDeviceShowsWhy)
{
    m_texts.clear();
    m_wnd->openDevicePage(std::string("Speaker/TQ508RW/10.0.0.77"));
    // The state is written straight into the server's record: 0 leads to the offline text, 1 to
    // the text about data still being fetched.
    m_wnd->server().deviceHeader(kB)->stat = 0;
    m_wnd->openDevicePage(kB);
    m_wnd->server().deviceHeader(kB)->stat = 1;
    m_wnd->openDevicePage(kB);
    // A device id holding a model number picks no page by it.
    ASSERT_EQ(m_texts.size(), 3u);
    EXPECT_EQ(m_texts[0], QStringLiteral("ADDR=(Speaker/TQ508RW/10.0.0.77). NULL DEVICE!!!"));
    EXPECT_EQ(m_texts[1], QStringLiteral("(U10.0.0.2) is offline, please search again!!!"));
    EXPECT_EQ(m_texts[2], QStringLiteral("(U10.0.0.2) Getting data!!!"));
    EXPECT_NE(m_wnd->stackedWidget()->currentWidget(), page());
}

// A is on the page and B is not, yet the recall error for B gives its text just as the timeouts
// for A do. The three texts must come in the order of the calls.
TEST_F(HookerTest, FailuresMarkOnlyTheShownDeviceAndAlwaysShowTheirText)
{
    m_wnd->openDevicePage(kA);
    ASSERT_EQ(m_wnd->stackedWidget()->currentWidget(), page());
    // Drops any text from opening the page, so the indexes below count only the failures.
    m_texts.clear();
    m_wnd->onPresetInvokeTimeout(kA);
    m_wnd->onPresetInvokeErr(kB, "busy");
    m_wnd->onHeartBeatTimeout("Left", kA);
    ASSERT_EQ(m_texts.size(), 3u);
    EXPECT_EQ(m_texts[0], QStringLiteral("Recall Timeout!!!"));
    EXPECT_EQ(m_texts[1], QStringLiteral("Recall Error: (busy)!!!"));
    EXPECT_EQ(m_texts[2], QStringLiteral("(Left) Timeout!!!"));
}

} // namespace
