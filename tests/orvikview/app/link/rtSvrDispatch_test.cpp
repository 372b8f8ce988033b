// Backend server dispatch: every reported code reaches its cache or signal, lost links, defaults.
#include "tests/orvikview/RtSvrFixture.h"
#include "tests/support/TempFolder.h"

#include <functional>

namespace {

using json = nlohmann::json;

// Sends reports from fake backends and checks what the server makes of them: the signals it
// raises, the device headers it keeps, the values its getters return and the lines it logs. Two
// tests walk a table against one server, so a row sees the state that earlier rows left behind.
// sendAndSettle has to come before a row's checks, and m_signals is cleared once the set-up is
// done so that only the reports under test are counted. The other tests cover defaults, malformed
// messages, a lost link and shutdown.
const std::string kA = "Speaker/TQ61W/10.0.0.5";
const std::string kB = "Speaker/TQ61W/10.0.0.6";

// A message text with the header of the device and channel and extra members.
std::string custom(RtFid fid, const std::string& addr, json members, uint8_t dir = 0, int index = 0)
{
    RtHeader h(addr);
    h.dir = dir;
    h.index = index;
    json j = rtmsg::buildHeader(h, fid);
    // The members are written after the header, so one that uses a header name would replace the
    // header's value. A list such as {{"old", 3}, {"new", 4}} arrives here as a JSON object,
    // because each element is a pair that starts with a string.
    for (auto& [k, v] : members.items())
        j[k] = v;
    return rtmsg::dump(j);
}

TEST_F(RtSvrTest, EveryReportReachesItsSignalAndHeader)
{
    fakes::FakeBackend& b = connectBackend();
    // dev is a shared pointer to the record the server itself keeps, so the checks below see stat
    // and pid change through it without asking for the header again.
    const kyv::devheader_ptr dev = report(b, "TQ61W", "10.0.0.5", "Left");
    ASSERT_TRUE(dev);
    m_signals.clear();

    const kyv::aes67ptr stream = stageStream();
    // The two channels differ so that a swap would show: s_ch 1 and r_ch 0 must come out as "1>0".
    kyv::aes67_route_info route;
    route.is_route = true;
    route.s_ch = 1;
    route.r_ch = 0;
    route.stream = stream;
    route.recv_addr = kA;

    // events is the complete list of signals in their order, so an empty list means that the
    // report must raise none. check looks at state that no signal shows and may be null.
    struct Row {
        const char* name;
        std::string text;
        std::vector<std::string> events;
        std::function<void()> check;
    };
    const RtHeader hA(kA);
    // The order of the rows matters. The online report of an unknown device needs kB before the
    // "39 new device" row adds it, the recall rows build on each other's stat, and the virtual
    // device stands last because it changes what is kept under kA.
    const std::vector<Row> rows = {
        {"50 uart keys",
         rtmsg::buildSupportUartKey(RtHeader(), {"COM", "USB"}),
         {"uartKey COM", "uartKey USB"},
         nullptr},
        {"51 net keys", rtmsg::buildSupportNetKey(RtHeader(), {"TQ61W"}), {"netKey TQ61W"}, nullptr},
        {"55 bind", rtmsg::buildBindCfgs(RtHeader(), "Speaker", "TQ508RW"), {"cfgs Speaker/TQ508RW"}, nullptr},
        {"3 online", rtmsg::buildOnline(hA, 7, 1), {}, [&] { EXPECT_EQ(dev->stat, 7); }},
        {"3 online of an unknown device",
         rtmsg::buildOnline(RtHeader(kB), 9, 0),
         {},
         [&] { EXPECT_EQ(m_svr->deviceHeader(kB), nullptr); }},
        {"39 new device",
         rtmsg::buildPhyHeader(RtHeader(kB), fakes::FakeBackend::makeHeader("Speaker", "TQ61W", "10.0.0.6", "Right")),
         {"phy " + kB + " Right"},
         [&] { ASSERT_NE(m_svr->deviceHeader(kB), nullptr); }},
        {"39 known device",
         rtmsg::buildPhyHeader(RtHeader(kA), fakes::FakeBackend::makeHeader("Speaker", "TQ61W", "10.0.0.5", "Other")),
         {},
         [&] {
             // A second report for a known address keeps the same object and even its old name.
             // "Other" reaches the log but neither the header nor a signal.
             EXPECT_EQ(m_svr->deviceHeader(kA), dev);
             EXPECT_EQ(dev->name, "Left");
         }},
        {"41 stream",
         rtmsg::buildAES67Dev(RtHeader(), stream),
         {"aes67 192.168.1.5:5004<-F:239.69.1.2 Stage"},
         nullptr},
        {"42 route", rtmsg::buildAES67Route(RtHeader(), route), {"route " + kA + " 1>0"}, nullptr},
        {"57 recall done", rtmsg::buildPresetInvokeSucc(hA), {"invokeSucc " + kA}, [&] { EXPECT_EQ(dev->stat, 2); }},
        {"56 recall timeout",
         custom(RtFid::PresetInvokeTimeout, kA, {{"old", 3}, {"new", 4}}),
         {"invokeTimeout " + kA + " 3 4"},
         [&] {
             // The recall-done row before this one left stat at 2, so the 0 is a real change. pid
             // takes the old preset 3, not the new 4.
             EXPECT_EQ(dev->stat, 0);
             EXPECT_EQ(dev->pid, 3);
         }},
        {"58 recall error",
         rtmsg::buildPresetInvokeErr(hA, "busy", 5, 6),
         {"invokeErr " + kA + " 5 6 busy"},
         [&] {
             // pid moves from the 3 of the timeout row to 5, the first of the two numbers, while
             // the signal carries both numbers and then the text.
             EXPECT_EQ(dev->stat, 0);
             EXPECT_EQ(dev->pid, 5);
         }},
        {"59 heartbeat", rtmsg::buildHeartBeatTimeout(hA), {"heartbeat Left " + kA}, [&] { EXPECT_EQ(dev->stat, 0); }},
        {"60 type check", rtmsg::buildDeviceCheckTypeFailed(hA, "Odd"), {"typeFailed Odd"}, nullptr},
        {"43 import done", rtmsg::buildFileImportSucc(hA), {"importSucc " + kA}, nullptr},
        {"7 meters",
         rtmsg::buildVoltage(hA, {{false, 200, 1, 0}, {true, 15, 0, 1}}),
         {"voltage " + kA + " 1 1 0 200", "voltage " + kA + " 0 0 1 15"},
         nullptr},
        {"31 presets",
         rtmsg::buildPresetList(hA, {"A", "NULL", "B"}),
         {},
         [&] {
             // The entry "NULL" is kept as an ordinary name, so the names after it keep their
             // places in the list.
             EXPECT_EQ(m_svr->getPresetList(kA), (std::vector<std::string>{"A", "NULL", "B"}));
         }},
        {"38 virtual device replaces",
         rtmsg::buildVirHeader(RtHeader(kA),
                               [] {
                                   // vir has to be set before the message is built, which is why
                                   // the header is prepared in a lambda that is called on the
                                   // spot.
                                   auto h = fakes::FakeBackend::makeHeader("Speaker", "TQ61W", "10.0.0.5", "Virt");
                                   h->vir = true;
                                   return h;
                               }()),
         {"vir " + kA + " Virt"},
         [&] { EXPECT_TRUE(m_svr->deviceHeader(kA)->vir); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Cleared for each row because the comparison is with the whole list, not with its tail.
        m_signals.clear();
        sendAndSettle(b, row.text);
        EXPECT_EQ(m_signals.lines(), row.events);
        if (row.check)
            row.check();
    }
    EXPECT_TRUE(logHas("bindCfgs=Speaker/TQ508RW"));
    EXPECT_TRUE(logHas("New phyDev=Right. " + kB + ". 2 x 4"));
    EXPECT_TRUE(logHas("Old phyDev=Other. " + kA + ". 2 x 4"));
    EXPECT_TRUE(logHas("New virDev=Virt. " + kA));
    // These lines still say Left, although a report in between called the device Other: the name
    // comes from the header that was kept.
    EXPECT_TRUE(logHas("Left Invoke Timeout Callback=3."));
    EXPECT_TRUE(logHas("Left Invoke Error Callback=5."));
    EXPECT_TRUE(logHas("Left Read PresetList OK..."));
    EXPECT_TRUE(logHas("Left file import succ..."));
    // The keys now lead to this link.
    m_svr->uartSearch("USB");
    m_svr->netSearch("TQ61W");
    // The count covers every command the backend got. Two in total with one of each code means
    // that each search went out once and nothing else was sent.
    waitFor([&] { return b.receivedCount() == 2; }, "searches");
    EXPECT_EQ(b.receivedWithCode(RtFid::UartSearch).size(), 1u);
    EXPECT_EQ(b.receivedWithCode(RtFid::NetSearch).size(), 1u);
}

TEST_F(RtSvrTest, ParameterReportsReachTheirGetters)
{
    fakes::FakeBackend& b = connectBackend();
    report(b, "TQ61W", "10.0.0.5", "Left");
    m_signals.clear();
    // The two headers differ in channel and in direction, so a value filed under the wrong one is
    // noticed. The mute row reads both: true for out2, still false for in1.
    const RtHeader out2(kA, 2, false, 1);
    const RtHeader in1(kA, 1, true, 1);

    // The values checked below differ from the defaults in the next test, for example type 3
    // against 18 for the high-pass and ratio 4 against 1 for the compressor. A getter that merely
    // falls back to its default therefore cannot pass.
    rtmsg::HlpfParam hp{0, 3, 120.0f};
    rtmsg::HlpfParam lp{0, 5, 8000.0f};
    rtmsg::DrcParam comp{0, 10.0f, 100.0f, -20.0f, 4.0f};
    rtmsg::DrcParam lim{0, 2.0f, 50.0f, -3.0f, 20.0f};
    rtmsg::DrcParam exp{0, 3.0f, 60.0f, -50.0f, 2.0f};
    rtmsg::FeedbackParam fb{0, 7};
    rtmsg::NoiseGateParam gate{0, -70.0f, 10, 200};
    rtmsg::SigGenParam gen{0, 2, 1000, -20.0f};
    rtmsg::FirParam fir;
    fir.type = 2;
    // 0.5 and -0.25 have exact binary forms, so the list can be compared with plain equality after
    // its trip through text.
    fir.coefs = {0.5f, -0.25f};
    rtmsg::PeqParam peq{0, 3, 2, 1000.0f, -3.5f, 1.41f};

    // Unlike the rows of the test above, these name no signals: the reports only fill what the
    // getters read, and the last line of the test checks that for all of them together.
    struct Row {
        const char* name;
        std::string text;
        std::function<void()> check;
    };
    const std::vector<Row> rows = {
        {"8 mute", rtmsg::buildMute(out2, true),
         [&] {
             EXPECT_TRUE(m_svr->getMute(out2));
             EXPECT_FALSE(m_svr->getMute(in1));
         }},
        {"9 polarity", rtmsg::buildInv(in1, true), [&] { EXPECT_TRUE(m_svr->getInv(in1)); }},
        {"10 solo", rtmsg::buildSolo(out2, true), [&] { EXPECT_TRUE(m_svr->getSolo(out2)); }},
        {"11 gain", rtmsg::buildGain(out2, -6.5f), [&] { EXPECT_FLOAT_EQ(m_svr->getDb(out2), -6.5f); }},
        {"12 group", rtmsg::buildGroupLink(in1, 3), [&] { EXPECT_EQ(m_svr->getGroupLink(in1), 3); }},
        {"14 delay", rtmsg::buildDelay(out2, 480u), [&] { EXPECT_EQ(m_svr->getDelay(out2), 480u); }},
        {"16 high-pass", rtmsg::buildHpf(out2, hp),
         [&] {
             EXPECT_EQ(m_svr->getHpf(out2).type, 3);
             EXPECT_FLOAT_EQ(m_svr->getHpf(out2).cutoff, 120.0f);
         }},
        {"17 low-pass", rtmsg::buildLpf(out2, lp), [&] { EXPECT_FLOAT_EQ(m_svr->getLpf(out2).cutoff, 8000.0f); }},
        {"18 fir", rtmsg::buildFir(out2, fir),
         [&] {
             EXPECT_EQ(m_svr->getFir(out2).type, 2);
             EXPECT_EQ(m_svr->getFir(out2).coefs, fir.coefs);
         }},
        {"19 route", rtmsg::buildRoute(out2, {1.0f, 0.0f}),
         [&] {
             EXPECT_EQ(m_svr->getRoute(out2), (std::vector<float>{1.0f, 0.0f}));
         }},
        {"20 compressor", rtmsg::buildComp(in1, comp), [&] { EXPECT_FLOAT_EQ(m_svr->getComp(in1).ratio, 4.0f); }},
        {"21 limiter", rtmsg::buildLimit(out2, lim), [&] { EXPECT_FLOAT_EQ(m_svr->getLimit(out2).threshold, -3.0f); }},
        {"22 expander", rtmsg::buildExpand(in1, exp),
         [&] { EXPECT_FLOAT_EQ(m_svr->getExpand(in1).threshold, -50.0f); }},
        {"23 feedback", rtmsg::buildFeedback(in1, fb), [&] { EXPECT_EQ(m_svr->getFeedback(in1).level, 7); }},
        {"24 gate", rtmsg::buildNoiseGate(in1, gate),
         [&] {
             EXPECT_EQ(m_svr->getNoiseGate(in1).close, 200);
             EXPECT_FLOAT_EQ(m_svr->getNoiseGate(in1).threshold, -70.0f);
         }},
        {"25 generator", rtmsg::buildSigGen(in1, gen),
         [&] {
             EXPECT_EQ(m_svr->getSigGen(in1).freq, 1000);
             EXPECT_EQ(m_svr->getSigGen(in1).type, 2);
         }},
        {"15 peq band 3", rtmsg::buildPeq(out2, peq),
         [&] {
             // The band number travels as eqid inside the report and is the second argument of the
             // getter, so several bands of one channel are kept apart.
             const rtmsg::PeqParam got = m_svr->getPeq(out2, 3);
             EXPECT_EQ(got.eqid, 3);
             EXPECT_EQ(got.type, 2);
             EXPECT_FLOAT_EQ(got.gain, -3.5f);
             EXPECT_EQ(m_svr->getPeq(out2, 1).eqid, 0); // another band: the default
         }},
        {"26 bypass",
         [&] {
             // A bypass report names the block it is for in the header's fid, so fid has to be set
             // before the message is built. The check asks for Comp and gets 1, then asks for
             // Limit on the same channel and gets 0.
             RtHeader h = out2;
             h.fid = fidByte(RtFid::Comp);
             return rtmsg::buildBypass(h, 1);
         }(),
         [&] {
             EXPECT_EQ(m_svr->getBypass(out2, fidByte(RtFid::Comp)), 1);
             EXPECT_EQ(m_svr->getBypass(out2, fidByte(RtFid::Limit)), 0);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        sendAndSettle(b, row.text);
        row.check();
    }
    EXPECT_EQ(m_signals.size(), 0u);
}

TEST_F(RtSvrTest, GettersGiveTheirDefaultsForWhatWasNeverReported)
{
    // No backend is connected in this test, so the getters answer for an address the server has
    // never heard of.
    const RtHeader h(kA, 0, true, 1);
    EXPECT_FALSE(m_svr->getMute(h));
    EXPECT_FALSE(m_svr->getInv(h));
    EXPECT_FALSE(m_svr->getSolo(h));
    EXPECT_EQ(m_svr->getDb(h), 0.0f);
    EXPECT_EQ(m_svr->getGroupLink(h), 0);
    EXPECT_EQ(m_svr->getDelay(h), 0u);
    // High-pass and low-pass share the default type and differ in cutoff: 20 and 20000, the two
    // ends of the hearing range, so an unreported filter leaves the band between them open.
    EXPECT_EQ(m_svr->getHpf(h).type, 18);
    EXPECT_EQ(m_svr->getHpf(h).cutoff, 20.0f);
    EXPECT_EQ(m_svr->getLpf(h).type, 18);
    EXPECT_EQ(m_svr->getLpf(h).cutoff, 20000.0f);
    const rtmsg::FirParam fir = m_svr->getFir(h);
    EXPECT_EQ(fir.type, 0);
    EXPECT_EQ(fir.maxTaps, 1024);
    EXPECT_EQ(fir.taps, 512);
    EXPECT_EQ(fir.lowFreq, 20.0f);
    EXPECT_EQ(fir.highFreq, 10000.0f);
    EXPECT_EQ(fir.attenuation, 21.0f);
    // taps is 512 while coefs is empty, so taps must not be used as the length of coefs.
    EXPECT_TRUE(fir.coefs.empty());
    EXPECT_TRUE(m_svr->getRoute(h).empty());
    // The three dynamics blocks share one set of defaults. A ratio of 1 leaves the level as it is,
    // whatever the threshold.
    for (const rtmsg::DrcParam& d : {m_svr->getComp(h), m_svr->getLimit(h), m_svr->getExpand(h)}) {
        EXPECT_EQ(d.attack, 1.0f);
        EXPECT_EQ(d.release, 500.0f);
        EXPECT_EQ(d.threshold, 0.0f);
        EXPECT_EQ(d.ratio, 1.0f);
    }
    EXPECT_EQ(m_svr->getFeedback(h).level, 1);
    EXPECT_EQ(m_svr->getNoiseGate(h).threshold, -90.0f);
    EXPECT_EQ(m_svr->getNoiseGate(h).open, 0);
    EXPECT_EQ(m_svr->getNoiseGate(h).close, 0);
    EXPECT_EQ(m_svr->getSigGen(h).type, 1);
    EXPECT_EQ(m_svr->getSigGen(h).freq, 20);
    EXPECT_EQ(m_svr->getSigGen(h).level, -60.0f);
    const rtmsg::PeqParam peq = m_svr->getPeq(h, 3);
    // Band 3 was asked for and eqid is 0, which is how a caller can tell a band that was never
    // reported from one that was.
    EXPECT_EQ(peq.eqid, 0);
    EXPECT_EQ(peq.type, 1);
    EXPECT_EQ(peq.freq, 20.0f);
    EXPECT_EQ(peq.gain, 0.0f);
    EXPECT_EQ(peq.Q, 0.7f);
    // 20 is the code of Comp, the same number the log shows for it in the next test.
    EXPECT_EQ(m_svr->getBypass(h, 20), 0);
    EXPECT_TRUE(m_svr->getPresetList(kA).empty());
    // All the getters above were asked about kA, and still it has no header and is not listed:
    // asking does not create a device.
    EXPECT_EQ(m_svr->deviceHeader(kA), nullptr);
    EXPECT_TRUE(m_svr->devices().empty());
}

TEST_F(RtSvrTest, MalformedMessagesAreDroppedAndTheNextIsHandled)
{
    fakes::FakeBackend& b = connectBackend();
    report(b, "TQ61W", "10.0.0.5", "Left");
    const RtHeader out0(kA, 0, false, 1);
    // A good gain goes in first, so the check further down can tell a value that was kept from one
    // that was reset by the bad report.
    sendAndSettle(b, rtmsg::buildGain(out0, -3.0f));
    m_signals.clear();

    // All in one chunk: each bad message is dropped on its own and the last one still lands.
    const std::string bad = custom(RtFid::Gain, kA, {{"dt", "loud"}}, 1, 0) +    // wrong member type
                            custom(RtFid::Comp, kA, {{"dt", "1.0+2.0"}}, 1, 0) + // too few parts
                            custom(RtFid::Voltage, kA, {{"dt", 5}}) +            // handler's reader throws
                            custom(RtFid::PhyHeader, kB, {{"ty1", "Speaker"}}) + // header record incomplete
                            R"({"sf":7,"dv":"x/y/z+255","ch":"0+0"})" +          // header member not a string
                            R"({"sf":"0+8","dv":"x/y/z+255"})" +                 // header member missing
                            custom(static_cast<RtFid>(99), kA, {{"dt", 1}}) +    // no such code
                            R"({"sf":"0+8","dv":")" + kA + R"(+255","ch":"1+0","dt":tru})" + // not JSON
                            rtmsg::buildMute(out0, true);
    // The message that is not JSON still closes its brace, so the one after it has a clear start.
    // The mute comes last on purpose: it can only arrive if everything before it was got past.
    sendAndSettle(b, bad);

    EXPECT_TRUE(m_svr->getMute(out0));
    // Still the -3 from before: the bad gain neither changed nor cleared it.
    EXPECT_FLOAT_EQ(m_svr->getDb(out0), -3.0f);
    // "1.0+2.0" gives two of the parts a compressor needs. The ratio stays at its default, and
    // likewise the incomplete header below leaves no half-filled device behind.
    EXPECT_EQ(m_svr->getComp(out0).ratio, 1.0f);
    EXPECT_EQ(m_svr->deviceHeader(kB), nullptr);
    EXPECT_EQ(m_signals.size(), 0u);
    const std::string log = logText();
    // A message whose header could be read is logged with its code and address, which tells a
    // maintainer which report of which device was lost.
    EXPECT_NE(log.find("code=11 " + kA + " dropped"), std::string::npos) << log;
    EXPECT_NE(log.find("code=20 " + kA + " dropped"), std::string::npos);
    EXPECT_NE(log.find("code=7 " + kA + " dropped"), std::string::npos);
    EXPECT_NE(log.find("code=39 " + kB + " dropped"), std::string::npos);
    EXPECT_NE(log.find("unknown code=99"), std::string::npos);
}

TEST_F(RtSvrTest, LostLinkMarksItsDevicesOfflineThenShowsCoreBroken)
{
    fakes::FakeBackend& first = connectBackend();
    const kyv::devheader_ptr a = report(first, "TQ61W", "10.0.0.5", "Left");
    const kyv::devheader_ptr b = report(first, "TQ61W", "10.0.0.6", "Right");
    // The second backend is the control: its device must come through the loss of the first link
    // untouched.
    fakes::FakeBackend& other = connectBackend("Speaker", "TQ508RW");
    const kyv::devheader_ptr c = report(other, "TQ508RW", "10.0.0.7", "Sub");
    ASSERT_TRUE(a && b && c);
    m_signals.clear();

    // A last report right before the link drops is still handled first.
    ASSERT_TRUE(first.sendRaw(rtmsg::buildOnline(RtHeader(kA), 2, 0)));
    first.close();
    // The box comes after the devices were marked offline, so once it is there the heartbeat
    // signals are complete and can be compared.
    waitFor([&] { return !m_boxes.empty(); }, "Core Broken");

    // One heartbeat for each device of the lost link, and none for the device of the other link.
    EXPECT_EQ(m_signals.lines(), (std::vector<std::string>{"heartbeat Left " + kA, "heartbeat Right " + kB}));
    EXPECT_EQ(a->stat, 0);
    EXPECT_EQ(b->stat, 0);
    EXPECT_EQ(c->stat, 2);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].kind, MsgBox::Kind::Critical);
    EXPECT_EQ(m_boxes[0].text, "Core Broken");
    EXPECT_TRUE(m_boxes[0].title.isEmpty());
    EXPECT_EQ(m_boxes[0].parent, nullptr);
    // The devices stay known; commands to them are dropped quietly.
    EXPECT_EQ(m_svr->devices().size(), 3u);
    m_svr->setMute(RtHeader(kA, 0, true, 1), true);
    // The server keeps the new value even though no link is left to carry the command, so the
    // getter and the backend may differ until the device reports again.
    EXPECT_TRUE(m_svr->getMute(RtHeader(kA, 0, true, 1)));

    // A link with no devices (the stream backend) also shows the box.
    m_signals.clear();
    fakes::FakeBackend& streams = connectBackend("AES67", "streams");
    // Connecting raises a cfgs signal of its own. It has to go before the close, so that the list
    // shows only what the lost link raises.
    m_signals.clear();
    streams.close();
    waitFor([&] { return m_boxes.size() == 2; }, "second Core Broken");
    EXPECT_TRUE(m_signals.lines().empty());
    EXPECT_EQ(c->stat, 2);
}

TEST_F(RtSvrTest, ClosingTheServerShowsNoBox)
{
    fakes::FakeBackend& b = connectBackend();
    report(b, "TQ61W", "10.0.0.5", "Left");
    m_signals.clear();
    // Copied now because the logger goes away with the server, and the log is read afterwards.
    const std::string logPath = m_svr->logger().filePath();
    m_svr.reset();
    // The backend learns of the close through events, so the condition has to run the event loop
    // itself.
    waitFor(
        [&] {
            QCoreApplication::processEvents();
            return b.peerClosed();
        },
        "link closed");
    // A box or signal that was queued during shutdown would appear only now, so a few more rounds
    // run before the test says there was none.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_EQ(m_signals.size(), 0u);
    EXPECT_NE(fakes::readFile(logPath).find("close rt succ..."), std::string::npos);
}

} // namespace
