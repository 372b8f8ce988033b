// lnbox in the test process: its pure rules, and the network search across a veth pair.
#include "backends/qimo/DeviceTable.h"
#include "backends/qimo/PortManager.h"
#include "backends/toviklib/session/TovikSettings.h"
#include "backends/toviklib/session/lnbox.h"
#include "common/RtHeader.h"
#include "common/rtmsg_build.h"
#include "tests/support/FakeLnDevice.h"
#include "tests/support/NamespacePair.h"
#include "tests/support/PollUntil.h"
#include "tests/support/PtyPair.h"
#include "tests/toviklib/LnBoxFixture.h"
#include "tests/toviklib/TovikRig.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <map>
#include <memory>

// The name checks depend on the last applySettings() call before them and the code checks on
// initCodeMaps(), so the order of the steps matters.
TEST(LnBoxRules, BroadcastAddressModelNamesAndCodeMaps)
{
    struct Bcast {
        const char* ip;
        const char* expected;
    };
    // The last number of the address is replaced by 255 whatever it was, so an address that
    // already ends in 255 comes back unchanged.
    for (const auto& c :
         {Bcast{"10.1.2.3", "10.1.2.255"}, Bcast{"192.168.0.255", "192.168.0.255"}, Bcast{"127.0.0.1", "127.0.0.255"}})
        EXPECT_EQ(lnbox::broadcastAddress(c.ip), c.expected) << c.ip;

    // The third argument selects the naming form. With 0 the models have their plain LN names, and
    // a type byte that is not in the table gives an empty name.
    tovik::applySettings(1, 300, 0);
    EXPECT_EQ(lnbox::modelName(0x26), "LN31III");
    EXPECT_EQ(lnbox::modelName(0x88), "LN93II");
    EXPECT_EQ(lnbox::modelName(0x31), "");
    tovik::ln::DeviceInfo head;
    head.bytes[tovik::ln::DeviceInfo::kTypeOffset] = 0x48;
    EXPECT_EQ(lnbox::makeAddress(head, "77"), "Digital Processor/LN57II/77");
    // Forms 7 and -1 give the same name as 1, so a value outside the expected range falls to the
    // second naming and not to the plain one.
    for (int form : {1, 7, -1}) {
        tovik::applySettings(1, 300, form);
        // The literal is split because a hex escape takes in every hex digit after it: joined,
        // \xA3 would run on into "c5700". The two escaped bytes are the UTF-8 form of one Greek
        // capital letter.
        EXPECT_EQ(lnbox::modelName(0x48), "\xCE\xA3"
                                          "c5700")
            << form;
    }

    lnbox::initCodeMaps();
    struct Code {
        int gui;
        int device;
    };
    // The two numberings drift apart: GUI codes 2 and 8 are one above the device code, 10 and 20
    // two above. The GUI codes 1 and 9 have no partner on the device side.
    for (const auto& c : {Code{0, 0}, Code{2, 1}, Code{8, 7}, Code{10, 8}, Code{20, 18}})
        EXPECT_EQ(lnbox::hlpfToDevice(c.gui), c.device) << c.gui;
    EXPECT_EQ(lnbox::hlpfToGui(8), 10);
    // The answer for a code without a partner equals the answer for the real code 0, so a caller
    // cannot tell the two apart from the result.
    EXPECT_EQ(lnbox::hlpfToDevice(1), 0) << "no device code: 0";
    EXPECT_EQ(lnbox::hlpfToDevice(9), 0);
    EXPECT_EQ(lnbox::hlpfToGui(19), 0);
    EXPECT_EQ(lnbox::peqToDevice(5), 5);
    EXPECT_EQ(lnbox::peqToGui(6), 0);
}

// The search's broadcast leaves through a real card (SO_BROADCAST) and reaches a device on the
// other end of a veth pair; the device's answer registers it.
TEST(LnBoxSearch, SubnetBroadcastReachesADeviceBehindAVethPair)
{
    // Keeps at most five digits of the process id, which is enough to tell parallel runs apart in
    // short names.
    const std::string tag = std::to_string(::getpid() % 100000);
    fakes::NamespacePair ns(tag, "10.201.5.1/24", "10.201.5.2/24", "velmora-ln");
    if (!ns.ok())
        GTEST_SKIP() << "cannot make network namespaces here (needs root): " << ns.error();

    fakes::LnFakeUnit lnUnit;
    lnUnit.id = 4242;
    lnUnit.type = 0x88;
    lnUnit.name = "Behind veth";
    std::unique_ptr<fakes::FakeLnDevice> device;
    ASSERT_TRUE(fakes::NamespacePair::runIn(
        ns.client(), [&] { device = std::make_unique<fakes::FakeLnDevice>(lnUnit, "0.0.0.0"); }));
    ASSERT_TRUE(device->ok());

    // Naming form 1 is in force before anything registers, which is why the address expected below
    // has the Greek letter in its model name.
    tovik::applySettings(1, 300, 1);
    const auto logs = std::filesystem::temp_directory_path() / ("velmora-lnbox-" + tag);
    PortManager ports;
    qimo::DeviceTable table;
    std::unique_ptr<lnbox> box;
    ASSERT_TRUE(fakes::NamespacePair::runIn(ns.server(), [&] {
        tovik::LnOptions o;
        o.link.port = 1; // never connected: start() is not called
        o.logFolder = logs.string();
        box = std::make_unique<lnbox>(o, ports, table);
        box->onReadUseIp(nlohmann::json::parse(rtmsg::buildUseIp(RtHeader(), "10.201.5.1")));
        box->openNetPort(); // the UDP port and its socket are made here, inside the namespace
    }));

    const std::string address = "Digital Processor/\xCE\xA3"
                                "c9300/4242";
    EXPECT_TRUE(fakes::pollUntil([&] { return box->deviceHead(address) != nullptr; }, std::chrono::seconds(5)));
    // The first request shows where the search came from: a head query (16) sent from the chosen
    // address and from port 10001.
    const auto requests = device->requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests[0].cmd, 16);
    EXPECT_EQ(requests[0].fromIp, "10.201.5.1");
    EXPECT_EQ(requests[0].fromPort, 10001);
    EXPECT_EQ(box->netIp(address), "10.201.5.2");
    EXPECT_TRUE(box->isNetDevice(address));
    EXPECT_EQ(box->deviceHead(address)->name(), "Behind veth-1");

    // The ports stop first, then the box and the fake device go, and the log folder is removed
    // last, when nothing here writes to it any more.
    ports.stopAll([] {});
    box.reset();
    device.reset();
    std::error_code ec;
    std::filesystem::remove_all(logs, ec);
}

// A port that floods the head search: its buffer stops at 64 KiB (logged), then the port goes.
TEST(LnBoxSearch, FloodedSerialPortIsCappedAndDropped)
{
    fakes::PtyPair pty;
    ASSERT_TRUE(pty.ready());
    const auto logs = std::filesystem::temp_directory_path() / ("velmora-lnflood-" + std::to_string(::getpid()));
    PortManager ports;
    qimo::DeviceTable table;
    tovik::LnOptions o;
    o.link.port = 1;
    o.logFolder = logs.string();
    // Naming the one pseudo-terminal limits the serial search to it, so real ports of the machine
    // are left alone and the port counts below are fixed.
    o.serialPorts = std::vector<std::string>{pty.a()};
    auto box = std::make_unique<lnbox>(o, ports, table);

    // O_NONBLOCK makes a write to a full line return at once, so the polling loop can go on
    // looking at the port count. O_NOCTTY keeps the terminal from becoming this process's
    // controlling one.
    const int flood = ::open(pty.b().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(flood, 0);
    // Raw mode turns off echo, line buffering and character translation, so the bytes cross the
    // line as written.
    termios t{};
    ASSERT_EQ(::tcgetattr(flood, &t), 0);
    ::cfmakeraw(&t);
    ::tcsetattr(flood, TCSANOW, &t);
    box->openUartPorts();
    ASSERT_EQ(ports.portCount(), 2u) << "the link's port and the serial port";
    // Keeps the line full for the whole search window.
    const std::string junk(4096, '\x55');
    std::size_t written = 0;
    EXPECT_TRUE(fakes::pollUntil([&] {
        const ssize_t n = ::write(flood, junk.data(), junk.size());
        // A full line makes write() return -1, which counts as nothing, so the total holds only
        // bytes the terminal accepted. Each pass adds at most 4096, so more than 16 full writes
        // are needed to pass 64 KiB.
        written += n > 0 ? static_cast<std::size_t>(n) : 0;
        return ports.portCount() == 1;
    }));
    EXPECT_GT(written, lnbox::kBufferCap);
    ::close(flood);
    // The box is destroyed before its log is read and the folder removed, so it adds nothing more
    // to either.
    box.reset();
    std::string text;
    for (const auto& f : std::filesystem::directory_iterator(logs)) {
        std::ifstream in(f.path());
        text += std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    EXPECT_NE(text.find("receive buffer full"), std::string::npos) << text.substr(0, 2000);
    EXPECT_NE(text.find("probe lnHead failed, res=contain error. error header"), std::string::npos);
    std::filesystem::remove_all(logs);
}

namespace {

// search() finds the one fake device, saw() follows the result through the GUI messages, and log()
// gives the text that is compared before and after. The tests rest on that text staying the same
// while nothing changes.
class LnBoxSightingTest : public LnBoxFixture
{
protected:
    LnBoxSightingTest() : LnBoxFixture(dir(), dir()) {}

    static std::filesystem::path dir()
    {
        return std::filesystem::temp_directory_path() / ("velmora-lnsight-" + std::to_string(::getpid()));
    }

    // Uses the device member of this class, so it has to run after construction. A virtual call
    // from the base constructor would not reach this override in any case.
    void adjust(tovik::LnOptions& o) override
    {
        // The search is aimed straight at the fake device's own address, so it needs no broadcast
        // on the loopback network.
        o.discovery = std::vector<qimo::DiscoveryTarget>{{device.ip(), fakes::FakeLnDevice::kPort}};
        o.bindIp = local.ip();
    }

    // One whole network search, on the port's worker as the upkeep runs it.
    void search()
    {
        // netSearch() runs on the worker and the promise holds the caller until it returns. A load
        // that the search started can still be going on then, so tests wait for its end with
        // saw().
        std::promise<void> done;
        udp->post([&] {
            box->netSearch(udp);
            done.set_value();
        });
        done.get_future().wait();
    }

    // Counts are totals since the test began, so the second finding is awaited with saw(57, 2).
    // Taking the messages also drops those with other codes: a 59 that arrives while 57 is awaited
    // is lost, so the calls must follow the order of events.
    bool saw(int fid, std::size_t count)
    {
        return fakes::pollUntil(
            [&] {
                for (auto& m : gui.takeMessages())
                    if (fidOf(m) == fid)
                        ++seen[fid];
                return seen[fid] >= count;
            },
            10s,
            [&](std::chrono::milliseconds left) {
                gui.waitReceived([](const std::string&) { return false; }, std::min(left, 20ms));
                return true;
            });
    }

    std::string log() const
    {
        std::string text;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(dir(), ec)) {
            std::ifstream in(e.path());
            text += std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        }
        return text;
    }

    // Counts matches that do not overlap: "aa" is found twice in "aaaa". The text looked for must
    // not be empty, because each step moves on by its length.
    static std::size_t countOf(const std::string& text, const std::string& what)
    {
        std::size_t n = 0;
        for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
            ++n;
        return n;
    }

    fakes::FakeLnDevice device{[] {
        fakes::LnFakeUnit u;
        u.id = 4711;
        u.type = 0x26;
        u.name = "Seen";
        return u;
    }()};
    // Kept between calls of saw(), since messages already taken cannot be read a second time.
    std::map<int, std::size_t> seen;
};

} // namespace

// A device is logged when its state changes (found, lost, found again), never at each search.
TEST_F(LnBoxSightingTest, OneLogLinePerStateChangeOverManySearches)
{
    ASSERT_TRUE(device.ok());
    const std::string address = "Digital Processor/\xCE\xA3"
                                "c3100/4711";
    box->onReadUseIp(nlohmann::json::parse(rtmsg::buildUseIp(RtHeader(), local.ip())));
    // A device that stays served, so the loss below does not close the shared UDP port.
    auto anchor = box->registerDevice(*tovik::ln::parseHead(
        fakes::FakeLnDevice::frame(16, 'r', fakes::FakeLnDevice::headData(fakes::LnFakeUnit{}), 1)));
    anchor->set<lnbox::PortPtr>("key_com", udp);
    search();
    ASSERT_TRUE(saw(57, 1)) << "found and loaded";
    // A copy of the log after the first load is the reference that the twelve later searches must
    // not change.
    const std::string found = log();
    for (int i = 0; i < 12; ++i)
        search();
    // One search before and twelve in the loop make at least 13 head queries. This shows that the
    // unchanged log comes from searches that ran, not from searches that were skipped.
    ASSERT_GE(device.count(16), 13u);
    EXPECT_EQ(log(), found) << "searches that find what they found before write nothing";

    device.setMode(4711, fakes::LnFakeUnit::Mode::Silent);
    // Levels are asked of a device that no longer answers, and that is what ends it with code 59.
    box->pollLevels();
    ASSERT_TRUE(saw(59, 1)) << "lost";
    for (int i = 0; i < 3; ++i)
        search();
    // Taken after three searches that found nothing, so its length marks the end of everything
    // written before the device answers again.
    const std::string lost = log();
    device.setMode(4711, fakes::LnFakeUnit::Mode::Answer);
    search();
    ASSERT_TRUE(saw(57, 2)) << "found again and reloaded";
    const std::string again = log();
    // Searching from the earlier length on limits the match to text added after the device came
    // back.
    EXPECT_NE(again.find("is exist", lost.size()), std::string::npos) << "said when found again";
    for (int i = 0; i < 12; ++i)
        search();
    EXPECT_EQ(log(), again);

    const std::string text = log();
    EXPECT_EQ(countOf(text, "Has a new device=(Seen-1)"), 1u) << text;
    EXPECT_EQ(countOf(text, "[" + address + "] delete in HBList"), 1u);
    EXPECT_EQ(countOf(text, "(caddr=" + address + ") is exist"), 1u) << "the one finding after the loss";
    // Two lines over 29 searches: one for the first answer and one for the first answer after the
    // silence.
    EXPECT_EQ(countOf(text, "[" + device.ip() + "] Net Serach first succ"), 2u)
        << "answering, then again after the silence";
}
