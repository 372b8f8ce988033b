/*
 * Checks the payload builders against their readers. A builder turns a header and a record into
 * one line of JSON, parseOne cuts and parses it, parseHeader gives the code and the address, and
 * the matching reader turns the payload back into a record. Further tests pin exact texts and
 * hand-written input, require an exception for malformed payloads, and cover unset records,
 * invalid UTF-8 and a locale with a decimal comma. The last of these changes state of the whole
 * process and has to put it back.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <functional>

#include "common/rtmsg.h"

using rtmsg::json;

namespace {

// Expects exactly one message with nothing left behind it. The checks do not stop the test, so
// when nothing was cut a null value is returned and the caller's own reads fail on it.
json parseOne(const std::string& text)
{
    // The splitter consumes its buffer, so it is given a copy and the original text stays for the
    // failure message.
    std::string buf = text;
    std::vector<json> out;
    const auto r = rtmsg::splitMessages(buf, out);
    EXPECT_EQ(r.count, 1) << text;
    EXPECT_TRUE(buf.empty()) << text;
    return out.empty() ? json() : out[0];
}

// Index 2 and false for the direction give "ch" as "1+2". Neither value is the default of 0, so a
// builder that lost the header would be noticed.
const RtHeader kChan("Speaker/TQ61W/10.0.0.9", 2, false, 1);

// Each call makes a new record with the same values, so a test can send one and compare with
// another. Most members differ from a fresh record's, or a lost one could not be told from one
// that arrived.
kyv::devheader_ptr sampleDevice()
{
    auto d = kyv::dev_headers::create();
    d->stat = 2;
    d->pid = 7;
    d->flag = 0; // not carried: comes back as 1
    d->vir = false;
    d->ty1 = "Speaker";
    d->ty2 = "TQ61W";
    d->addr = "10.0.0.9";
    // The name travels as an array of byte values. As a JSON string the 0xb5 would be dropped by
    // dump.
    d->name = "Hall \xb5 left"; // local 8-bit bytes, not UTF-8
    d->ic = 1;
    d->oc = 6;
    d->coms = {"udp:10.0.0.9:8999", "tcp:10.0.0.9:8999"};
    return d;
}

// Like the sample device, this is new on each call, so nothing is shared between the record sent
// and the one compared.
kyv::aes67ptr sampleStream()
{
    auto s = kyv::aes67_ds::create();
    kyv::aes67_summary sum;
    sum.channelCount = 2;
    sum.rtpPort = 5004;
    sum.sampleByteNum = 3;
    // Forty bits set, so a clock cut to 32 bits on the way would not compare equal.
    sum.mediaclk = 0xFFFFFFFFFFull;
    sum.devIp = "192.168.1.5";
    sum.mcastIp = "239.69.1.2";
    s->assignRoute(sum);
    s->devname = "Stage box";
    s->aes67Keyword = "kw";
    s->aes67SessionName = "Stage box 1";
    s->sampleRate = 96000;
    return s;
}

} // namespace

// Every builder with its reader: the code in "sf", the header, and the payload back.
TEST(Payload, EveryBuilderRoundTripsThroughItsReader)
{
    // One row per builder. The text is made while the table is built; `check` runs later on the
    // parsed message, after its code has been compared with `code`.
    struct Case {
        const char* name;
        std::string text;
        RtFid code;
        std::function<void(const json&)> check;
    };
    // These records are filled by position. Here the order is flag, eqid, type, freq, gain, Q,
    // which is not the order on the wire, so adding or moving a member silently changes what these
    // rows mean.
    rtmsg::PeqParam peq{0, 3, 2, 1000.0f, -3.5f, 1.41f};
    rtmsg::HlpfParam hlpf{0, 18, 120.5f};
    // The values after the first are attack, release, threshold and ratio. All four differ, so two
    // members swapped in the builder or the reader cannot cancel out unseen.
    rtmsg::DrcParam drc{0, 10.0f, 100.0f, -20.0f, 4.0f};
    rtmsg::NoiseGateParam gate{0, -60.5f, 5, 250};
    rtmsg::SigGenParam sig{0, 1, 1000, -20.0f};
    // Only the type and the coefficients are set. The other members keep the defaults that the
    // check for this row expects.
    rtmsg::FirParam fir;
    fir.type = 3;
    fir.coefs = {0.5f, -0.25f, 0.1f};
    RtHeader bypassHeader = kChan;
    // The bypass builder takes the block to switch from the header's own fid and puts it into the
    // payload, while "sf" carries the code for Bypass. With other builders this fid has no effect.
    bypassHeader.fid = fidByte(RtFid::Comp);
    kyv::aes67_route_info route;
    route.is_route = true;
    // Both channels differ from the -1 of a fresh route, and from each other.
    route.s_ch = 1;
    route.r_ch = 0;
    route.stream = sampleStream();
    route.recv_addr = "Speaker/TQ61W/10.0.0.9";

    const std::
        vector<Case>
            cases =
                {
                    {"UseIp", rtmsg::buildUseIp(kChan, "192.168.0.2"), RtFid::UseIp,
                     [](const json& m) { EXPECT_EQ(rtmsg::parseText(m), "192.168.0.2"); }},
                    {"Online", rtmsg::buildOnline(kChan, 2, 9), RtFid::Online,
                     [](const json& m) {
                         // The two values have members of their own, "st" and "reas", instead of
                         // sharing one "dt" string.
                         auto o = rtmsg::parseOnline(m);
                         EXPECT_EQ(o.st, 2);
                         EXPECT_EQ(o.reas, 9);
                     }},
                    {"Voltage", rtmsg::buildVoltage(kChan, {{false, 200, 1, 0}, {true, 236, 0, 1}}), RtFid::Voltage,
                     [](const json& m) {
                         auto v = rtmsg::parseVoltage(m);
                         // Inside a lambda a failed ASSERT leaves only the lambda. It is needed
                         // before the elements are indexed, and the loop then goes on with the
                         // next row.
                         ASSERT_EQ(v.size(), 2u);
                         // An entry is given as flag, voltage, channel, direction, but written in
                         // the reverse order: {false, 200, 1, 0} travels as "0/1/200/0".
                         EXPECT_EQ(v[0].dir, 0);
                         EXPECT_EQ(v[0].chaidx, 1);
                         EXPECT_EQ(v[0].voltage, 200);
                         EXPECT_FALSE(v[0].drcFlag);
                         EXPECT_EQ(v[1].dir, 1);
                         EXPECT_EQ(v[1].voltage, 236);
                         EXPECT_TRUE(v[1].drcFlag);
                     }},
                    {"Mute", rtmsg::buildMute(kChan, true), RtFid::Mute,
                     [](const json& m) { EXPECT_TRUE(rtmsg::parseSwitch(m)); }},
                    {"Inv", rtmsg::buildInv(kChan, false), RtFid::Inv,
                     [](const json& m) { EXPECT_FALSE(rtmsg::parseSwitch(m)); }},
                    {"Solo", rtmsg::buildSolo(kChan, true), RtFid::Solo,
                     [](const json& m) { EXPECT_TRUE(rtmsg::parseSwitch(m)); }},
                    {"Led", rtmsg::buildLed(kChan, true), RtFid::Led,
                     [](const json& m) { EXPECT_TRUE(rtmsg::parseSwitch(m)); }},
                    {"Gain", rtmsg::buildGain(kChan, -12.3f), RtFid::Gain,
                     [](const json& m) { EXPECT_EQ(rtmsg::parseGain(m), -12.3f); }},
                    {"GroupLink", rtmsg::buildGroupLink(kChan, -1), RtFid::GroupLink,
                     [](const json& m) { EXPECT_EQ(rtmsg::parseGroupLink(m), -1); }},
                    {"Delay", rtmsg::buildDelay(kChan, 4000000000u), RtFid::Delay,
                     [](const json& m) { EXPECT_EQ(rtmsg::parseDelay(m), 4000000000u); }},
                    {"Peq", rtmsg::buildPeq(kChan, peq), RtFid::Peq,
                     [&](const json& m) {
                         auto p = rtmsg::parsePeq(m);
                         EXPECT_EQ(p.flag, 0);
                         EXPECT_EQ(p.eqid, 3);
                         EXPECT_EQ(p.type, 2);
                         EXPECT_EQ(p.freq, 1000.0f);
                         EXPECT_EQ(p.gain, -3.5f);
                         // Exact comparison of floats works here because these values are short
                         // enough for six decimals: "1.410000" reads back as the same float as
                         // 1.41f.
                         EXPECT_EQ(p.Q, 1.41f);
                         // The second reader has to take the same message and find the same band
                         // number.
                         EXPECT_EQ(rtmsg::parsePeqCommand(m).eqid, 3);
                     }},
                    {"Hpf", rtmsg::buildHpf(kChan, hlpf), RtFid::Hpf,
                     [](const json& m) {
                         auto p = rtmsg::parseHlpf(m);
                         // One reader serves both high-pass builders and the low-pass one. The two
                         // high-pass builders even share a code, so only "sf" separates high from
                         // low.
                         EXPECT_EQ(p.type, 18);
                         EXPECT_EQ(p.cutoff, 120.5f);
                     }},
                    {"HpfLn", rtmsg::buildHpfLn(kChan, hlpf), RtFid::Hpf,
                     [](const json& m) { EXPECT_EQ(rtmsg::parseHlpf(m).type, 18); }},
                    {"Lpf", rtmsg::buildLpf(kChan, hlpf), RtFid::Lpf,
                     [](const json& m) { EXPECT_EQ(rtmsg::parseHlpf(m).cutoff, 120.5f); }},
                    {"Fir", rtmsg::buildFir(kChan, fir), RtFid::Fir,
                     [&](const json& m) {
                         auto f = rtmsg::parseFir(m);
                         EXPECT_EQ(f.type, 3);
                         // Compared exactly as well: coefficients are sent as JSON numbers, and a
                         // float widened to double and narrowed again does not change.
                         EXPECT_EQ(f.coefs, fir.coefs);
                         EXPECT_EQ(f.maxTaps, 1024);
                         EXPECT_EQ(f.taps, 512);
                         EXPECT_EQ(f.lowFreq, 20.0f);
                         EXPECT_EQ(f.highFreq, 10000.0f);
                         EXPECT_EQ(f.attenuation, 21.0f);
                     }},
                    {"Route", rtmsg::buildRoute(kChan, {1.0f, 0.0f, 0.5f}), RtFid::Route,
                     [](const json& m) {
                         EXPECT_EQ(rtmsg::parseRoute(m), (std::vector<float>{1.0f, 0.0f, 0.5f}));
                     }},
                    {"Comp", rtmsg::buildComp(kChan, drc), RtFid::Comp,
                     [](const json& m) {
                         // The compressor, limiter and expander rows share this record and reader;
                         // only the code in "sf" tells which block is meant.
                         auto d = rtmsg::parseDrc(m);
                         EXPECT_EQ(d.threshold, -20.0f);
                         EXPECT_EQ(d.ratio, 4.0f);
                         EXPECT_EQ(d.attack, 10.0f);
                         EXPECT_EQ(d.release, 100.0f);
                     }},
                    {"Limit", rtmsg::buildLimit(kChan, drc), RtFid::Limit,
                     [](const json& m) { EXPECT_EQ(rtmsg::parseDrc(m).ratio, 4.0f); }},
                    {"Expand", rtmsg::buildExpand(kChan, drc), RtFid::Expand,
                     [](const json& m) { EXPECT_EQ(rtmsg::parseDrc(m).attack, 10.0f); }},
                    {"Feedback", rtmsg::buildFeedback(kChan, {0, -3}), RtFid::Feedback,
                     [](const json& m) { EXPECT_EQ(rtmsg::parseFeedback(m).level, -3); }},
                    {"NoiseGate", rtmsg::buildNoiseGate(kChan, gate), RtFid::NoiseGate,
                     [](const json& m) {
                         auto g = rtmsg::parseNoiseGate(m);
                         EXPECT_EQ(g.threshold, -60.5f);
                         // Open and close are whole numbers, while the threshold beside them is a
                         // real.
                         EXPECT_EQ(g.open, 5);
                         EXPECT_EQ(g.close, 250);
                     }},
                    {"SigGen", rtmsg::buildSigGen(kChan, sig), RtFid::SigGen,
                     [](const json& m) {
                         auto s = rtmsg::parseSigGen(m);
                         EXPECT_EQ(s.type, 1);
                         // The frequency is an integer here, unlike in the equaliser, and the
                         // reader refuses "1000.5".
                         EXPECT_EQ(s.freq, 1000);
                         EXPECT_EQ(s.level, -20.0f);
                     }},
                    {"Bypass", rtmsg::buildBypass(bypassHeader, 1), RtFid::Bypass,
                     [](const json& m) {
                         auto b = rtmsg::parseBypass(m);
                         EXPECT_TRUE(b.on);
                         // The block comes from the header handed to the builder, not from the
                         // code of the message, which is Bypass.
                         EXPECT_EQ(b.block, fidByte(RtFid::Comp));
                     }},
                    {"DeviceRename", rtmsg::buildDeviceRename(kChan, "Gro\xdf"), RtFid::DeviceRename,
                     [](const json& m) { EXPECT_EQ(rtmsg::parseFilePath(m), "Gro\xdf"); }},
                    {"FileSave", rtmsg::buildFileSave(kChan, "C:\\dev\\a.json"), RtFid::FileSave,
                     [](const json& m) { EXPECT_EQ(rtmsg::parseFilePath(m), "C:\\dev\\a.json"); }},
                    {"FileImport", rtmsg::buildFileImport(kChan, "/tmp/b.json"), RtFid::FileImport,
                     [](const json& m) { EXPECT_EQ(rtmsg::parseFilePath(m), "/tmp/b.json"); }},
                    {"PresetList", rtmsg::buildPresetList(kChan, {"Live", "NULL", ""}), RtFid::PresetList,
                     [](const json& m) {
                         // A slot named "NULL" and one with an empty name come back unchanged and
                         // in place, so the position in the list can be relied on.
                         EXPECT_EQ(rtmsg::parsePresetList(m), (std::vector<std::string>{"Live", "NULL", ""}));
                     }},
                    {"PresetInvoke", rtmsg::buildPresetInvoke(kChan, 4), RtFid::PresetInvoke,
                     [](const json& m) { EXPECT_EQ(rtmsg::parseGroupLink(m), 4); }},
                    {"PresetRemove", rtmsg::buildPresetRemove(kChan, 5), RtFid::PresetRemove,
                     [](const json& m) { EXPECT_EQ(rtmsg::parseGroupLink(m), 5); }},
                    {"PresetSave", rtmsg::buildPresetSave(kChan, 6), RtFid::PresetSave,
                     [](const json& m) { EXPECT_EQ(rtmsg::parseGroupLink(m), 6); }},
                    {"PresetRename", rtmsg::buildPresetRename(kChan, 2, "Night"), RtFid::PresetRename,
                     [](const json& m) {
                         auto p = rtmsg::parsePresetName(m);
                         EXPECT_EQ(p.id, 2);
                         EXPECT_EQ(p.name, "Night");
                     }},
                    {"PresetSaveAs", rtmsg::buildPresetSaveAs(kChan, 1, 8), RtFid::PresetSaveAs,
                     [](const json& m) {
                         // First and second keep the order of the builder's arguments; the text
                         // for 1 and 2 is "1+2".
                         EXPECT_EQ(rtmsg::parseIntPair(m), (std::pair<int, int>{1, 8}));
                     }},
                    {"CreateVir", rtmsg::buildCreateVir(kChan), RtFid::CreateVir,
                     [](const json& m) { EXPECT_EQ(m.size(), 3u); }},
                    {"FileImportSucc", rtmsg::buildFileImportSucc(kChan), RtFid::FileImportSucc,
                     [](const json& m) { EXPECT_EQ(m.size(), 3u); }},
                    {"PresetInvokeSucc", rtmsg::buildPresetInvokeSucc(kChan), RtFid::PresetInvokeSucc,
                     [](const json& m) { EXPECT_EQ(m.size(), 3u); }},
                    {"HeartBeatTimeout", rtmsg::buildHeartBeatTimeout(kChan), RtFid::HeartBeatTimeout,
                     [](const json& m) { EXPECT_EQ(m.size(), 3u); }},
                    {"VirHeader", rtmsg::buildVirHeader(kChan, sampleDevice()), RtFid::VirHeader,
                     [](const json& m) {
                         auto d = rtmsg::parseVirHeader(m);
                         // A second, equal record; the one that was sent is already gone.
                         auto e = sampleDevice();
                         EXPECT_EQ(d->stat, e->stat);
                         EXPECT_EQ(d->pid, e->pid);
                         // The sample has 0 here. The member is not sent, so the reader's fresh
                         // record keeps its default of 1.
                         EXPECT_EQ(d->flag, 1);
                         EXPECT_EQ(d->vir, e->vir);
                         EXPECT_EQ(d->ty1, e->ty1);
                         EXPECT_EQ(d->ty2, e->ty2);
                         EXPECT_EQ(d->addr, e->addr);
                         EXPECT_EQ(d->name, e->name);
                         EXPECT_EQ(d->ic, e->ic);
                         EXPECT_EQ(d->oc, e->oc);
                         EXPECT_EQ(d->coms, e->coms);
                         // The address is put together from ty1, ty2 and addr with slashes between
                         // them.
                         EXPECT_EQ(d->composeAddr(), "Speaker/TQ61W/10.0.0.9");
                     }},
                    {"PhyHeader", rtmsg::buildPhyHeader(kChan, sampleDevice()), RtFid::PhyHeader,
                     [](const json& m) { EXPECT_EQ(rtmsg::parsePhyHeader(m)->name, sampleDevice()->name); }},
                    {"AES67Dev", rtmsg::buildAES67Dev(RtHeader(), sampleStream()), RtFid::AES67Dev,
                     [](const json& m) {
                         auto s = rtmsg::parseAES67Dev(m);
                         auto e = sampleStream();
                         EXPECT_EQ(s->aes67ChannelCounts, 2);
                         EXPECT_EQ(s->aes67RtpPort, 5004u);
                         EXPECT_EQ(s->aes67Mediaclk, e->aes67Mediaclk);
                         EXPECT_EQ(s->aes67DevIp, e->aes67DevIp);
                         EXPECT_EQ(s->aes67McastIp, e->aes67McastIp);
                         EXPECT_EQ(s->aes67Keyword, "kw");
                         EXPECT_EQ(s->aes67SessionName, "Stage box 1");
                         EXPECT_EQ(s->devname, "Stage box");
                         // The key is taken as sent and not derived again from the addresses.
                         EXPECT_EQ(s->devaddr, e->devaddr);
                         EXPECT_EQ(s->usecom, e->usecom);
                         EXPECT_EQ(s->sampleByteNum, 3u);
                         EXPECT_EQ(s->sampleRate, 96000u);
                     }},
                    {"AES67Route", rtmsg::buildAES67Route(kChan, route), RtFid::AES67Route,
                     [](const json& m) {
                         auto r = rtmsg::parseAES67Route(m);
                         EXPECT_TRUE(r.is_route);
                         EXPECT_EQ(r.s_ch, 1);
                         EXPECT_EQ(r.r_ch, 0);
                         EXPECT_EQ(r.recv_addr, "Speaker/TQ61W/10.0.0.9");
                         // Has to stop here when there is no stream, because the next line follows
                         // the pointer.
                         ASSERT_TRUE(r.stream);
                         EXPECT_EQ(r.stream->devaddr, sampleStream()->devaddr);
                     }},
                    {"SupportUartKey", rtmsg::buildSupportUartKey(kChan, {"LN-UART"}), RtFid::SupportUartKey,
                     [](const json& m) { EXPECT_EQ(rtmsg::parseKeys(m), std::vector<std::string>{"LN-UART"}); }},
                    {"SupportNetKey", rtmsg::buildSupportNetKey(kChan, {"TQ508RW", "TQ61W"}), RtFid::SupportNetKey,
                     [](const json& m) {
                         EXPECT_EQ(rtmsg::parseKeys(m), (std::vector<std::string>{"TQ508RW", "TQ61W"}));
                     }},
                    {"UartSearch", rtmsg::buildUartSearch(kChan, "LN-UART"), RtFid::UartSearch,
                     [](const json& m) { EXPECT_EQ(m["key"], "LN-UART"); }},
                    {"NetSearch", rtmsg::buildNetSearch(kChan, "TQ61W"), RtFid::NetSearch,
                     [](const json& m) { EXPECT_EQ(m["key"], "TQ61W"); }},
                    {"BindCfgs", rtmsg::buildBindCfgs(kChan, "Speaker", "TQ61W"), RtFid::BindCfgs,
                     [](const json& m) {
                         EXPECT_EQ(rtmsg::parseBindCfgs(m), (std::vector<std::string>{"Speaker", "TQ61W"}));
                     }},
                    {"PresetInvokeErr", rtmsg::buildPresetInvokeErr(kChan, "timeout", 1, 3), RtFid::PresetInvokeErr,
                     [](const json& m) {
                         auto e = rtmsg::parseInvokeErr(m);
                         EXPECT_EQ(e.msg, "timeout");
                         // The two presets differ, so a builder or reader that mixed up old and
                         // new would fail.
                         EXPECT_EQ(e.oldPreset, 1);
                         EXPECT_EQ(e.newPreset, 3);
                     }},
                    {"DeviceCheckTypeFailed", rtmsg::buildDeviceCheckTypeFailed(kChan, "LN57"),
                     RtFid::DeviceCheckTypeFailed, [](const json& m) { EXPECT_EQ(rtmsg::parseName(m), "LN57"); }},
                    {"DeviceSync", rtmsg::buildDeviceSync("a/b/1", {"a/b/3", "a/b/2"}), RtFid::DeviceSync,
                     [](const json& m) {
                         auto s = rtmsg::parseBase(m);
                         EXPECT_EQ(s.base, "a/b/1");
                         // The sources are a set: sent as 3, 2 they come back sorted, and the
                         // order given to the builder is not kept.
                         EXPECT_EQ(s.src, (std::set<std::string>{"a/b/2", "a/b/3"}));
                         // This builder takes no header, so the message carries the default
                         // address, and the devices concerned are named in the payload alone.
                         EXPECT_EQ(m["dv"], "ty1/ty2/1234+255");
                     }},
                    {"SyncPack", rtmsg::buildSyncPack({rtmsg::buildMute(kChan, true)}), RtFid::SyncPack,
                     [](const json& m) {
                         // The inner message must come out byte for byte as it went in, although
                         // its quotes were escaped inside the batch.
                         EXPECT_EQ(rtmsg::splitSyncList(m), std::vector<std::string>{rtmsg::buildMute(kChan, true)});
                     }},
                };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const json m = parseOne(c.text);
        auto h = rtmsg::parseHeader(m);
        // In the test body a failed ASSERT ends the whole test, so the remaining rows are not run.
        // The trace above names the row that did it.
        ASSERT_TRUE(h);
        EXPECT_EQ(h->fid, fidByte(c.code));
        // These three are built with a default header or with none, so their address, direction
        // and index are not those of kChan.
        if (c.code != RtFid::DeviceSync && c.code != RtFid::SyncPack && c.code != RtFid::AES67Dev) {
            EXPECT_EQ(h->composeAddr, kChan.composeAddr);
            EXPECT_EQ(h->dir, 1);
            EXPECT_EQ(h->index, 2);
        }
        // Parsing and writing again must give the same text, so a builder has to produce members
        // in name order, without blanks, and numbers in the form that dump uses.
        EXPECT_EQ(rtmsg::dump(m), c.text) << "members not in name order";
        c.check(m);
    }
}

// Fixes the text itself. A round trip alone would still pass if a builder and its reader changed
// the order of the parts together.
TEST(Payload, ExactWireTexts)
{
    const RtHeader h("a/b/c");
    // Only `member` of the parsed text is compared with `expect`; the header members are left to
    // the two full texts at the end.
    struct Case {
        std::string text;
        const char* member;
        json expect;
    };
    rtmsg::FeedbackParam fb{0, 7};
    // The order on the wire is not the order in the record: {0, 10, 100, -20, 4} is attack,
    // release, threshold, ratio, but the text starts with the threshold. Reals are written with
    // six decimals, integers plainly. A name becomes its byte values and ends at the first zero
    // byte, so the three bytes A, 0, B give [65].
    const Case cases[] = {
        {rtmsg::buildComp(h, {0, 10.0f, 100.0f, -20.0f, 4.0f}), "dt", "-20.000000+4.000000+10.000000+100.000000"},
        {rtmsg::buildPeq(h, {0, 3, 2, 1000.0f, -3.5f, 1.41f}), "dt", "1000.000000+-3.500000+1.410000+2+3"},
        {rtmsg::buildSigGen(h, {0, 1, 1000, -20.0f}), "dt", "1000+-20.000000+1"},
        {rtmsg::buildHpf(h, {0, 18, 20.0f}), "dt", "20.000000+18"},
        {rtmsg::buildNoiseGate(h, {0, -90.0f, 0, 10}), "dt", "-90.000000+0+10"},
        {rtmsg::buildPresetSaveAs(h, 1, 2), "dt", "1+2"},
        {rtmsg::buildDeviceRename(h, "AB"), "dt", json::array({65, 66})},
        {rtmsg::buildDeviceRename(h, ""), "dt", json::array()},
        {rtmsg::buildDeviceRename(h, std::string("A\0B", 3)), "dt", json::array({65})},
        {rtmsg::buildFeedback(h, fb), "dt", 7},
        {rtmsg::buildOnline(h, 1, 0), "st", 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseOne(c.text)[c.member], c.expect) << c.text;

    // Direction false gives "1+0" in "ch". The whole text is pinned, so a blank, a further member
    // or another order would fail.
    EXPECT_EQ(rtmsg::buildMute(RtHeader("d/e/f", 0, false, 1), true),
              R"({"ch":"1+0","dt":true,"dv":"d/e/f+255","sf":"0+8"})");
    EXPECT_EQ(rtmsg::buildGain(h, 0.1f), R"({"ch":"0+0","dt":0.10000000149011612,"dv":"a/b/c+255","sf":"0+11"})");
}

TEST(Payload, ReadersOfHandWrittenMessages)
{
    // An element reads as direction, channel, voltage and flag, so "1/0/15/1" is direction 1,
    // channel 0, voltage 15, flag set.
    const json meter = json::parse(R"({"dt":["0/1/200/0","1/0/15/1"]})");
    auto m = rtmsg::parseVoltage(meter);
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0].dir, 0);
    EXPECT_EQ(m[0].chaidx, 1);
    EXPECT_EQ(m[0].voltage, 200);
    EXPECT_FALSE(m[0].drcFlag);
    EXPECT_EQ(m[1].dir, 1);
    EXPECT_EQ(m[1].voltage, 15);
    EXPECT_TRUE(m[1].drcFlag);

    auto b = rtmsg::parseBypass(json::parse(R"({"dt":"1+20"})"));
    EXPECT_TRUE(b.on);
    EXPECT_EQ(b.block, 20);
    // 276 - 256 = 20.
    EXPECT_EQ(rtmsg::parseBypass(json::parse(R"({"dt":"0+276"})")).block, 20); // low 8 bits

    // Reals in the general format.
    auto p = rtmsg::parsePeq(json::parse(R"({"dt":"1e3+-3.5+0.7+1+0"})"));
    // The builders write "1000.000000", but the reader also takes an exponent. It can only be
    // written without a plus, because "1e+3" would be cut at the separator.
    EXPECT_EQ(p.freq, 1000.0f);
    EXPECT_EQ(p.gain, -3.5f);

    // This reader needs just the two presets; no "msg" is present here.
    auto t = rtmsg::parseInvokeTimeout(json::parse(R"({"old":2,"new":5})"));
    EXPECT_EQ(t.oldPreset, 2);
    EXPECT_EQ(t.newPreset, 5);

    auto names = rtmsg::parsePresetList(json::parse(R"({"dt":[[78,85,76,76],[65]]})"));
    // The bytes 78, 85, 76, 76 spell NULL, which is an ordinary name to the reader and not an
    // empty slot.
    EXPECT_EQ(names, (std::vector<std::string>{"NULL", "A"}));

    // A default record has what a reader starts from.
    rtmsg::PeqParam dp;
    EXPECT_EQ(dp.type, 1);
    EXPECT_EQ(dp.freq, 20.0f);
    EXPECT_EQ(dp.Q, 0.7f);
    rtmsg::DrcParam dd;
    EXPECT_EQ(dd.attack, 1.0f);
    EXPECT_EQ(dd.release, 500.0f);
    EXPECT_EQ(dd.ratio, 1.0f);
}

// Each reader has to throw on a payload it cannot read, rather than return a partly filled record
// that looks valid.
TEST(Payload, MalformedPayloadsAreRejected)
{
    struct Case {
        const char* name;
        const char* text;
        // The reader's result is thrown away; all that counts is whether the call throws.
        std::function<void(const json&)> read;
    };
    // Numbers are checked against the type they go into: 1e39 is beyond a float, 2147483648 beyond
    // a signed 32-bit integer, 256 beyond a byte. Types are not converted either, so 1 is no
    // switch and "1.0" no gain. "20.0+" counts as one part, because a separator at the end opens
    // no new one.
    const Case cases[] = {
        {"peq fewer parts", R"({"dt":"1000.0+-3.5+1.4+2"})", [](const json& m) { rtmsg::parsePeq(m); }},
        {"peq not a string", R"({"dt":5})", [](const json& m) { rtmsg::parsePeq(m); }},
        {"peq non-number", R"({"dt":"1k+0+1+1+1"})", [](const json& m) { rtmsg::parsePeq(m); }},
        {"peq float overflow", R"({"dt":"1e39+0+1+1+1"})", [](const json& m) { rtmsg::parsePeq(m); }},
        {"drc missing dt", R"({"x":1})", [](const json& m) { rtmsg::parseDrc(m); }},
        {"drc empty part", R"({"dt":"1++2+3"})", [](const json& m) { rtmsg::parseDrc(m); }},
        {"hlpf one part", R"({"dt":"20.0+"})", [](const json& m) { rtmsg::parseHlpf(m); }},
        {"siggen real freq", R"({"dt":"1000.5+-20+1"})", [](const json& m) { rtmsg::parseSigGen(m); }},
        {"gate int overflow", R"({"dt":"-90+2147483648+0"})", [](const json& m) { rtmsg::parseNoiseGate(m); }},
        {"bypass one part", R"({"dt":"1"})", [](const json& m) { rtmsg::parseBypass(m); }},
        {"meter three parts", R"({"dt":["0/1/200"]})", [](const json& m) { rtmsg::parseVoltage(m); }},
        {"meter not array", R"({"dt":"0/1/2/3"})", [](const json& m) { rtmsg::parseVoltage(m); }},
        {"meter number element", R"({"dt":[1]})", [](const json& m) { rtmsg::parseVoltage(m); }},
        {"switch number", R"({"dt":1})", [](const json& m) { rtmsg::parseSwitch(m); }},
        {"gain string", R"({"dt":"1.0"})", [](const json& m) { rtmsg::parseGain(m); }},
        {"gain overflow", R"({"dt":1e300})", [](const json& m) { rtmsg::parseGain(m); }},
        {"group real", R"({"dt":1.5})", [](const json& m) { rtmsg::parseGroupLink(m); }},
        {"group overflow", R"({"dt":1e300})", [](const json& m) { rtmsg::parseGroupLink(m); }},
        {"group too big", R"({"dt":4294967296})", [](const json& m) { rtmsg::parseGroupLink(m); }},
        {"delay negative", R"({"dt":-1})", [](const json& m) { rtmsg::parseDelay(m); }},
        {"route not numbers", R"({"dt":[1,"x"]})", [](const json& m) { rtmsg::parseRoute(m); }},
        {"fir no type", R"({"dt":[0.5]})", [](const json& m) { rtmsg::parseFir(m); }},
        {"path byte 256", R"({"dt":[65,256]})", [](const json& m) { rtmsg::parseFilePath(m); }},
        {"path negative byte", R"({"dt":[-1]})", [](const json& m) { rtmsg::parseFilePath(m); }},
        {"path string", R"({"dt":"AB"})", [](const json& m) { rtmsg::parseFilePath(m); }},
        {"preset list flat", R"({"dt":[65,66]})", [](const json& m) { rtmsg::parsePresetList(m); }},
        {"keys not strings", R"({"keys":[1]})", [](const json& m) { rtmsg::parseKeys(m); }},
        {"online string", R"({"st":"1","reas":0})", [](const json& m) { rtmsg::parseOnline(m); }},
        {"not an object", R"([1,2])", [](const json& m) { rtmsg::parseText(m); }},
        {"header vir number",
         R"({"ic":1,"oc":1,"stat":0,"ty1":"a","ty2":"b","addr":"c","vir":1,"pid":0,"coms":[],"name":[]})",
         [](const json& m) { rtmsg::parsePhyHeader(m); }},
        {"header missing coms",
         R"({"ic":1,"oc":1,"stat":0,"ty1":"a","ty2":"b","addr":"c","vir":true,"pid":0,"name":[]})",
         [](const json& m) { rtmsg::parsePhyHeader(m); }},
        {"stream negative port",
         R"({"sampleRate":48000,"sampleByteNum":3,"devaddr":"","devname":"","usecom":"","aes67DevIp":"","aes67McastIp":"","aes67RtpPort":-1,"aes67Mediaclk":0,"aes67ChannelCounts":0,"aes67Keyword":"","aes67SessionName":""})",
         [](const json& m) { rtmsg::parseAES67Dev(m); }},
        {"route missing recv_addr",
         R"({"sampleRate":48000,"sampleByteNum":3,"devaddr":"","devname":"","usecom":"","aes67DevIp":"","aes67McastIp":"","aes67RtpPort":1,"aes67Mediaclk":0,"aes67ChannelCounts":0,"aes67Keyword":"","aes67SessionName":"","r_ch":0,"s_ch":0,"is_route":true})",
         [](const json& m) { rtmsg::parseAES67Route(m); }},
    };
    // The text is parsed inside the checked expression, so each one has to be valid JSON. A typing
    // error in a row would throw in json::parse and pass without the reader ever being called.
    for (const auto& c : cases)
        EXPECT_THROW(c.read(json::parse(c.text)), std::exception) << c.name;
}

TEST(Payload, BuildersSurviveUnsetRecordsAndInvalidUtf8)
{
    const RtHeader h("a/b/c");
    // An unset pointer is written as a default record rather than crashing the sender.
    auto d = rtmsg::parsePhyHeader(parseOne(rtmsg::buildPhyHeader(h, nullptr)));
    // A fresh device is virtual and has no inputs, which is what arrives for the null pointer.
    EXPECT_TRUE(d->vir);
    EXPECT_EQ(d->ic, 0);
    EXPECT_EQ(rtmsg::parseAES67Dev(parseOne(rtmsg::buildAES67Dev(h, nullptr)))->sampleByteNum, 3u);
    // A route without a stream is sent with a default stream's members, so the reader still
    // returns a stream that can be followed.
    EXPECT_EQ(rtmsg::parseAES67Route(parseOne(rtmsg::buildAES67Route(h, kyv::aes67_route_info()))).stream->sampleRate,
              48000u);

    // The literal is split because a hex escape takes as many hex digits as follow: "\xfeaker"
    // would swallow the a as well.
    const std::string text = rtmsg::buildBindCfgs(h,
                                                  "Spe\xff\xfe"
                                                  "aker",
                                                  "TQ\xc3\xa4");
    // The two invalid bytes are gone and the text around them closes up to "Speaker", while the
    // valid character in the second name stays.
    EXPECT_EQ(rtmsg::parseBindCfgs(parseOne(text)), (std::vector<std::string>{"Speaker", "TQ\xc3\xa4"}));
}

// Payloads built under a comma-decimal locale must be byte-identical to the C locale's.
TEST(Payload, CommaDecimalLocaleChangesNoByte)
{
    const RtHeader h("a/b/c", 1, false, 1);
    // Run once before and once after the locale is switched, so the lists compare one by one.
    // Positions 1, 5 and 6 are read back below; a builder added before them would shift these. The
    // values have fractions, so each text or number contains a decimal point.
    auto buildAll = [&] {
        std::vector<std::string> v;
        v.push_back(rtmsg::buildComp(h, {0, 10.5f, 100.25f, -20.75f, 4.5f}));
        v.push_back(rtmsg::buildPeq(h, {0, 3, 2, 1000.5f, -3.5f, 1.41f}));
        v.push_back(rtmsg::buildHpf(h, {0, 18, 20.5f}));
        v.push_back(rtmsg::buildNoiseGate(h, {0, -90.5f, 1, 2}));
        v.push_back(rtmsg::buildSigGen(h, {0, 1, 1000, -20.5f}));
        v.push_back(rtmsg::buildGain(h, -3.25f));
        v.push_back(rtmsg::buildRoute(h, {0.5f, 1.0f}));
        v.push_back(rtmsg::buildFir(h, rtmsg::FirParam{0, 0, 1, 1024, 512, 20.0f, 10000.0f, 21.0f, {0.125f}}));
        return v;
    };
    const auto inC = buildAll();
    // Copied into a string at once, since a later setlocale call may overwrite the text behind the
    // returned pointer.
    const std::string old = std::setlocale(LC_ALL, nullptr);
    // A null result means the locale is unknown and nothing was changed, so the test can be
    // skipped without restoring anything.
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
        GTEST_SKIP() << "locale de_DE.UTF-8 is not installed (scripts/deps generates it)";
    // Without a comma really in force both lists would match for the wrong reason.
    ASSERT_EQ(std::string(std::localeconv()->decimal_point), ",");
    const auto inDe = buildAll();
    // Reading back under the same locale gives the same values.
    const auto peq = rtmsg::parsePeq(parseOne(inDe[1]));
    // Read while the comma is still active; after the restore this would only prove the reader
    // under the old locale.
    const float gain = rtmsg::parseGain(parseOne(inDe[5]));
    const auto route = rtmsg::parseRoute(parseOne(inDe[6]));
    // The locale belongs to the whole process, so it is put back before the results are compared
    // and before another test runs.
    std::setlocale(LC_ALL, old.c_str());
    EXPECT_EQ(inDe, inC);
    EXPECT_EQ(peq.freq, 1000.5f);
    EXPECT_EQ(peq.Q, 1.41f);
    EXPECT_EQ(gain, -3.25f);
    EXPECT_EQ(route, (std::vector<float>{0.5f, 1.0f}));
}
