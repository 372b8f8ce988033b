// The backend server's core without sockets: the captured link streams of tests/data/link (which
// also seed the link-dispatch fuzzer) give their verdicts, meters wait for the frame with the
// newest value per channel, and only for devices a page shows.
#include "common/rtmsg.h"
#include "orvikview/app/link/rtSvrCore.h"
#include "tests/support/FakeBackend.h"
#include "tests/support/TempFolder.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Drives rtSvrCore directly on link 1 and compares what it hands out through its Events interface.
// Recorder takes the place of the server around the core: it keeps each meter value as a line of
// text and adds the other events to counters. The capture test builds a new core for each file and
// runs the text through feedAll, while the fixture tests send messages they build themselves
// through feed. On both paths meter values reach the Recorder only when flushMeters is called, so
// a test has to flush before it compares them.
const std::string kA = "Speaker/TQ61W/10.0.0.5";
const std::string kB = "Speaker/TQ61W/10.0.0.6";

// Records the meters and counts the other events; every link is open and takes every write.
class Recorder : public rtSvrCore::Events
{
public:
    void voltage(const std::string& a, bool in, int ch, bool drc, uint8_t v) override
    {
        meters.push_back(a + " " + (in ? "in" : "out") + std::to_string(ch) + (drc ? " drc " : " ") +
                         std::to_string(int(v)));
    }
    void fileImportSucc(const std::string&) override { ++others; }
    void presetInvokeSucc(const std::string&) override { ++others; }
    void presetInvokeTimeout(const std::string&, int, int) override { ++others; }
    void presetInvokeErr(const std::string&, int, int, const std::string&) override { ++others; }
    void heartBeatTimeout(const std::string&, const std::string&) override { ++others; }
    void deviceCheckTypeFailed(const std::string&) override { ++others; }
    void cfgs(const std::string&, const std::string&) override { ++announced; }
    void supportUartKey(const std::string&) override { ++keys; }
    void supportNetKey(const std::string&) override { ++keys; }
    void phyHeader(const kyv::devheader_ptr&) override { ++devices; }
    void virHeader(const kyv::devheader_ptr&) override { ++devices; }
    void aes67Dev(const kyv::aes67ptr&) override { ++streams; }
    void aes67Route(const kyv::aes67_route_info&) override { ++others; }
    bool isOpen(rtSvrCore::LinkId) const override { return true; }
    void write(rtSvrCore::LinkId, const std::string&) override {}

    std::vector<std::string> meters;
    // keys adds up uart and net keys, and devices adds up physical and virtual headers, so the
    // expected counts in a table row are sums of both kinds.
    int announced = 0, keys = 0, devices = 0, streams = 0, others = 0;
};

// Every message of the text, cut and handled as the server does, on link 1.
void feedAll(rtSvrCore& core, FileLogger& log, const std::string& text)
{
    // The receiver lives for one call, so an unfinished message at the end of the text is not
    // carried over to the next call.
    rtmsg::LinkReceiver receiver;
    for (rtmsg::Received& r : receiver.feed(text)) {
        if (!r.ok()) {
            // The capture test judges refusals by searching the log, so a message that could not
            // be cut or read must leave its error there.
            log.log(FileLogger::Warn, "{}", __LINE__, r.error);
            continue;
        }
        // The catch sits inside the loop so that a throwing message costs only itself and the next
        // one is still handled. The word "dropped" is one of those the capture test looks for.
        try {
            core.handle(1, r.header, r.msg);
        } catch (const std::exception& e) {
            log.log(FileLogger::Warn, "dropped: {}", __LINE__, e.what());
        }
    }
}

TEST(RtSvrCoreCaptures, EveryCapturedStreamGivesItsVerdict)
{
    struct Case {
        const char* file;
        int announced, keys, devices, streams;
        std::vector<std::string> meters; // after one frame
        bool refusals;                   // anything refused or dropped (logged)
    };
    // The meters: the newest level of each channel in the file, inputs first.
    const std::string tq61 = "Speaker/TQ61W/FAKE-127.237.53.221";
    // The literal is split because a hex escape takes every hex digit that follows: written in one
    // piece, the "c5700" would be read as part of \xA3.
    const std::string ln57 = "Digital Processor/\xCE\xA3"
                             "c5700/5757";
    std::vector<std::string> lnMeters = {ln57 + " in0 10", ln57 + " in1 20", ln57 + " in2 30", ln57 + " in3 40"};
    // The outputs stand at level 0 and are still expected, since a reported 0 is a value and not a
    // missing report.
    for (int ch = 0; ch < 8; ++ch)
        lnMeters.push_back(ln57 + " out" + std::to_string(ch) + " 0");
    const Case cases[] = {
        {"sevra_tq508rw_found.link", 1, 1, 1, 1, {}, false},
        {"sevra_tq61w_found.link", 1, 1, 1, 1, {tq61 + " in0 226", tq61 + " out0 196", tq61 + " out1 250"}, false},
        {"tovik_ln57_found.link", 3, 6, 1, 0, lnMeters, false},
        {"brael_stream.link", 0, 0, 0, 1, {}, false},
        // Channels the unit has not, a wrong payload, a long address and garbage: refused.
        {"refused_reports.link",
         1,
         0,
         1,
         0,
         {"Speaker/TQ61W/10.0.0.5 in0 drc 15", "Speaker/TQ61W/10.0.0.5 out0 200"},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string text = fakes::readFile(std::string(VELMORA_SOURCE_DIR) + "/tests/data/link/" + c.file);
        ASSERT_FALSE(text.empty());
        // Folder, log, recorder and core are new for each file, so neither counts nor log lines
        // leak into the next case. The core is declared last and so is destroyed before the log
        // and recorder it was given.
        QTemporaryDir dir;
        FileLogger log(dir.path().toStdString());
        log.open("core.log");
        log.setConsole(false);
        Recorder events;
        rtSvrCore core(log, events);
        core.addLink(1, 40000, false);
        feedAll(core, log, text);
        // One flush for the whole file: however often a channel was reported, only its newest
        // level comes out.
        core.flushMeters();
        EXPECT_EQ(events.announced, c.announced);
        EXPECT_EQ(events.keys, c.keys);
        EXPECT_EQ(events.devices, c.devices);
        EXPECT_EQ(events.streams, c.streams);
        EXPECT_EQ(events.meters, c.meters);
        const std::string logged = fakes::readFile(log.filePath());
        const bool refused = logged.find("refused") != std::string::npos ||
                             logged.find("dropped") != std::string::npos ||
                             logged.find("header error") != std::string::npos;
        EXPECT_EQ(refused, c.refusals) << logged;
    }
}

// Gives each test a core with link 1 added and the devices kA and kB already reported on it.
// Messages go in through feed, and results are read from m_events.
class RtSvrCoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_log.setConsole(false);
        m_core.addLink(1, 40000, false);
        for (const auto& [addr, ip] : {std::pair{kA, "10.0.0.5"}, std::pair{kB, "10.0.0.6"}})
            feed(rtmsg::buildPhyHeader(RtHeader(addr), fakes::FakeBackend::makeHeader("Speaker", "TQ61W", ip, "U")));
    }

    void feed(const std::string& text)
    {
        // splitMessages works on a buffer it may change, hence the copy. The header is
        // dereferenced straight away, so the text must hold only messages whose header can be
        // parsed.
        std::string buf = text;
        std::vector<rtmsg::json> out;
        rtmsg::splitMessages(buf, out);
        for (const rtmsg::json& m : out)
            m_core.handle(1, *rtmsg::parseHeader(m), m);
    }

    static std::string meters(const std::string& addr, std::vector<rtmsg::MeterEntry> entries)
    {
        return rtmsg::buildVoltage(RtHeader(addr), entries);
    }

    // The order of these members matters: the log needs the folder's path, and the core is built
    // from the log and the recorder.
    QTemporaryDir m_dir;
    FileLogger m_log{m_dir.path().toStdString()};
    Recorder m_events;
    rtSvrCore m_core{m_log, m_events};
};

TEST_F(RtSvrCoreTest, MetersKeepTheNewestValuePerChannelUntilTheFrame)
{
    // Output 1 three times, input 0 once, over three messages of one frame.
    feed(meters(kA, {{false, 10, 1, 1}}));
    // An entry holds the drc mark, level, channel and direction, with 0 for an input and 1 for an
    // output. Thus {true, 20, 1, 1} is level 20 with drc on output 1, and {false, 5, 0, 0} is
    // level 5 on input 0.
    feed(meters(kA, {{true, 20, 1, 1}, {false, 5, 0, 0}}));
    feed(meters(kA, {{false, 30, 1, 1}}));
    EXPECT_TRUE(m_events.meters.empty()) << "nothing before the frame";
    ASSERT_TRUE(m_core.metersPending());
    m_core.flushMeters();
    // Input 0 comes first although output 1 was reported before it. The plain 30 also replaces the
    // drc 20, so the drc mark does not give a channel a second slot.
    EXPECT_EQ(m_events.meters, (std::vector<std::string>{kA + " in0 5", kA + " out1 30"}));
    EXPECT_FALSE(m_core.metersPending());

    m_events.meters.clear();
    m_core.flushMeters();
    EXPECT_TRUE(m_events.meters.empty()) << "a frame without reports hands nothing out";
}

TEST_F(RtSvrCoreTest, MetersOfDevicesNoPageShowsAreNeverKept)
{
    std::string shown = kA;
    // The filter holds shown by reference, so assigning to shown below changes its answer without
    // setting it again.
    m_core.setMeterFilter([&](const std::string& a) { return a == shown; });
    feed(meters(kB, {{false, 10, 0, 1}}));
    EXPECT_FALSE(m_core.metersPending()) << "not kept at all";
    feed(meters(kA, {{false, 11, 0, 1}}));
    m_core.flushMeters();
    EXPECT_EQ(m_events.meters, (std::vector<std::string>{kA + " out0 11"}));

    // The page moves on between the report and the frame: the value is dropped.
    m_events.meters.clear();
    feed(meters(kA, {{false, 12, 0, 1}}));
    shown = kB;
    // 12 was accepted while kA was shown, so an empty result means the filter is asked again at
    // the flush and not only when a report arrives.
    m_core.flushMeters();
    EXPECT_TRUE(m_events.meters.empty());
}

} // namespace
