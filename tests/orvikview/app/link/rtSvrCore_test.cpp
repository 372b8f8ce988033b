// The backend server's core without sockets: meters wait for the frame with the newest value per
// channel, and only for devices a page shows.
#include "common/rtmsg.h"
#include "orvikview/app/link/rtSvrCore.h"
#include "tests/support/FakeBackend.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::string kA = "Speaker/TQ61W/10.0.0.5";
const std::string kB = "Speaker/TQ61W/10.0.0.6";

// Records the meter events; every link is open and takes every write.
class Recorder : public rtSvrCore::Events
{
public:
    void voltage(const std::string& a, bool in, int ch, bool drc, uint8_t v) override
    {
        meters.push_back(a + " " + (in ? "in" : "out") + std::to_string(ch) + (drc ? " drc " : " ") +
                         std::to_string(int(v)));
    }
    void fileImportSucc(const std::string&) override {}
    void presetInvokeSucc(const std::string&) override {}
    void presetInvokeTimeout(const std::string&, int, int) override {}
    void presetInvokeErr(const std::string&, int, int, const std::string&) override {}
    void heartBeatTimeout(const std::string&, const std::string&) override {}
    void deviceCheckTypeFailed(const std::string&) override {}
    void cfgs(const std::string&, const std::string&) override {}
    void supportUartKey(const std::string&) override {}
    void supportNetKey(const std::string&) override {}
    void phyHeader(const kyv::devheader_ptr&) override {}
    void virHeader(const kyv::devheader_ptr&) override {}
    void aes67Dev(const kyv::aes67ptr&) override {}
    void aes67Route(const kyv::aes67_route_info&) override {}
    bool isOpen(rtSvrCore::LinkId) const override { return true; }
    void write(rtSvrCore::LinkId, const std::string&) override {}

    std::vector<std::string> meters;
};

class RtSvrCoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_core.addLink(1, 40000, false);
        for (const auto& [addr, ip] : {std::pair{kA, "10.0.0.5"}, std::pair{kB, "10.0.0.6"}})
            feed(rtmsg::buildPhyHeader(RtHeader(addr), fakes::FakeBackend::makeHeader("Speaker", "TQ61W", ip, "U")));
    }

    void feed(const std::string& text)
    {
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

    QTemporaryDir m_dir;
    FileLogger m_log{m_dir.path().toStdString()};
    Recorder m_events;
    rtSvrCore m_core{m_log, m_events};
};

TEST_F(RtSvrCoreTest, MetersKeepTheNewestValuePerChannelUntilTheFrame)
{
    // Output 1 three times, input 0 once, over three messages of one frame.
    feed(meters(kA, {{false, 10, 1, 1}}));
    feed(meters(kA, {{true, 20, 1, 1}, {false, 5, 0, 0}}));
    feed(meters(kA, {{false, 30, 1, 1}}));
    EXPECT_TRUE(m_events.meters.empty()) << "nothing before the frame";
    ASSERT_TRUE(m_core.metersPending());
    m_core.flushMeters();
    EXPECT_EQ(m_events.meters, (std::vector<std::string>{kA + " in0 5", kA + " out1 30"}));
    EXPECT_FALSE(m_core.metersPending());

    m_events.meters.clear();
    m_core.flushMeters();
    EXPECT_TRUE(m_events.meters.empty()) << "a frame without reports hands nothing out";
}

TEST_F(RtSvrCoreTest, MetersOfDevicesNoPageShowsAreNeverKept)
{
    std::string shown = kA;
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
    m_core.flushMeters();
    EXPECT_TRUE(m_events.meters.empty());
}

} // namespace
