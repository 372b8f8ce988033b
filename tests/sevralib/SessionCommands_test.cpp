// The GUI commands of both sessions against fake units: what each setter sends, presets, parameter
// files, device sync, routes, rename, virtual units and the LED.
#include "SessionOnLoop.h"

#include "backends/sevralib/commands/Tq508Commands.h"
#include "backends/sevralib/commands/Tq61wCommands.h"
#include "backends/sevralib/device/Tq508Device.h"
#include "backends/sevralib/device/Tq61wDevice.h"
#include "backends/sevralib/scene/SceneBytes.h"
#include "backends/sevralib/session/SessionOptions.h"
#include "backends/sevralib/session/TQ508rwBox.h"
#include "backends/sevralib/session/TQ61wBox.h"
#include "backends/sevralib/tq/TqRequests.h"
#include "backends/sevralib/tq/TqValues.h"
#include "common/NumberText.h"
#include "common/rtmsg_read.h"
#include "tests/sevralib/SetterPayloads.h"
#include "tests/support/PollUntil.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

namespace {

using setter_payloads::drc;
using setter_payloads::filter;
using setter_payloads::peq;

using Model = FakeTqUnit::Model;
using Transport = FakeTqUnit::Transport;

// TEST_F needs a plain class name, so the two aliases below name the fixture for each session
// type.
template <typename Box>
using CommandTest = SessionOnLoop<Box>;

using Tq508Commands = CommandTest<TQ508rwBox>;
using Tq61Commands = CommandTest<TQ61wBox>;

std::string f6(double v)
{
    return numtext::fixed6(v);
}

// The GUI addresses the single input as index 0 with the input flag set. On the wire the same
// input is nodeId 0, portIndex 4, which is why the expected requests below say "4".
RtHeader in(const std::string& path)
{
    return RtHeader(path, 0, true, 1);
}
// Outputs keep their index on the wire, under nodeId 2. An index the model does not have is built
// all the same, which the refusal cases rely on.
RtHeader out(const std::string& path, int i)
{
    return RtHeader(path, i, false, 1);
}
// Takes the header by value, so setting the block id leaves the caller's header alone. The id is
// what tells the session which block to bypass.
std::string bypassOf(RtHeader h, RtFid block, bool on)
{
    h.fid = fidByte(block);
    return rtmsg::buildBypass(h, on ? 1 : 0);
}

// The set requests the unit received on a transport, in arrival order (level polls left out).
std::vector<json> setsOf(const FakeTqUnit& unit, Transport t = Transport::Udp)
{
    std::vector<json> out;
    // rfind with position 0 matches only at the start of the name, so requests such as "getMute"
    // are left out.
    for (const auto& r : unit.requests())
        if (r.transport == t && r.ops.rfind("set", 0) == 0)
            out.push_back(r.json);
    return out;
}

json block(const char* node, const char* port, const char* proc, json obj)
{
    return json{
        {"nodeId", node}, {"obj", std::move(obj)}, {"ops", "setBorderProc"}, {"portIndex", port}, {"procIndex", proc}};
}
json bypassReq(const char* node, const char* port, const char* proc, const char* val)
{
    return json{
        {"nodeId", node}, {"ops", "setBorderProcBypass"}, {"portIndex", port}, {"procIndex", proc}, {"val", val}};
}
// A set names one port by its index and leaves the others out, unlike the get replies, which list
// ports by position.
json portArr(const char* ops, const char* side, const char* index, const std::string& val)
{
    return json{{"ops", ops}, {side, json::array({json{{"index", index}, {"val", val}}})}};
}
// Expects a band as the unit wants it: every number as text, and a bandwidth in place of Q. The
// type given here is the unit's code, not the link's.
json eq(const char* node, const char* port, int band, float f, float g, float q, int type)
{
    // The PEQ is procIndex 0 on the input but 1 on an output, where 0 is the delay, so the index
    // follows from the node.
    return json{
        {"eqIndex", std::to_string(band)},
        {"nodeId", node},
        {"obj",
         {{"dbGain", f6(g)}, {"freq0", f6(f)}, {"qBwS", f6(sevra::bandwidthFromQ(q))}, {"type", std::to_string(type)}}},
        {"ops", "setBorderEq"},
        {"portIndex", port},
        {"procIndex", node[0] == '0' ? "0" : "1"}};
}
// Arguments come in the order attack, release, threshold, ratio, the order the cases also pass to
// drc. The knee is not part of the link's parameters and goes out as "0". The expander is sent in
// the same shape.
json comp(float a, float r, float th, float ra)
{
    return json{{"attackMs", f6(a)}, {"kneeDb", "0"}, {"ratio", f6(ra)}, {"releaseMs", f6(r)}, {"trigDb", f6(th)}};
}

struct SentCase {
    const char* what;
    std::string message;
    std::vector<json> requests; // empty: refused, nothing reaches the unit
};

// Sends every case, then a marker; once the marker arrived every earlier request has too.
void expectSent(const std::function<bool(const std::string&)>& send, FakeTqUnit& unit, const std::string& path,
                const std::vector<SentCase>& cases)
{
    // Drops the requests from finding the unit, so that the recorded list starts with the first
    // case.
    unit.clearRequests();
    // A true result says only that the message reached the session. Refused cases return true too,
    // and the refusal shows later as a missing request.
    for (const auto& c : cases)
        ASSERT_TRUE(send(c.message)) << c.what;
    // The marker is an input unmute. No case may send the same request, or the wait below would
    // end before all cases had arrived.
    ASSERT_TRUE(send(rtmsg::buildMute(in(path), false)));
    ASSERT_TRUE(unit.waitFor(
        [](const std::vector<FakeTqUnit::Request>& all) {
            // contains() has to come before the index: reading a missing key of a const json
            // object is undefined behaviour.
            for (const auto& r : all)
                if (r.ops == "setMute" && r.json.contains("inArr") && r.json["inArr"][0]["val"] == "0")
                    return true;
            return false;
        },
        10s));
    // Joins the requests of all cases in order. A refused case adds none, so anything it did send
    // makes the count wrong.
    std::vector<json> expected;
    for (const auto& c : cases)
        expected.insert(expected.end(), c.requests.begin(), c.requests.end());
    expected.push_back(portArr("setMute", "inArr", "4", "0"));
    const auto sent = setsOf(unit);
    // The loop indexes both lists, so unequal lengths must stop the test here.
    ASSERT_EQ(sent.size(), expected.size());
    for (std::size_t i = 0; i < sent.size(); ++i)
        EXPECT_EQ(sent[i], expected[i]) << "request " << i;
    for (const auto& r : unit.requests()) {
        if (r.ops.rfind("set", 0) == 0) {
            EXPECT_EQ(sevra::byValue(r.port), 8999);
        }
    }
}

} // namespace

TEST_F(Tq508Commands, EverySetterSendsItsRequest)
{
    // The unit has to exist before startAndFind, which waits until the session has found it.
    auto& unit = rig.addUnit(Model::TQ508RW);
    startAndFind();
    const std::string p = SevraRig::path(unit);
    // Each message is paired with the exact requests it causes. Link PEQ types become unit codes,
    // here 1 to 0 and 4 to 1. A filter sends its block first and then its bypass: type 0 leaves
    // out order and type and sets the bypass to 1, any other type clears it to 0. The limiter
    // passes on its threshold alone, although the message holds four values.
    const std::vector<SentCase> cases = {
        {"mute out", rtmsg::buildMute(out(p, 0), true), {portArr("setMute", "outArr", "0", "1")}},
        {"inv in", rtmsg::buildInv(in(p), true), {portArr("setInverse", "inArr", "4", "1")}},
        {"gain in", rtmsg::buildGain(in(p), -6.5f), {portArr("setGainDb", "inArr", "4", f6(-6.5))}},
        {"delay out",
         rtmsg::buildDelay(out(p, 0), 480),
         {block("2", "0", "0", {{"delayNum", "480"}, {"maxNum", "24000"}})}},
        {"delay in: the unit has none", rtmsg::buildDelay(in(p), 480), {}},
        {"peq in", rtmsg::buildPeq(in(p), peq(2, 1, 1000, -3, 2)), {eq("0", "4", 2, 1000, -3, 2, 0)}},
        {"peq out", rtmsg::buildPeq(out(p, 0), peq(5, 4, 8000, 4.5f, 0.5f)), {eq("2", "0", 5, 8000, 4.5f, 0.5f, 1)}},
        {"peq type 2: no device code", rtmsg::buildPeq(out(p, 0), peq(1, 2, 100, 1, 1)), {}},
        {"hpf in off",
         rtmsg::buildHpf(in(p), filter(0, 50)),
         {block("0", "4", "1", {{"freq0", f6(50)}, {"isHpf", "1"}}), bypassReq("0", "4", "1", "1")}},
        {"lpf in",
         rtmsg::buildLpf(in(p), filter(6, 9000)),
         {block("0", "4", "2", {{"freq0", f6(9000)}, {"isHpf", "0"}, {"order", "6"}, {"type", "0"}}),
          bypassReq("0", "4", "2", "0")}},
        {"lpf out",
         rtmsg::buildLpf(out(p, 0), filter(4, 12000)),
         {block("2", "0", "3", {{"freq0", f6(12000)}, {"isHpf", "0"}, {"order", "4"}, {"type", "0"}}),
          bypassReq("2", "0", "3", "0")}},
        {"comp out", rtmsg::buildComp(out(p, 0), drc(5, 50, -20, 4)), {block("2", "0", "4", comp(5, 50, -20, 4))}},
        {"limit out", rtmsg::buildLimit(out(p, 0), drc(1, 2, -3, 1)), {block("2", "0", "5", {{"limitDb", f6(-3)}})}},
        {"comp in: the unit has none", rtmsg::buildComp(in(p), drc(5, 50, -20, 4)), {}},
        {"mute out 1: no such output", rtmsg::buildMute(out(p, 1), true), {}},
        {"bypass in peq", bypassOf(in(p), RtFid::Peq, true), {bypassReq("0", "4", "0", "1")}},
        {"bypass out peq", bypassOf(out(p, 0), RtFid::Peq, false), {bypassReq("2", "0", "1", "0")}},
        {"bypass out delay", bypassOf(out(p, 0), RtFid::Delay, true), {bypassReq("2", "0", "0", "1")}},
        {"bypass out comp", bypassOf(out(p, 0), RtFid::Comp, true), {bypassReq("2", "0", "4", "1")}},
        {"bypass out limit", bypassOf(out(p, 0), RtFid::Limit, true), {bypassReq("2", "0", "5", "1")}},
        {"bypass expander: no such block", bypassOf(out(p, 0), RtFid::Expand, true), {}},
        {"bypass in delay: no such block", bypassOf(in(p), RtFid::Delay, true), {}},
    };
    expectSent([&](const std::string& m) { return send(m); }, unit, p, cases);

    // The cache holds what was sent: a save writes it.
    const auto snap = sevra::tq508rw::findDevice(p);
    ASSERT_TRUE(snap.scene);
    // Four changes from the table found again: the 480 of the output delay, the input high-pass
    // switched off, seen in both its bypass and its code 255, and the compressor bypass.
    EXPECT_EQ(sevra::byValue(snap.scene->outDelay), 480);
    EXPECT_EQ(snap.scene->inHpfBypass, 1);
    EXPECT_EQ(snap.scene->inFilter.hpfCode, 255);
    EXPECT_EQ(snap.scene->outCompBypass, 1);
}

TEST_F(Tq61Commands, EverySetterSendsItsRequest)
{
    auto& unit = rig.addUnit(Model::TQ61W);
    startAndFind();
    const std::string p = SevraRig::path(unit);
    rtmsg::FeedbackParam fb;
    // The level is not the number sent: level 2 leaves as a freqShift of 5, as the table below
    // expects.
    fb.level = 2;
    rtmsg::NoiseGateParam gate;
    gate.threshold = -50;
    gate.open = 12;
    gate.close = 300;
    rtmsg::SigGenParam gen;
    gen.type = 1;
    gen.freq = 1000;
    gen.level = -12;
    // Blocks sit at other indices than on the TQ508 and have other limits. The input delay is
    // procIndex 2 with room for 96000, an output delay is 0 with 24000. PEQ types 0 and 3 become 7
    // and 2. Expander, gate, feedback and generator exist on the input only, so the output cases
    // for the first two must send nothing.
    const std::vector<SentCase> cases = {
        {"mute out 1", rtmsg::buildMute(out(p, 1), true), {portArr("setMute", "outArr", "1", "1")}},
        {"gain out 0", rtmsg::buildGain(out(p, 0), 2.0f), {portArr("setGainDb", "outArr", "0", f6(2))}},
        {"delay in", rtmsg::buildDelay(in(p), 960), {block("0", "4", "2", {{"delayNum", "960"}, {"maxNum", "96000"}})}},
        {"delay out 1",
         rtmsg::buildDelay(out(p, 1), 48),
         {block("2", "1", "0", {{"delayNum", "48"}, {"maxNum", "24000"}})}},
        {"peq in band 15", rtmsg::buildPeq(in(p), peq(15, 0, 16000, 1, 3)), {eq("0", "4", 15, 16000, 1, 3, 7)}},
        {"peq out 1 band 6", rtmsg::buildPeq(out(p, 1), peq(6, 3, 250, -2, 1)), {eq("2", "1", 6, 250, -2, 1, 2)}},
        {"hpf out 1",
         rtmsg::buildHpf(out(p, 1), filter(8, 90)),
         {block("2", "1", "2", {{"freq0", f6(90)}, {"isHpf", "1"}, {"order", "8"}, {"type", "0"}}),
          bypassReq("2", "1", "2", "0")}},
        {"lpf out 0 off",
         rtmsg::buildLpf(out(p, 0), filter(0, 5000)),
         {block("2", "0", "3", {{"freq0", f6(5000)}, {"isHpf", "0"}}), bypassReq("2", "0", "3", "1")}},
        {"lpf in: the input has none", rtmsg::buildLpf(in(p), filter(1, 100)), {}},
        {"comp in", rtmsg::buildComp(in(p), drc(2, 20, -30, 3)), {block("0", "4", "3", comp(2, 20, -30, 3))}},
        {"comp out 1", rtmsg::buildComp(out(p, 1), drc(2, 20, -30, 3)), {block("2", "1", "4", comp(2, 20, -30, 3))}},
        {"limit in", rtmsg::buildLimit(in(p), drc(1, 10, -6, 1)), {block("0", "4", "6", {{"limitDb", f6(-6)}})}},
        {"expand in", rtmsg::buildExpand(in(p), drc(3, 30, -60, 2)), {block("0", "4", "7", comp(3, 30, -60, 2))}},
        {"expand out: input only", rtmsg::buildExpand(out(p, 0), drc(3, 30, -60, 2)), {}},
        {"feedback", rtmsg::buildFeedback(in(p), fb), {block("0", "4", "4", {{"freqShift", "5"}})}},
        {"gate",
         rtmsg::buildNoiseGate(in(p), gate),
         {block("0", "4", "8", {{"closeMs", f6(300)}, {"openMs", f6(12)}, {"trigDb", f6(-50)}})}},
        {"gate out: input only", rtmsg::buildNoiseGate(out(p, 1), gate), {}},
        {"siggen",
         rtmsg::buildSigGen(in(p), gen),
         {block("0", "4", "9", {{"freq", "1000"}, {"gainDb", f6(-12)}, {"mode", "1"}})}},
        {"mute out 2: no such output", rtmsg::buildMute(out(p, 2), true), {}},
        {"peq type 5: no device code", rtmsg::buildPeq(in(p), peq(0, 5, 100, 1, 1)), {}},
        {"bypass in delay", bypassOf(in(p), RtFid::Delay, true), {bypassReq("0", "4", "2", "1")}},
        {"bypass in expander", bypassOf(in(p), RtFid::Expand, true), {bypassReq("0", "4", "7", "1")}},
        {"bypass in feedback", bypassOf(in(p), RtFid::Feedback, true), {bypassReq("0", "4", "4", "1")}},
        {"bypass in gate", bypassOf(in(p), RtFid::NoiseGate, true), {bypassReq("0", "4", "8", "1")}},
        {"bypass in siggen", bypassOf(in(p), RtFid::SigGen, false), {bypassReq("0", "4", "9", "0")}},
        {"bypass in fir", bypassOf(in(p), RtFid::Fir, true), {bypassReq("0", "4", "5", "1")}},
        {"bypass in limit", bypassOf(in(p), RtFid::Limit, true), {bypassReq("0", "4", "6", "1")}},
        {"bypass out 1 comp", bypassOf(out(p, 1), RtFid::Comp, true), {bypassReq("2", "1", "4", "1")}},
        {"bypass out 0 delay", bypassOf(out(p, 0), RtFid::Delay, true), {bypassReq("2", "0", "0", "1")}},
        {"bypass out fir: no such block", bypassOf(out(p, 0), RtFid::Fir, true), {}},
    };
    expectSent([&](const std::string& m) { return send(m); }, unit, p, cases);

    // The FIR goes over the TCP link: the unit reads the length, then the request.
    rtmsg::FirParam fir;
    fir.type = 3;
    // Two coefficients, far fewer than the block holds, to show how the rest is filled.
    fir.coefs = {0.5f, 0.25f};
    ASSERT_TRUE(send(rtmsg::buildFir(in(p), fir)));
    ASSERT_TRUE(unit.waitFor(
        [](const std::vector<FakeTqUnit::Request>& all) {
            for (const auto& r : all)
                if (r.transport == Transport::Tcp && r.ops == "setBorderProc")
                    return true;
            return false;
        },
        10s));
    // Only the FIR may use TCP. One request in total also shows that no setter from the table took
    // that way.
    const auto tcp = setsOf(unit, Transport::Tcp);
    ASSERT_EQ(tcp.size(), 1u);
    EXPECT_EQ(tcp[0]["procIndex"], "5");
    EXPECT_EQ(tcp[0]["nodeId"], "0");
    // The unit gets a full block of 512 taps whatever the length of the list: 0.5 and 0.25 lead,
    // and index 2, the first one not given, is already zero.
    EXPECT_EQ(tcp[0]["obj"]["taps"], "512");
    EXPECT_EQ(tcp[0]["obj"]["arr"][1], f6(0.25));
    EXPECT_EQ(tcp[0]["obj"]["arr"][2], f6(0));
    // The cached scene has to follow the sent FIR, since a later save is written from it.
    EXPECT_EQ(sevra::byValue(sevra::tq61w::findDevice(p).scene->fir.coeff[1]), 0.25f);
}

TEST_F(Tq61Commands, VirtualUnitChangesItsSceneOnly)
{
    start();
    // A virtual unit is known by "vir-" and the local address in place of a unit's own address.
    const std::string p = "Speaker/TQ61W/vir-" + rig.local.ip();
    ASSERT_TRUE(send(rtmsg::buildCreateVir(RtHeader(p))));
    // The online message is awaited first, so the header it is reported with can be read right
    // after.
    ASSERT_TRUE(rig.gui.waitUntil([&] { return !got(RtFid::Online, p).empty(); }, 5s));
    const auto headers = got(RtFid::VirHeader, p);
    ASSERT_EQ(headers.size(), 1u);
    const auto h = rtmsg::parseVirHeader(headers[0]);
    EXPECT_EQ(h->oc, 2); // a TQ61W has two outputs, as a found unit reports
    EXPECT_EQ(h->ic, 1);
    EXPECT_TRUE(h->vir);
    EXPECT_EQ(h->addr, "vir-" + rig.local.ip());

    // Taken before the edits, so the comparison below shows every byte they touched.
    const auto before = sevra::sceneToBytes(*sevra::tq61w::findDevice(p).scene);
    ASSERT_TRUE(send(rtmsg::buildGain(out(p, 1), -9.0f)));
    ASSERT_TRUE(send(rtmsg::buildGain(out(p, 2), -9.0f))); // refused: nothing changes
    // Sent last on purpose: messages are handled in order, so once the mute is in the scene both
    // gain messages have been dealt with, the refused one included.
    ASSERT_TRUE(send(rtmsg::buildMute(in(p), true)));
    ASSERT_TRUE(fakes::pollUntil([&] { return sevra::tq61w::findDevice(p).scene->inMute == 1; }));
    const auto after = sevra::sceneToBytes(*sevra::tq61w::findDevice(p).scene);
    std::vector<std::size_t> changed;
    for (std::size_t i = 0; i < after.size(); ++i)
        if (after[i] != before[i])
            changed.push_back(i);
    // The input mute is byte 23 and the gain of output 1 is 2417 to 2420. -9.0 is stored as 00 00
    // 10 C1, so over an old gain of 0 only 2419 and 2420 differ. Bytes that stay equal must not be
    // expected.
    float gain = -9.0f;
    std::string gainBytes(4, '\0');
    std::memcpy(gainBytes.data(), &gain, 4);
    std::vector<std::size_t> expected{23};
    for (std::size_t i = 0; i < 4; ++i)
        if (gainBytes[i] != before[2417 + i])
            expected.push_back(2417 + i);
    // changed was collected in rising order, and the vectors compare element by element.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(changed, expected);

    // Its LED and its recall change nothing on any unit: it has none.
    ASSERT_TRUE(send(rtmsg::buildLed(RtHeader(p), true)));
    // The recall's answer also proves that the LED message before it was handled, so the empty LED
    // list below is a result and not just an early look. The recall still moves the current preset
    // to 2.
    ASSERT_TRUE(send(rtmsg::buildPresetInvoke(RtHeader(p), 2)));
    ASSERT_TRUE(rig.gui.waitUntil([&] { return !got(RtFid::PresetInvokeSucc, p).empty(); }, 5s));
    EXPECT_TRUE(box->ledDevices().empty());
    EXPECT_EQ(sevra::tq61w::findDevice(p).head->pid, 2);
}

TEST_F(Tq508Commands, PresetsOnTheCachedList)
{
    auto& unit = rig.addUnit(Model::TQ508RW);
    startAndFind();
    const std::string p = SevraRig::path(unit);
    // The unit's presets: 1 "Main", 2 "Live" (current), 5 "Show_Late".
    ASSERT_EQ(sevra::tq508rw::findDevice(p).pidList.at(1), "Live");

    unit.clearRequests();
    // A preset file is named by its number in two digits, an underscore and the preset's name: 2
    // and "Live" give "02_Live". The commands are sent without waiting in between, so each must
    // work on the list as the one before left it.
    ASSERT_TRUE(send(rtmsg::buildPresetSave(RtHeader(p), 2)));
    ASSERT_TRUE(send(rtmsg::buildPresetRemove(RtHeader(p), 5)));
    // Units have no rename for a preset: the old file is deleted and the scene is saved under the
    // new name, "01_Main" becoming "01_Stage".
    ASSERT_TRUE(send(rtmsg::buildPresetRename(RtHeader(p), 1, "Stage")));
    ASSERT_TRUE(send(rtmsg::buildPresetSave(RtHeader(p), 21))); // refused
    ASSERT_TRUE(send(rtmsg::buildPresetSaveAs(RtHeader(p), 2, 4)));
    // Loading the copy is the last request of the whole series, so all the others have arrived
    // once it is there.
    ASSERT_TRUE(unit.waitForCount("loadFromFile", 1, 10s));
    std::vector<std::pair<std::string, std::string>> files;
    // File requests are the ones with a name member; saves, deletes and loads go into one list so
    // that their order is checked too.
    for (const auto& r : unit.requests())
        if (r.json.contains("name"))
            files.emplace_back(r.ops, r.json["name"].get<std::string>());
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"saveToFile", "02_Live"},  {"deleteFile", "05_Show_Late"}, {"deleteFile", "01_Main"},
        {"saveToFile", "01_Stage"}, {"saveToFile", "04_Live"},      {"loadFromFile", "04_Live"}};
    EXPECT_EQ(files, expected);

    const auto snap = sevra::tq508rw::findDevice(p);
    ASSERT_GE(snap.pidList.size(), 5u);
    EXPECT_EQ(snap.pidList[0], "Stage");
    EXPECT_EQ(snap.pidList[3], "Live");
    // "NULL" marks an empty slot. The slot stays in the list after the removal, so the indices of
    // other presets do not move.
    EXPECT_EQ(snap.pidList[4], "NULL");
    EXPECT_EQ(snap.head->pid, 4); // save-as makes the copy current, with the source's scene
    ASSERT_TRUE(snap.scene);
    // The scene kept for preset 2 must equal the current scene, which now belongs to preset 4.
    const auto preset2 = sevra::sceneCopy<sevra::tq508rw::TQ508SceneInfo>(*snap.device, 2);
    ASSERT_TRUE(preset2);
    EXPECT_EQ(sevra::sceneToBytes(*snap.scene), sevra::sceneToBytes(*preset2));
}

TEST_F(Tq508Commands, RecallReadsTheUnitAgainOrAnswersWithAnError)
{
    auto& unit = rig.addUnit(Model::TQ508RW);
    startAndFind();
    const std::string p = SevraRig::path(unit);
    // Finding the unit has already produced reports, so later checks count from here and not from
    // zero.
    const std::size_t reportsBefore = got(RtFid::PresetList, p).size();

    // Success: load, read everything again, the full report, then the answer.
    unit.setPortArrays("GainDb", {"0", "0", "0", "0", f6(-11.0), "0", "0", "0"}, {f6(1.0)});
    ASSERT_TRUE(send(rtmsg::buildPresetInvoke(RtHeader(p), 1)));
    ASSERT_TRUE(rig.gui.waitUntil([&] { return !got(RtFid::PresetInvokeSucc, p).empty(); }, 15s));
    ASSERT_EQ(unit.requests("loadFromFile").size(), 1u);
    EXPECT_EQ(unit.requests("loadFromFile")[0].json["name"], "01_Main");
    EXPECT_EQ(got(RtFid::PresetList, p).size(), reportsBefore + 1);
    // Messages on one link keep their order, so the position of the last preset list against the
    // answer shows that the GUI has the new values before it hears of success.
    std::size_t listAt = 0, succAt = 0;
    const auto& all = rig.gui.messages(link);
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (fidOf(all[i]) == fidByte(RtFid::PresetList))
            listAt = i;
        if (fidOf(all[i]) == fidByte(RtFid::PresetInvokeSucc))
            succAt = i;
    }
    EXPECT_LT(listAt, succAt);
    auto snap = sevra::tq508rw::findDevice(p);
    EXPECT_EQ(snap.head->pid, 1);
    ASSERT_TRUE(snap.scene);
    EXPECT_EQ(sevra::byValue(snap.scene->inGainDb), -11.0f);

    // Time-out: the preset names never come. The unit has switched to 5 by then, and the cache follows
    // it: preset 5 was never read, so an edit now reaches neither a stale scene nor the unit.
    unit.setRule("getConfigNameArr", SevraRig::silent());
    ASSERT_TRUE(send(rtmsg::buildPresetInvoke(RtHeader(p), 5)));
    ASSERT_TRUE(rig.gui.waitUntil([&] { return !got(RtFid::PresetInvokeErr, p).empty(); }, 15s));
    const auto err = rtmsg::parseInvokeErr(got(RtFid::PresetInvokeErr, p).at(0));
    // The error names both presets: 1, current since the first recall, and 5, the one asked for.
    EXPECT_EQ(err.oldPreset, 1);
    EXPECT_EQ(err.newPreset, 5);
    EXPECT_EQ(err.msg, "check 508Data timeout!!!");
    EXPECT_EQ(got(RtFid::PresetList, p).size(), reportsBefore + 1);
    snap = sevra::tq508rw::findDevice(p);
    EXPECT_EQ(snap.head->pid, 5);
    EXPECT_FALSE(snap.scene);
    unit.clearRequests();
    ASSERT_TRUE(send(rtmsg::buildMute(out(p, 0), true)));
    ASSERT_TRUE(send(rtmsg::buildPresetSave(RtHeader(p), 5)));
    // Nothing will arrive that could be waited for, so the loop runs for a fixed time to let a
    // wrong request show up.
    rig.gui.pumpFor(300ms);
    EXPECT_TRUE(setsOf(unit).empty());

    // A preset the list does not hold: refused at once with a log line; nothing goes to the unit
    // and nothing back to the GUI (the commands are handled in order: 0, then 21).
    ASSERT_TRUE(send(rtmsg::buildPresetInvoke(RtHeader(p), 0)));
    ASSERT_TRUE(send(rtmsg::buildPresetInvoke(RtHeader(p), 21)));
    ASSERT_TRUE(fakes::pollUntil(
        [&] { return fakes::readFile(box->logger().filePath()).find("preset invoke 21 refused") != std::string::npos; },
        5s));
    // Leaves time for an answer that should not come. The one error counted below is that of the
    // time-out.
    rig.gui.pumpFor(200ms);
    EXPECT_EQ(got(RtFid::PresetInvokeErr, p).size(), 1u);
    EXPECT_NE(fakes::readFile(box->logger().filePath()).find("preset invoke 0 refused"), std::string::npos);
    // The request list was cleared after the time-out, so the load of preset 5 is not in this
    // count.
    EXPECT_EQ(unit.count("loadFromFile"), 0u);
}

TEST_F(Tq61Commands, RecallReadsTheConfigurationAndTheParameters)
{
    auto& unit = rig.addUnit(Model::TQ61W);
    startAndFind();
    const std::string p = SevraRig::path(unit);
    // The configuration was already read while the unit was being found; the recall must add
    // exactly one more read.
    const std::size_t configs = unit.count("getConfig");
    ASSERT_TRUE(send(rtmsg::buildPresetInvoke(RtHeader(p), 5)));
    ASSERT_TRUE(rig.gui.waitUntil([&] { return !got(RtFid::PresetInvokeSucc, p).empty(); }, 20s));
    EXPECT_EQ(unit.requests("loadFromFile").at(0).json["name"], "05_Show_Late");
    EXPECT_EQ(unit.count("getConfig"), configs + 1);
    const auto snap = sevra::tq61w::findDevice(p);
    EXPECT_EQ(snap.head->pid, 5);
    ASSERT_TRUE(snap.scene);
    // 300 taps and not the default 512: the cached FIR was replaced by the unit's.
    EXPECT_EQ(sevra::byValue(snap.scene->fir.taps), 300u); // the unit's FIR came with the configuration
    EXPECT_FLOAT_EQ(sevra::byValue(snap.scene->fir.coeff[0]), 0.001f);
}

TEST_F(Tq61Commands, FileSaveThenImportIntoAnotherUnit)
{
    auto& a = rig.addUnit(Model::TQ61W);
    auto& b = rig.addUnit(Model::TQ61W);
    startAndFind();
    const std::string pa = SevraRig::path(a);
    const std::string pb = SevraRig::path(b);
    // Makes the first unit differ from the second, so that the import has something to change.
    ASSERT_TRUE(send(rtmsg::buildGain(out(pa, 1), -7.25f)));
    const std::string saved = file("a.json");
    ASSERT_TRUE(send(rtmsg::buildFileSave(RtHeader(pa), saved)));
    ASSERT_TRUE(fakes::pollUntil([&] { return std::filesystem::exists(saved); }));
    const std::string bytes = fakes::readFile(saved);
    ASSERT_EQ(bytes.size(), 2709u);
    EXPECT_EQ(bytes, sevra::sceneToBytes(*sevra::tq61w::findDevice(pa).scene));

    // A short file is refused: nothing changes, nothing is sent, no success.
    const std::string shortFile = file("short.json");
    // 217 bytes is the size of a TQ508 file, so this also stands for a file of the other model.
    std::ofstream(shortFile, std::ios::binary) << bytes.substr(0, 217);
    const auto beforeB = sevra::sceneToBytes(*sevra::tq61w::findDevice(pb).scene);
    b.clearRequests();
    // Both bad files and then the good one go out without a wait. They are handled in order, so
    // the success of the last covers the refusal of the first two, and the exact counts below
    // would show anything they had sent.
    ASSERT_TRUE(send(rtmsg::buildFileImport(RtHeader(pb), shortFile)));
    const std::string longFile = file("long.json");
    std::ofstream(longFile, std::ios::binary) << bytes << "x";
    ASSERT_TRUE(send(rtmsg::buildFileImport(RtHeader(pb), longFile)));

    // The real import: the unit receives the whole image, then the GUI the report and the success.
    ASSERT_TRUE(send(rtmsg::buildFileImport(RtHeader(pb), saved)));
    ASSERT_TRUE(rig.gui.waitUntil([&] { return !got(RtFid::FileImportSucc, pb).empty(); }, 20s));
    // Everything had left before the success: the unit has it a moment later at most.
    ASSERT_TRUE(fakes::pollUntil([&] { return setsOf(b).size() >= sevra::tq61w::kSceneDatagramCount; }, 2s));
    // The FIR travels over TCP, apart from the datagrams, and may arrive on its own time, so it
    // needs its own wait.
    ASSERT_TRUE(fakes::pollUntil([&] { return !setsOf(b, Transport::Tcp).empty(); }, 2s));
    EXPECT_EQ(setsOf(b).size(), sevra::tq61w::kSceneDatagramCount);
    EXPECT_EQ(setsOf(b, Transport::Tcp).size(), 1u);
    // The second unit held something else before, so the equality below comes from the import.
    EXPECT_NE(beforeB, bytes);
    EXPECT_EQ(sevra::sceneToBytes(*sevra::tq61w::findDevice(pb).scene), bytes);
    EXPECT_EQ(b.portArray("GainDb", true).at(1), f6(-7.25));
    // Waits on for a late second success, which one of the refused files could have caused.
    rig.gui.pumpFor(500ms);
    EXPECT_EQ(got(RtFid::FileImportSucc, pb).size(), 1u);
    // The success follows the unit's full report.
    const auto& all = rig.gui.messages(link);
    std::size_t lastList = 0, succ = 0;
    for (std::size_t i = 0; i < all.size(); ++i) {
        // Both units report over the same link, so messages of the other one must not count here.
        if (fakes::FakeGuiHub::addressOf(all[i]) != pb)
            continue;
        if (fidOf(all[i]) == fidByte(RtFid::PresetList))
            lastList = i;
        if (fidOf(all[i]) == fidByte(RtFid::FileImportSucc))
            succ = i;
    }
    EXPECT_LT(lastList, succ);
}

TEST_F(Tq508Commands, SyncCopiesOneUnitToOthersAndRoutesReachTheAnnouncedPort)
{
    auto& a = rig.addUnit(Model::TQ508RW);
    auto& b = rig.addUnit(Model::TQ508RW);
    auto& c = rig.addUnit(Model::TQ508RW);
    startAndFind();
    const std::string pa = SevraRig::path(a), pb = SevraRig::path(b), pc = SevraRig::path(c);
    // An unusual delay that can be recognised in the scene and in the requests of both targets.
    ASSERT_TRUE(send(rtmsg::buildDelay(out(pa, 0), 1234)));
    // Cleared before the sync, so that only requests caused by it are counted against the exact
    // number below.
    b.clearRequests();
    c.clearRequests();
    const std::size_t reportsB = got(RtFid::PresetList, pb).size();
    const std::size_t reportsC = got(RtFid::PresetList, pc).size();
    // The targets are given with C first, while the reports are expected by path, so the order of
    // this list must not show in the result.
    ASSERT_TRUE(send(rtmsg::buildDeviceSync(pa, {pc, pb})));
    ASSERT_TRUE(rig.gui.waitUntil(
        [&] { return got(RtFid::PresetList, pb).size() > reportsB && got(RtFid::PresetList, pc).size() > reportsC; },
        10s));
    const auto scene = sevra::sceneToBytes(*sevra::tq508rw::findDevice(pa).scene);
    EXPECT_EQ(sevra::sceneToBytes(*sevra::tq508rw::findDevice(pb).scene), scene);
    EXPECT_EQ(sevra::sceneToBytes(*sevra::tq508rw::findDevice(pc).scene), scene);
    ASSERT_TRUE(fakes::pollUntil([&] { return setsOf(b).size() >= sevra::tq508rw::kSceneRequestCount; }, 10s));
    ASSERT_TRUE(fakes::pollUntil([&] { return setsOf(c).size() >= sevra::tq508rw::kSceneRequestCount; }, 10s));
    // The polls above end as soon as enough requests have come. The extra time lets surplus ones
    // arrive, so that the equality below also rules out duplicates.
    rig.gui.pumpFor(200ms);
    EXPECT_EQ(setsOf(b).size(), sevra::tq508rw::kSceneRequestCount);
    EXPECT_EQ(setsOf(c).size(), sevra::tq508rw::kSceneRequestCount);
    EXPECT_EQ(c.block("2", "0", "0")["delayNum"], "1234");
    // B's path sorts before C's, so B is reported first.
    std::size_t atB = 0, atC = 0;
    const auto& all = rig.gui.messages(link);
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (fidOf(all[i]) != fidByte(RtFid::PresetList))
            continue;
        if (fakes::FakeGuiHub::addressOf(all[i]) == pb)
            atB = i;
        if (fakes::FakeGuiHub::addressOf(all[i]) == pc)
            atC = i;
    }
    // Compares the two orders instead of fixing one, because which path sorts first depends on the
    // addresses the fake units were given.
    EXPECT_EQ(atB < atC, pb < pc);

    // Route set and clear go to the port the unit announced.
    kyv::aes67_route_info route;
    route.is_route = true;
    route.s_ch = 3;
    route.r_ch = 1;
    route.stream = kyv::aes67_ds::create();
    route.stream->aes67DevIp = "192.168.1.20";
    route.stream->aes67McastIp = "239.69.1.2";
    route.stream->aes67RtpPort = 5004;
    // The stream's keys are built from its addresses and port, so this has to follow the
    // assignments above.
    route.stream->deriveKeys();
    route.recv_addr = pa;
    a.clearRequests();
    // The header is left empty: the receiving unit is named by recv_addr inside the route.
    ASSERT_TRUE(send(rtmsg::buildAES67Route(RtHeader(), route)));
    // The same route with only the flag changed becomes the clear request, which names just the
    // receiving channel.
    route.is_route = false;
    ASSERT_TRUE(send(rtmsg::buildAES67Route(RtHeader(), route)));
    // The clear was sent second, so when it has arrived the set request is there as well.
    ASSERT_TRUE(a.waitForCount("clrRxCh", 1, 5s));
    const auto set = a.requests("setMcastRx");
    ASSERT_EQ(set.size(), 1u);
    EXPECT_EQ(sevra::byValue(set[0].port), a.routingPort());
    EXPECT_EQ(set[0].json["srcChId"], "3");
    EXPECT_EQ(set[0].json["dstChId"], "1");
    EXPECT_EQ(set[0].json["sdp"]["dstIp"], "239.69.1.2");
    EXPECT_EQ(sevra::byValue(a.requests("clrRxCh")[0].port), a.routingPort());
    EXPECT_EQ(a.requests("clrRxCh")[0].json["dstChId"], "1");

    // Rename: the model word is kept, and the name goes to port 9995.
    ASSERT_TRUE(send(rtmsg::buildDeviceRename(RtHeader(pa), "Stage")));
    ASSERT_TRUE(a.waitForCount("setDevName", 1, 5s));
    EXPECT_EQ(sevra::byValue(a.requests("setDevName")[0].port), 9995);
    EXPECT_EQ(a.requests("setDevName")[0].json["name"], "Stage-TQ508RW");
    // The cached head carries the full new name at once, with the model word, without waiting for
    // the unit to report it.
    EXPECT_EQ(sevra::tq508rw::findDevice(pa).head->nameText(), "Stage-TQ508RW");
}

TEST_F(Tq61Commands, LedKeepAliveStartsAndStops)
{
    auto& unit = rig.addUnit(Model::TQ61W);
    startAndFind();
    const std::string p = SevraRig::path(unit);
    auto keepAlives = [&] {
        std::size_t n = 0;
        // A keep-alive is recognised by port 7999 and a body of 1300 characters '0'. The whole
        // condition decides between 1 and 0, since && binds tighter than the conditional.
        for (const auto& r : unit.requests())
            n += r.port == 7999 && r.bytes == std::string(1300, '0') ? 1 : 0;
        return n;
    };
    EXPECT_EQ(keepAlives(), 0u);
    ASSERT_TRUE(send(rtmsg::buildLed(RtHeader(p), true)));
    // Three of them show that the sending repeats; a single one could be a reaction to the switch.
    ASSERT_TRUE(fakes::pollUntil([&] { return keepAlives() >= 3; }, 10s));
    ASSERT_TRUE(send(rtmsg::buildLed(RtHeader(p), false)));
    // The count is taken only once the unit has left the LED list, or regular keep-alives would
    // still be added to it.
    ASSERT_TRUE(fakes::pollUntil([&] { return box->ledDevices().empty(); }));
    const std::size_t stopped = keepAlives();
    rig.gui.pumpFor(1000ms);
    EXPECT_LE(keepAlives(), stopped + 1); // one may have been queued as the LED went off
}
