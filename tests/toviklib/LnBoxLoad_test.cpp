// lnbox's data probe and upload in the test process, against fake LN devices and a fake GUI.
#include "backends/sevralib/qimo/DeviceTable.h"
#include "backends/sevralib/qimo/PortManager.h"
#include "backends/toviklib/LnModels.h"
#include "backends/toviklib/TovikSettings.h"
#include "backends/toviklib/ln/LnFrame.h"
#include "backends/toviklib/lnbox.h"
#include "tests/support/FakeLnDevice.h"
#include "tests/support/SocketIo.h"
#include "tests/toviklib/LnBoxFixture.h"
#include "tests/toviklib/TovikRig.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <future>

namespace {

using Mode = fakes::LnUnitSpec::Mode;

class LnBoxLoadTest : public LnBoxFixture
{
protected:
    LnBoxLoadTest() : LnBoxFixture(logDir(), logDir()) {}

    static std::filesystem::path logDir()
    {
        return std::filesystem::temp_directory_path() / ("velmora-lnload-" + std::to_string(::getpid()));
    }

    // Registers the unit as found at netIp, with a fresh image of its preset, as a load does.
    std::string enter(const fakes::LnUnitSpec& u, const std::string& netIp)
    {
        auto reply = tovik::ln::parseHead(fakes::FakeLnDevice::frame(16, 'r', fakes::FakeLnDevice::headData(u), u.id));
        auto device = box->registerDevice(*reply);
        device->set<std::string>("NetIp", netIp);
        device->set<std::shared_ptr<tovik::ln::PresetParas>>(std::to_string(u.preset),
                                                             std::make_shared<tovik::ln::PresetParas>());
        device->set<lnbox::PortPtr>("key_com", udp);
        return device->name();
    }

    lnbox::ProbeResult probe(const std::string& address, double seconds)
    {
        // On the port's worker, as the load runs it.
        std::promise<lnbox::ProbeResult> done;
        udp->post([&] { done.set_value(box->probeData(udp, address, seconds)); });
        return done.get_future().get();
    }

    std::vector<json> collect(std::size_t count)
    {
        gui.waitMessages(count, 10s);
        return gui.takeMessages();
    }
};

fakes::LnUnitSpec ln57(uint32_t id)
{
    fakes::LnUnitSpec u;
    u.id = id;
    u.type = 0x48;
    u.name = "Probe me";
    u.preset = 3;
    return u;
}

} // namespace

TEST_F(LnBoxLoadTest, CompleteAnswerFillsTheImageAndFiftyNames)
{
    fakes::FakeLnDevice device(ln57(57));
    ASSERT_TRUE(device.ok());
    const std::string address = enter(ln57(57), device.ip());
    const auto r = probe(address, 5.0);
    EXPECT_EQ(r.code, 0) << r.text;
    const auto names = box->presetNames(address);
    ASSERT_EQ(names.size(), 50u);
    EXPECT_EQ(names[0], fakes::FakeLnDevice::presetName(1));
    EXPECT_EQ(names[49], fakes::FakeLnDevice::presetName(50));
    const auto image = box->presetParas(address);
    ASSERT_TRUE(image);
    EXPECT_EQ(float(image->in[3].gain), fakes::FakeLnDevice::gainOf(false, 3));
    EXPECT_EQ(float(image->out[7].gain), fakes::FakeLnDevice::gainOf(true, 7));
    EXPECT_EQ(image->out[0].hlpf.hpType, 8);
    ASSERT_EQ(device.count(12), 1u);
    EXPECT_EQ(static_cast<uint8_t>(device.requests()[0].frame[10]), 3) << "the head's preset is read";
}

TEST_F(LnBoxLoadTest, IncompleteOrBrokenAnswersFail)
{
    struct Case {
        const char* why;
        Mode mode;
        int code;
    };
    uint32_t id = 60;
    for (const auto& c :
         {Case{"stops after preset 49: time-out", Mode::StopAt49, 4}, Case{"garbage: framing error", Mode::Garbage, 2},
          Case{"silent: time-out", Mode::Silent, 4}}) {
        auto lnUnit = ln57(++id);
        lnUnit.mode = c.mode;
        fakes::FakeLnDevice device(lnUnit);
        ASSERT_TRUE(device.ok());
        const std::string address = enter(lnUnit, device.ip());
        const auto start = std::chrono::steady_clock::now();
        const auto r = probe(address, 0.6);
        EXPECT_EQ(r.code, c.code) << c.why << ": " << r.text;
        if (c.code == 4) {
            EXPECT_GE(std::chrono::steady_clock::now() - start, 550ms) << c.why << ": only after the time-out";
        }
        EXPECT_TRUE(box->presetNames(address).empty()) << c.why;
        EXPECT_TRUE(udp->buffer().empty()) << c.why << ": nothing stale is left for the next exchange";
    }
}

TEST_F(LnBoxLoadTest, FramesOfAnotherIdOrSenderAreIgnored)
{
    fakes::LoopbackClaim deviceAddress, otherAddress;
    const int fromDevice = fakes::sockio::bindUdp(deviceAddress.ip(), 0, SOCK_CLOEXEC);
    const int fromOther = fakes::sockio::bindUdp(otherAddress.ip(), 0, SOCK_CLOEXEC);
    ASSERT_GE(fromDevice, 0);
    ASSERT_GE(fromOther, 0);
    const auto lnUnit = ln57(70);
    const std::string address = enter(lnUnit, deviceAddress.ip());

    auto future = std::async(std::launch::async, [&] { return probe(address, 1.0); });
    sockaddr_in to{};
    ASSERT_TRUE(fakes::sockio::makeAddr(local.ip(), 10001, to));
    auto sendFrames = [&](int fd, const std::string& bytes) {
        for (std::size_t at = 0; at < bytes.size();) {
            const std::size_t len =
                (static_cast<uint8_t>(bytes[at + 8]) << 8 | static_cast<uint8_t>(bytes[at + 9])) + 12u;
            ::sendto(fd, bytes.data() + at, len, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
            at += len;
        }
    };
    auto otherId = lnUnit;
    otherId.id = 71;
    std::this_thread::yield();
    sendFrames(fromOther, fakes::FakeLnDevice::sceneAnswer(lnUnit, 50));   // right id, wrong sender
    sendFrames(fromDevice, fakes::FakeLnDevice::sceneAnswer(otherId, 50)); // right sender, wrong id
    const auto r = future.get();
    EXPECT_EQ(r.code, 4);
    EXPECT_TRUE(box->presetNames(address).empty());
    const auto image = box->presetParas(address);
    ASSERT_TRUE(image);
    EXPECT_EQ(float(image->in[0].gain), 0.0f) << "the image is unchanged";
    EXPECT_EQ(float(image->out[1].gain), 0.0f);
    EXPECT_EQ(image->out[0].hlpf.hpType, 0);
    ::close(fromDevice);
    ::close(fromOther);
}

TEST_F(LnBoxLoadTest, UploadSendsEveryParameterThenThePresetListInGuiCodes)
{
    struct Case {
        uint8_t type;
        std::size_t messages;
    };
    uint32_t id = 80;
    for (const auto& c : {Case{0x26, 141}, Case{0x48, 205}, Case{0x88, 257}}) {
        auto lnUnit = ln57(++id);
        lnUnit.type = c.type;
        const std::string address = enter(lnUnit, "127.0.0.1");
        table.get(address)->set<std::vector<std::string>>("pid_list", {"A", "B"});
        auto image = box->presetParas(address);
        image->out[0].hlpf.hpType = 8;
        image->out[0].hlpf.hpFreq = 20.0f;
        image->out[0].hlpf.lpType = 3;
        image->out[0].hlpf.lpFreq = 20000.0f;
        image->in[0].peq[2].type = 4;
        box->uploadRtport(address);
        const auto messages = collect(c.messages);
        ASSERT_EQ(messages.size(), c.messages) << int(c.type);
        for (const auto& m : messages)
            EXPECT_EQ(addressOf(m), address);
        EXPECT_EQ(fidOf(messages.back()), 31);
        EXPECT_EQ(rtmsg::parsePresetList(messages.back()), (std::vector<std::string>{"A", "B"}));
        const auto inputs = tovik::countsOfType(c.type).inputs;
        const std::size_t firstOutput = static_cast<std::size_t>(inputs) * 13;
        std::vector<int> outFids;
        for (std::size_t i = firstOutput; i < firstOutput + 19; ++i)
            outFids.push_back(fidOf(messages[i]));
        EXPECT_EQ(outFids,
                  (std::vector<int>{12, 8, 9, 10, 11, 14, 21, 19, 16, 17, 15, 15, 15, 15, 15, 15, 15, 15, 15}));
        EXPECT_EQ(messages[firstOutput + 8]["dt"], "20.000000+10") << "device type 8 is GUI code 10";
        EXPECT_EQ(messages[firstOutput + 9]["dt"], "20000.000000+4");
        std::vector<int> inFids;
        for (std::size_t i = 0; i < 13; ++i)
            inFids.push_back(fidOf(messages[i]));
        EXPECT_EQ(inFids, (std::vector<int>{12, 8, 9, 11, 14, 20, 15, 15, 15, 15, 15, 15, 15}));
        const std::string band2 = messages[8]["dt"].get<std::string>();
        EXPECT_EQ(band2.substr(band2.size() - 4), "+4+2") << "band 2 with its PEQ type: " << band2;
    }
}
