// Backend server senders: what goes to which link, what the caches keep, batches and presets.
#include "orvikview/app/link/TextBytes.h"
#include "tests/orvikview/RtSvrFixture.h"

#include <functional>

namespace {

using json = nlohmann::json;
using Msg = fakes::FakeBackend::Message;

// These three differ only in the last digit and sort as kA, kB, kC. The batch tests rely on that
// order.
const std::string kA = "Speaker/TQ61W/10.0.0.1";
const std::string kB = "Speaker/TQ61W/10.0.0.2";
const std::string kC = "Speaker/TQ61W/10.0.0.3";
const std::string k508 = "Speaker/TQ508RW/10.0.0.9";

// Starts each test with two links: one serves three TQ61W units, the other a single TQ508RW. With
// a second link present, a test can show that a command reached the right backend and also that
// the other one got nothing.
class RtSvrSendTest : public RtSvrTest
{
protected:
    void SetUp() override
    {
        RtSvrTest::SetUp();
        m_tq61 = &connectBackend("Speaker", "TQ61W");
        m_tq508 = &connectBackend("Speaker", "TQ508RW");
        report(*m_tq61, "TQ61W", "10.0.0.1", "One");
        report(*m_tq61, "TQ61W", "10.0.0.2", "Two");
        report(*m_tq61, "TQ61W", "10.0.0.3", "Three");
        report(*m_tq508, "TQ508RW", "10.0.0.9", "Sub");
        // Drops the signals of the four reports, so a test sees only what it causes itself.
        m_signals.clear();
    }

    // Waits until the backend has the given number of messages.
    std::vector<Msg> expectReceived(fakes::FakeBackend& b, std::size_t count)
    {
        // Waits for at least the count, so a surplus message fails the comparison below and not
        // the wait. The count is the total since the link opened: a test that calls this twice
        // passes running totals. A wrong count does not stop the test here, which is why callers
        // assert the size before indexing.
        waitFor([&] { return b.receivedCount() >= count; }, "messages at the backend");
        const std::vector<Msg> got = b.received();
        EXPECT_EQ(got.size(), count);
        return got;
    }

    fakes::FakeBackend* m_tq61 = nullptr;
    fakes::FakeBackend* m_tq508 = nullptr;
};

// Pins the exact text of one message, key order included, then checks the cache and the other
// link.
TEST_F(RtSvrSendTest, SingleChannelSenderCachesAndWritesOneMessage)
{
    m_svr->setMute(RtHeader(kA, 1, false, 1), true);
    const std::vector<Msg> got = expectReceived(*m_tq61, 1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].code, fidByte(RtFid::Mute));
    // A batch of -1 marks a message sent on its own and not inside a batch.
    EXPECT_EQ(got[0].batch, -1);
    // The channel is written as side+index. The false in the header stands for an output, side 1,
    // so output 1 becomes 1+1.
    EXPECT_EQ(got[0].text, R"({"ch":"1+1","dt":true,"dv":")" + kA + R"(+255","sf":"0+8"})");
    EXPECT_TRUE(m_svr->getMute(RtHeader(kA, 1, false, 1)));
    // The same index on the input side stays unmuted: the side is part of what the cache looks up.
    EXPECT_FALSE(m_svr->getMute(RtHeader(kA, 1, true, 1)));
    EXPECT_EQ(m_tq508->receivedCount(), 0u);
}

// Runs the senders one after another on the same link. Each must add exactly one unbatched
// message, and the cache is read only at the end, so the order of the rows matters for values that
// several rows could touch.
TEST_F(RtSvrSendTest, EverySenderReachesTheLinkOfItsDevice)
{
    rtmsg::FirParam fir;
    fir.type = 1;
    fir.coefs = {0.25f};
    // check is null where code and address are all there is to verify; the loop tests it before
    // calling.
    struct Row {
        const char* name;
        std::function<void()> send;
        RtFid code;
        std::function<void(const Msg&)> check;
    };
    const RtHeader in0(kA, 0, true, 1);
    const std::vector<Row> rows = {
        {"inv", [&] { m_svr->setInv(in0, true); }, RtFid::Inv, nullptr},
        {"solo", [&] { m_svr->setSolo(in0, true); }, RtFid::Solo, nullptr},
        {"group", [&] { m_svr->setGroupLink(in0, 4); }, RtFid::GroupLink,
         [](const Msg& m) { EXPECT_EQ(m.json["dt"], 4); }},
        {"fir", [&] { m_svr->setFir(in0, fir); }, RtFid::Fir, [](const Msg& m) { EXPECT_EQ(m.json["type"], 1); }},
        {"route",
         [&] {
             // The one row on an output channel, so it also checks that index and side survive the
             // trip.
             m_svr->setRoute(RtHeader(kA, 1, false, 1), {1.0f, 0.5f});
         },
         RtFid::Route,
         [](const Msg& m) {
             EXPECT_EQ(m.header.index, 1);
             EXPECT_EQ(m.header.dir, 1);
         }},
        {"feedback",
         [&] {
             m_svr->setFeedback(in0, {0, 3});
         },
         RtFid::Feedback, [](const Msg& m) { EXPECT_EQ(m.json["dt"], 3); }},
        {"gate",
         [&] {
             // The text holds threshold and the two times in the order given; the leading 0 of the
             // struct is not part of it.
             m_svr->setNoiseGate(in0, {0, -60.0f, 10, 200});
         },
         RtFid::NoiseGate, [](const Msg& m) { EXPECT_EQ(m.json["dt"], "-60.000000+10+200"); }},
        {"generator",
         [&] {
             // The order changes on the wire: the second field, 1, moves to the end, behind
             // frequency and level.
             m_svr->setSigGen(in0, {0, 1, 1000, -20.0f});
         },
         RtFid::SigGen, [](const Msg& m) { EXPECT_EQ(m.json["dt"], "1000+-20.000000+1"); }},
        {"bypass", [&] { m_svr->setBypass(in0, fidByte(RtFid::Comp), true); }, RtFid::Bypass,
         [](const Msg& m) { EXPECT_EQ(m.json["dt"], "1+20"); }},
        {"led", [&] { m_svr->setLed(kA, true); }, RtFid::Led, [](const Msg& m) { EXPECT_EQ(m.json["dt"], true); }},
        {"rename",
         [&] {
             // The name travels as an array of UTF-8 byte numbers: two bytes for the letter, 206
             // and 163, then 49 for the digit. The literal is split because a hex escape takes in
             // every hex digit that follows, and the 1 would become part of it.
             m_svr->renameDevice(kA, qstringToStd(QString::fromUtf8("\xce\xa3"
                                                                    "1")));
         },
         RtFid::DeviceRename, [](const Msg& m) { EXPECT_EQ(m.json["dt"], json::parse("[206,163,49]")); }},
        {"save file", [&] { m_svr->saveToFile(kA, "/tmp/a.bin"); }, RtFid::FileSave,
         [](const Msg& m) { EXPECT_EQ(rtmsg::parseFilePath(m.json), "/tmp/a.bin"); }},
        {"import file", [&] { m_svr->importFile(kA, "/tmp/b.bin"); }, RtFid::FileImport,
         [](const Msg& m) { EXPECT_EQ(rtmsg::parseFilePath(m.json), "/tmp/b.bin"); }},
        {"recall", [&] { m_svr->invokePreset(kA, 4); }, RtFid::PresetInvoke,
         [](const Msg& m) { EXPECT_EQ(m.json["dt"], 4); }},
        {"store", [&] { m_svr->savePreset(kA, 2); }, RtFid::PresetSave,
         [](const Msg& m) { EXPECT_EQ(m.json["dt"], 2); }},
        {"sync",
         [&] {
             // The first argument becomes base and the list becomes src, in the order passed.
             m_svr->syncDevice(kA, {kB, kC});
         },
         RtFid::DeviceSync,
         [](const Msg& m) {
             EXPECT_EQ(m.json["base"], kA);
             EXPECT_EQ(m.json["src"], json::parse(R"([")" + kB + R"(",")" + kC + R"("])"));
         }},
    };
    // Running total, since the backend counts messages from the start of the link.
    std::size_t expected = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        row.send();
        ++expected;
        const std::vector<Msg> got = expectReceived(*m_tq61, expected);
        ASSERT_EQ(got.size(), expected);
        EXPECT_EQ(got.back().code, fidByte(row.code));
        EXPECT_EQ(got.back().batch, -1);
        // The sync message is left out because its addresses are checked in base and src.
        if (row.code != RtFid::DeviceSync) {
            EXPECT_EQ(got.back().header.composeAddr, kA);
        }
        if (row.check)
            row.check(got.back());
    }
    EXPECT_EQ(m_tq508->receivedCount(), 0u);
    // Cached on the way out.
    EXPECT_TRUE(m_svr->getInv(in0));
    EXPECT_EQ(m_svr->getGroupLink(in0), 4);
    EXPECT_EQ(m_svr->getFir(in0).coefs, fir.coefs);
    EXPECT_EQ(m_svr->getRoute(RtHeader(kA, 1, false, 1)), (std::vector<float>{1.0f, 0.5f}));
    EXPECT_EQ(m_svr->getSigGen(in0).freq, 1000);
    EXPECT_EQ(m_svr->getBypass(in0, fidByte(RtFid::Comp)), 1);
    EXPECT_EQ(m_svr->deviceHeader(kA)->name, "\xce\xa3"
                                             "1");
    // Still 4, the preset recalled. Storing to preset 2 came later and did not change the current
    // number.
    EXPECT_EQ(m_svr->deviceHeader(kA)->pid, 4);
}

// A group command is one batch with a slot per device. The target is kB and the friends are kA and
// kC, so the expected order can only come from sorting and not from the order of the call.
TEST_F(RtSvrSendTest, GroupSettingGoesAsOneBatchInAddressOrder)
{
    RtHeader h(kB, 2, true, 1);
    m_svr->setComp(h, {0, 10.0f, 100.0f, -20.0f, 4.0f}, {kA, kC});
    const std::vector<Msg> got = expectReceived(*m_tq61, 3);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(m_tq61->batchCount(), 1);
    const std::string addrs[] = {kA, kB, kC};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(got[i].batch, 0);
        EXPECT_EQ(got[i].batchSlot, i);
        EXPECT_EQ(got[i].code, fidByte(RtFid::Comp));
        EXPECT_EQ(got[i].header.composeAddr, addrs[i]);
        EXPECT_EQ(got[i].header.dir, 0);
        EXPECT_EQ(got[i].header.index, 2);
        // Threshold and ratio come first on the wire and the two times last, while the struct has
        // the times in front: {10, 100, -20, 4} turns into -20, 4, 10, 100.
        EXPECT_EQ(got[i].json["dt"], "-20.000000+4.000000+10.000000+100.000000");
        EXPECT_FLOAT_EQ(m_svr->getComp(RtHeader(addrs[i], 2, true, 1)).ratio, 4.0f);
    }
    EXPECT_EQ(h.composeAddr, kC); // the caller's header ends on the greatest address

    // Without friends it is still a batch, of one.
    RtHeader g(kA, 0, false, 1);
    m_svr->setDb(g, -6.0f, {});
    // Four in total: three from the group above and one from this call.
    expectReceived(*m_tq61, 4);
    EXPECT_EQ(m_tq61->batchCount(), 2);
    // Batches are numbered from 0, so this is the second one.
    EXPECT_EQ(m_tq61->batch(1).size(), 1u);
    // The log names the device by its reported name, not by its address.
    EXPECT_TRUE(logHas("[One] setDb"));
}

// One call covers three cases: two units on one link, one on the other and one on none. Each link
// must get a single batch with just its own units, and the unserved address must not hold up the
// rest.
TEST_F(RtSvrSendTest, BatchOfAMixedGroupGoesToEveryLinkThatServesIt)
{
    const std::string unknown = "Speaker/TQ61W/10.0.0.77";
    // The second field is the band, which is why the value is read back with band 2 below.
    rtmsg::PeqParam peq{0, 2, 3, 1000.0f, -3.5f, 1.41f};
    RtHeader h(kB, 0, false, 1);
    m_svr->setPeq(h, peq, {kA, k508, unknown});
    // Two and not three, although the unknown unit has the same model. The link is found by device
    // address, so a matching model is not enough.
    const std::vector<Msg> tq61 = expectReceived(*m_tq61, 2);
    const std::vector<Msg> tq508 = expectReceived(*m_tq508, 1);
    ASSERT_EQ(tq61.size(), 2u);
    ASSERT_EQ(tq508.size(), 1u);
    EXPECT_EQ(m_tq61->batchCount(), 1);
    EXPECT_EQ(m_tq508->batchCount(), 1);
    EXPECT_EQ(tq61[0].header.composeAddr, kA);
    EXPECT_EQ(tq61[1].header.composeAddr, kB);
    EXPECT_EQ(tq508[0].header.composeAddr, k508);
    EXPECT_EQ(h.composeAddr, kB); // setPeq works on a copy
    // Every target keeps the value, also the one nobody serves.
    for (const std::string& a : {kA, kB, k508, unknown})
        EXPECT_FLOAT_EQ(m_svr->getPeq(RtHeader(a, 0, false, 1), 2).gain, -3.5f) << a;
    EXPECT_TRUE(logHas(unknown + " can't find socket..."));
}

// These senders take a header they may change and a list of friends. Each row sends without
// friends, waits for its own batch and reads the value back from the cache.
TEST_F(RtSvrSendTest, EveryBatchSenderCachesUnderItsCode)
{
    // send takes the header by non-const reference because some of the senders write to it.
    struct Row {
        const char* name;
        std::function<void(RtHeader&)> send;
        std::function<void(const RtHeader&)> check;
    };
    const std::vector<Row> rows = {
        {"gain", [&](RtHeader& h) { m_svr->setDb(h, -2.5f, {}); },
         [&](const RtHeader& h) { EXPECT_FLOAT_EQ(m_svr->getDb(h), -2.5f); }},
        {"delay", [&](RtHeader& h) { m_svr->setDelay(h, 960u, {}); },
         [&](const RtHeader& h) { EXPECT_EQ(m_svr->getDelay(h), 960u); }},
        {"hpf",
         [&](RtHeader& h) {
             m_svr->setHpf(h, {0, 4, 80.0f}, {});
         },
         [&](const RtHeader& h) { EXPECT_EQ(m_svr->getHpf(h).type, 4); }},
        {"lpf",
         [&](RtHeader& h) {
             m_svr->setLpf(h, {0, 6, 9000.0f}, {});
         },
         [&](const RtHeader& h) { EXPECT_FLOAT_EQ(m_svr->getLpf(h).cutoff, 9000.0f); }},
        {"limit",
         [&](RtHeader& h) {
             m_svr->setLimit(h, {0, 1.0f, 50.0f, -6.0f, 10.0f}, {});
         },
         [&](const RtHeader& h) { EXPECT_FLOAT_EQ(m_svr->getLimit(h).threshold, -6.0f); }},
        {"expand",
         [&](RtHeader& h) {
             m_svr->setExpand(h, {0, 1.0f, 50.0f, -40.0f, 2.0f}, {});
         },
         [&](const RtHeader& h) { EXPECT_FLOAT_EQ(m_svr->getExpand(h).threshold, -40.0f); }},
    };
    int batches = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RtHeader h(kC, 1, false, 1);
        row.send(h);
        ++batches;
        waitFor([&] { return m_tq61->batchCount() == batches; }, "batch");
        // Reads with a fresh header, as the one passed to the sender may have been changed by it.
        row.check(RtHeader(kC, 1, false, 1));
    }
}

// A report and a command write the same cache entry, and the later one wins: ratio 2 from the
// device, then 8 from the operator, with no answer from the device needed.
TEST_F(RtSvrSendTest, ReportThenSendKeepsTheValueSent)
{
    const RtHeader in1(kA, 1, true, 1); // the last of the unit's two inputs
    sendAndSettle(*m_tq61, rtmsg::buildComp(in1, {0, 5.0f, 200.0f, -10.0f, 2.0f}));
    EXPECT_FLOAT_EQ(m_svr->getComp(in1).ratio, 2.0f);
    // A copy, because setComp wants a header it can modify and in1 is const.
    RtHeader h = in1;
    m_svr->setComp(h, {0, 5.0f, 200.0f, -12.0f, 8.0f}, {});
    EXPECT_FLOAT_EQ(m_svr->getComp(in1).ratio, 8.0f);
}

// Presets are numbered from 1, so number n sits in slot n - 1, and a free slot is called NULL. The
// list is checked after each call, before waiting for the backend, which shows that the cache does
// not depend on a reply.
TEST_F(RtSvrSendTest, PresetListEditorsChangeTheCachedListAtOnce)
{
    sendAndSettle(*m_tq61, rtmsg::buildPresetList(RtHeader(kA), {"Live", "Talk", "NULL"}));

    // Number 2 is slot 1: Talk gives way to NULL and the list keeps its length, so later numbers
    // do not shift.
    m_svr->removePreset(kA, 2);
    EXPECT_EQ(m_svr->getPresetList(kA), (std::vector<std::string>{"Live", "NULL", "NULL"}));
    // Copies the name from slot 0 to slot 2 and makes 3 the current preset.
    m_svr->saveAsPreset(kA, 1, 3);
    EXPECT_EQ(m_svr->getPresetList(kA), (std::vector<std::string>{"Live", "NULL", "Live"}));
    EXPECT_EQ(m_svr->deviceHeader(kA)->pid, 3);
    m_svr->renamePreset(kA, 3, "Band");
    EXPECT_EQ(m_svr->getPresetList(kA), (std::vector<std::string>{"Live", "NULL", "Band"}));

    // One message per edit, in the order of the calls.
    const std::vector<Msg> got = expectReceived(*m_tq61, 3);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].code, fidByte(RtFid::PresetRemove));
    EXPECT_EQ(got[0].json["dt"], 2);
    EXPECT_EQ(got[1].code, fidByte(RtFid::PresetSaveAs));
    EXPECT_EQ(got[1].json["dt"], "1+3");
    EXPECT_EQ(got[2].code, fidByte(RtFid::PresetRename));
    EXPECT_EQ(got[2].json["id"], 3);
    EXPECT_EQ(rtmsg::parsePresetName(got[2].json).name, "Band");
    // The rebuilt list is never sent.
    EXPECT_TRUE(m_tq61->receivedWithCode(RtFid::PresetList).empty());
}

// Two kinds of bad number are kept apart. Below 1 there is no slot, and the call is refused
// outright. Above the cached length the command still goes out and only the cached list stays as
// it is.
TEST_F(RtSvrSendTest, PresetNumbersOutsideTheListAreRefusedOrLeaveTheListAlone)
{
    sendAndSettle(*m_tq61, rtmsg::buildPresetList(RtHeader(kA), {"Live", "Talk"}));
    const std::vector<std::string> list{"Live", "Talk"};
    // Writes to the server's own record, so that a refused call changing the current preset would
    // show against a known value.
    m_svr->deviceHeader(kA)->pid = 1;

    // Slot -1 or below would be written: nothing is sent at all.
    m_svr->removePreset(kA, 0);
    m_svr->removePreset(kA, -1);
    m_svr->renamePreset(kA, 0, "X");
    // Source and target are both checked: here the source is 0, in the next call the target is -3.
    m_svr->saveAsPreset(kA, 0, 2);
    m_svr->saveAsPreset(kA, 1, -3);
    EXPECT_EQ(m_svr->getPresetList(kA), list);
    EXPECT_EQ(m_svr->deviceHeader(kA)->pid, 1);
    EXPECT_TRUE(logHas("remove preset 0 refused"));
    EXPECT_TRUE(logHas("save preset 1 as -3 refused"));

    // Beyond the cached list the device decides; the cache is not written past its end.
    m_svr->removePreset(kA, 3);
    m_svr->renamePreset(kA, 9, "X");
    m_svr->saveAsPreset(kA, 1, 5);
    m_svr->removePreset("Speaker/TQ61W/10.0.0.2", 1); // no list cached at all
    EXPECT_EQ(m_svr->getPresetList(kA), list);
    EXPECT_TRUE(m_svr->getPresetList(kB).empty());
    // Four messages for nine calls. The first one carries 3, so none of the five refused calls got
    // out ahead of it.
    const std::vector<Msg> got = expectReceived(*m_tq61, 4);
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0].code, fidByte(RtFid::PresetRemove));
    EXPECT_EQ(got[0].json["dt"], 3);
    // The accepted save moved the current preset to 5 although the cached list ends at 2: the
    // number follows the command, not the list.
    EXPECT_EQ(m_svr->deviceHeader(kA)->pid, 5);
}

// These commands have no existing device to route by, so the server picks the link that announced
// the key. Network and serial keys are looked up separately, and useIp goes to both links.
TEST_F(RtSvrSendTest, DeviceLineSendersUseTheLinkThatAnnouncedTheKey)
{
    sendAndSettle(*m_tq61, rtmsg::buildSupportNetKey(RtHeader(), {"TQ61W"}));
    sendAndSettle(*m_tq508, rtmsg::buildSupportUartKey(RtHeader(), {"COM"}));
    sendAndSettle(*m_tq508, rtmsg::buildSupportNetKey(RtHeader(), {"TQ508RW"}));

    // The link follows from the key in the second argument; the first only becomes the address in
    // the message.
    m_svr->createVir("Speaker/TQ61W/virt1", "TQ61W"); // announced on the network side only
    m_svr->createVir("Speaker/TQ61W/virt2", "NOPE");  // never announced: nothing
    m_svr->netSearch("TQ508RW");
    m_svr->uartSearch("COM");
    m_svr->netSearch("NOPE");
    m_svr->uartSearch("TQ61W"); // a net key, not a serial one
    // Sent last on purpose. It arrives on both links behind everything else, so a message from one
    // of the unknown keys would have shown up before it.
    m_svr->useIp("192.168.10.2");

    const std::vector<Msg> tq61 = expectReceived(*m_tq61, 2);
    const std::vector<Msg> tq508 = expectReceived(*m_tq508, 3);
    ASSERT_EQ(tq61.size(), 2u);
    ASSERT_EQ(tq508.size(), 3u);
    EXPECT_EQ(tq61[0].code, fidByte(RtFid::CreateVir));
    EXPECT_EQ(tq61[0].header.composeAddr, "Speaker/TQ61W/virt1");
    EXPECT_EQ(tq61[1].code, fidByte(RtFid::UseIp));
    EXPECT_EQ(tq61[1].json["dt"], "192.168.10.2");
    EXPECT_EQ(tq508[0].code, fidByte(RtFid::NetSearch));
    EXPECT_EQ(tq508[0].json["key"], "TQ508RW");
    EXPECT_EQ(tq508[1].code, fidByte(RtFid::UartSearch));
    EXPECT_EQ(tq508[1].json["key"], "COM");
    EXPECT_EQ(tq508[2].code, fidByte(RtFid::UseIp));
    EXPECT_TRUE(logHas("create virtual Speaker/TQ61W/virt2: no linked backend serves the key NOPE"));
}

// A key belongs to one link at a time and the latest announcement wins. The search must reach the
// second backend only and not be doubled.
TEST_F(RtSvrSendTest, KeyAnnouncedAgainByAnotherBackendMovesToIt)
{
    sendAndSettle(*m_tq61, rtmsg::buildSupportNetKey(RtHeader(), {"X"}));
    sendAndSettle(*m_tq508, rtmsg::buildSupportNetKey(RtHeader(), {"X"}));
    m_svr->netSearch("X");
    expectReceived(*m_tq508, 1);
    EXPECT_EQ(m_tq61->receivedCount(), 0u);
}

// The stream is reported by one backend and the receiver served by the other, so the command has
// to combine the record from the first link with the route to the second.
TEST_F(RtSvrSendTest, StreamRouteGoesToTheReceiverOnlyForAKnownStream)
{
    const kyv::aes67ptr stream = stageStream();
    m_svr->setAES67Route(stream->devaddr, kA, 0, 1, true); // not reported yet: nothing
    sendAndSettle(*m_tq508, rtmsg::buildAES67Dev(RtHeader(), stream));

    // A later report with an empty name keeps the cached record; a named one replaces it.
    kyv::aes67ptr unnamed = kyv::aes67_ds::create();
    *unnamed = *stream;
    unnamed->devname.clear();
    // A marker: the cached record has 0 here, so a 9 in the route message would show that the
    // unnamed report had replaced it.
    unnamed->aes67ChannelCounts = 9;
    sendAndSettle(*m_tq508, rtmsg::buildAES67Dev(RtHeader(), unnamed));
    m_svr->setAES67Route(stream->devaddr, kA, 0, 1, true);
    // Still the first message on this link, which confirms that the call made before the stream
    // was known sent nothing.
    std::vector<Msg> got = expectReceived(*m_tq61, 1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].code, fidByte(RtFid::AES67Route));
    kyv::aes67_route_info info = rtmsg::parseAES67Route(got[0].json);
    EXPECT_TRUE(info.is_route);
    EXPECT_EQ(info.s_ch, 0);
    EXPECT_EQ(info.r_ch, 1);
    EXPECT_EQ(info.recv_addr, kA);
    EXPECT_EQ(info.stream->devname, "Stage");
    EXPECT_EQ(info.stream->aes67ChannelCounts, 0);

    kyv::aes67ptr renamed = kyv::aes67_ds::create();
    *renamed = *stream;
    renamed->devname = "Foyer";
    sendAndSettle(*m_tq508, rtmsg::buildAES67Dev(RtHeader(), renamed));
    // Asks for the route again after the renamed report; the stream inside the message shows which
    // record the server now holds.
    m_svr->setAES67Route(stream->devaddr, kA, 1, 1, false);
    got = expectReceived(*m_tq61, 2);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(rtmsg::parseAES67Route(got[1].json).stream->devname, "Foyer");
}

// The cache is filled before a link is looked up, so a command for a unit without a link keeps its
// value and is logged, but is not sent or queued.
TEST_F(RtSvrSendTest, CommandForAnUnknownDeviceIsDroppedButCached)
{
    const RtHeader h("Speaker/TQ61W/10.9.9.9", 0, true, 1);
    m_svr->setMute(h, true);
    m_svr->setLed("Speaker/TQ61W/10.9.9.9", true);
    EXPECT_TRUE(m_svr->getMute(h));
    EXPECT_TRUE(logHas("Speaker/TQ61W/10.9.9.9 can't find socket..."));
    // Nothing went anywhere: a later command is the first the links see.
    m_svr->setMute(RtHeader(kA, 0, true, 1), true);
    // The total of one is this last command. Had either earlier one been sent to this link, the
    // count would be higher.
    expectReceived(*m_tq61, 1);
    EXPECT_EQ(m_tq508->receivedCount(), 0u);
}

} // namespace

namespace {

// Losing one link must affect only the devices it served; the unit on the other link is checked
// again at the end.
TEST_F(RtSvrSendTest, IsServedOnlyWhileAConnectedLinkHoldsTheKey)
{
    EXPECT_TRUE(m_svr->isServed(kA));
    EXPECT_TRUE(m_svr->isServed(k508));
    EXPECT_FALSE(m_svr->isServed("Speaker/TQ61W/10.0.0.77"));
    EXPECT_FALSE(m_svr->isServed(""));

    m_tq508->close();
    // The close is noticed in the event loop, so the answer changes some time after the call and
    // has to be waited for.
    waitFor([&] { return !m_svr->isServed(k508); }, "lost link no longer serves its device");
    EXPECT_TRUE(m_svr->isServed(kA));
}

} // namespace
