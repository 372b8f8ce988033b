// lnbox's data probe and upload in the test process, against fake LN devices and a fake GUI.
#include "backends/qimo/DeviceTable.h"
#include "backends/qimo/PortManager.h"
#include "backends/toviklib/ln/LnFrame.h"
#include "backends/toviklib/ln/LnModels.h"
#include "backends/toviklib/session/TovikSettings.h"
#include "backends/toviklib/session/lnbox.h"
#include "tests/support/FakeLnDevice.h"
#include "tests/support/PtyPair.h"
#include "tests/support/SocketIo.h"
#include "tests/toviklib/LnBoxFixture.h"
#include "tests/toviklib/TovikRig.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>

namespace {

using Mode = fakes::LnFakeUnit::Mode;

// Tests call enter() to put a device in the table and then load() to read its preset. The read
// runs on the UDP port's worker, while the test thread follows its end through the messages the
// fake GUI gets and the text in the log folder.
class LnBoxLoadTest : public LnBoxFixture
{
protected:
    LnBoxLoadTest() : LnBoxFixture(logDir(), logDir()) {}

    // The process id is part of the name, so two runs at the same time do not read each other's
    // logs, which load() searches for its time-out line.
    static std::filesystem::path logDir()
    {
        return std::filesystem::temp_directory_path() / ("velmora-lnload-" + std::to_string(::getpid()));
    }

    // Registers the unit as found at netIp, with a fresh image of its preset, as a load does.
    std::string enter(const fakes::LnFakeUnit& u, const std::string& netIp)
    {
        // The head is built as frame bytes and then parsed, so the table entry holds what
        // parseHead makes of a reply and not values set by hand.
        auto reply = tovik::ln::parseHead(fakes::FakeLnDevice::frame(16, 'r', fakes::FakeLnDevice::headData(u), u.id));
        auto device = box->registerDevice(*reply);
        // The serial test passes an empty address, which leaves the key unset.
        if (!netIp.empty())
            device->set<std::string>("NetIp", netIp);
        // The image is stored under the preset number as text, so a unit with preset 3 gets the
        // key "3".
        device->set<std::shared_ptr<tovik::ln::PresetParas>>(std::to_string(u.preset),
                                                             std::make_shared<tovik::ln::PresetParas>());
        device->set<lnbox::PortPtr>("key_com", udp);
        return device->name();
    }

    // How a load ended: PresetInvokeSucc (57) or HeartBeatTimeout (59), and the log line that says why.
    struct Outcome {
        // Stays -1 until one of the two codes arrives, so a load that never reports fails a
        // comparison with either.
        int fid = -1;
        bool timedOut = false;
    };

    // Loads the entered device as a search or a recall does, on the port's worker, and waits for
    // its end (a network load goes on beside the port's other jobs).
    Outcome load(const std::string& address, double seconds)
    {
        // Address and seconds are captured by value because the job runs on another thread and
        // load() can give up before it starts. The preset is read from the head inside the job, at
        // the time it runs.
        udp->post(
            [this, address, seconds] { box->invokePreset(udp, address, box->deviceHead(address)->preset(), seconds); });
        Outcome o;
        fakes::pollUntil(
            [&] {
                // Taking the messages removes them, so those of other devices or with other codes
                // are dropped here and a later collect() does not see them.
                for (auto& m : gui.takeMessages())
                    if (addressOf(m) == address && (fidOf(m) == 57 || fidOf(m) == 59))
                        o.fid = fidOf(m);
                return o.fid != -1;
            },
            std::chrono::milliseconds(static_cast<int>(seconds * 1000)) + 10s,
            [&](std::chrono::milliseconds left) {
                // The predicate never holds, so this only paces the polling: a pause of at most 20
                // ms, or less when the limit is nearer. The limit is the load's own time plus 10
                // s, so 10.6 s for a load of 0.6 s.
                gui.waitReceived([](const std::string&) { return false; }, std::min(left, 20ms));
                return true;
            });
        // The whole folder is searched, including lines of earlier loads, so a test that loads
        // several devices has to give each its own name for this flag to mean the right one.
        o.timedOut = log().find(box->deviceHead(address)->name() + " invoke preset timeout!!!") != std::string::npos;
        return o;
    }

    // Joins the text of the files in the folder in no fixed order, so it suits searches for a
    // phrase. A folder that cannot be opened gives an empty string, since the error code keeps the
    // iterator's constructor from throwing.
    std::string log() const
    {
        std::string text;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(logDir(), ec)) {
            std::ifstream in(e.path());
            text += std::string(std::istreambuf_iterator<char>(in), {});
        }
        return text;
    }

    // May return fewer or more than count: the wait ends after 10 s in any case, and what has
    // arrived is taken whole. Callers therefore check the size before they index.
    std::vector<json> collect(std::size_t count)
    {
        gui.waitMessages(count, 10s);
        return gui.takeMessages();
    }
};

// Type 0x48 has 4 inputs and 8 outputs. The id becomes the last part of the device's address, so
// units in one test need different ids.
fakes::LnFakeUnit ln57(uint32_t id)
{
    fakes::LnFakeUnit u;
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
    EXPECT_EQ(load(address, 5.0).fid, 57);
    const auto names = box->presetNames(address);
    ASSERT_EQ(names.size(), 50u);
    EXPECT_EQ(names[0], fakes::FakeLnDevice::presetName(1));
    EXPECT_EQ(names[49], fakes::FakeLnDevice::presetName(50));
    const auto image = box->presetParas(address);
    ASSERT_TRUE(image);
    // Input 3 and output 7 are the last channels of this type, so their gains show that the answer
    // was stored up to the end of both groups.
    EXPECT_EQ(float(image->in[3].gain), fakes::FakeLnDevice::gainOf(false, 3));
    EXPECT_EQ(float(image->out[7].gain), fakes::FakeLnDevice::gainOf(true, 7));
    EXPECT_EQ(image->out[0].hlpf.hpType, 8);
    // Exactly one read request went out. In a frame, bytes 8 and 9 hold the length, which makes
    // byte 10 the first data byte, here the preset number.
    ASSERT_EQ(device.count(12), 1u);
    EXPECT_EQ(static_cast<uint8_t>(device.requests()[0].frame[10]), 3) << "the head's preset is read";
}

TEST_F(LnBoxLoadTest, IncompleteOrBrokenAnswersFail)
{
    struct Case {
        const char* why;
        Mode mode;
    };
    // A device that stays served on the port, so no loss below closes it.
    enter(ln57(99), "127.0.0.1");
    // Raised before use, so the three cases get ids 61, 62 and 63, and with them their own
    // addresses and log names.
    uint32_t id = 60;
    for (const auto& c : {Case{"stops after preset 49", Mode::StopAt49},
                          Case{"garbage datagrams are dropped one by one, so the wait runs out", Mode::Garbage},
                          Case{"silent", Mode::Silent}}) {
        auto lnUnit = ln57(++id);
        lnUnit.mode = c.mode;
        lnUnit.name = "Probe " + std::to_string(id);
        fakes::FakeLnDevice device(lnUnit);
        ASSERT_TRUE(device.ok());
        const std::string address = enter(lnUnit, device.ip());
        // The clock starts before the job is posted, so the time measured covers the whole 0.6 s
        // window. The check asks for 550 ms, which leaves 50 ms for rounding and timer
        // differences.
        const auto start = std::chrono::steady_clock::now();
        const auto o = load(address, 0.6);
        EXPECT_EQ(o.fid, 59) << c.why << ": lost";
        EXPECT_TRUE(o.timedOut) << c.why;
        EXPECT_GE(std::chrono::steady_clock::now() - start, 550ms) << c.why << ": only after the time-out";
        EXPECT_TRUE(box->presetNames(address).empty()) << c.why;
        EXPECT_EQ(box->netLoads(udp), 0u) << c.why << ": the load is over";
    }
}

// A serial device's answer is a byte stream: junk on the bus is a framing error that fails the load.
TEST_F(LnBoxLoadTest, JunkOnASerialBusFailsTheLoad)
{
    // The fake bus talks on one end and lnbox's serial port opens the other, so the junk travels
    // through a real terminal device.
    fakes::PtyPair pty;
    ASSERT_TRUE(pty.ready());
    auto lnUnit = ln57(66);
    lnUnit.mode = Mode::Garbage;
    fakes::FakeLnDevice bus(pty.b(), {lnUnit});
    ASSERT_TRUE(bus.ok());
    qimo::IoResult error;
    auto serial = ports.createSerial(pty.a(), error);
    ASSERT_TRUE(serial) << error.text;
    const std::string address = enter(lnUnit, "");
    // The probe has to run on the serial port's worker, and the promise brings its result back.
    // The job may capture locals by reference because get() holds the test here until the value is
    // set.
    std::promise<lnbox::ProbeResult> done;
    serial->post([&] { done.set_value(box->probeData(serial, address, 5.0)); });
    const auto r = done.get_future().get();
    // Code and text are both compared, which tells a framing error from a probe that merely ran
    // out of its 5 s.
    EXPECT_EQ(r.code, 2) << r.text;
    EXPECT_EQ(r.text, "contain error. error header\n");
    EXPECT_TRUE(serial->buffer().empty()) << "nothing stale is left for the next exchange";
}

TEST_F(LnBoxLoadTest, FramesOfAnotherIdOrSenderAreIgnored)
{
    // Two loopback addresses with the same port number, so the right and the wrong sender differ
    // in address alone. The third socket shares the device's address but binds port 0, which lets
    // the system choose another port.
    fakes::LoopbackClaim deviceAddress({10086}), otherAddress({10086});
    const int fromDevice = fakes::sockio::bindUdp(deviceAddress.ip(), 10086, SOCK_CLOEXEC);
    const int fromOther = fakes::sockio::bindUdp(otherAddress.ip(), 10086, SOCK_CLOEXEC);
    const int fromDeviceElsewhere = fakes::sockio::bindUdp(deviceAddress.ip(), 0, SOCK_CLOEXEC);
    ASSERT_GE(fromDevice, 0);
    ASSERT_GE(fromOther, 0);
    ASSERT_GE(fromDeviceElsewhere, 0);
    const auto lnUnit = ln57(70);
    const std::string address = enter(lnUnit, deviceAddress.ip());

    // load() blocks until the load ends, so it runs on a second thread while this one sends the
    // frames.
    auto future = std::async(std::launch::async, [&] { return load(address, 1.0); });
    // Frames sent before the load is listed would prove nothing about how a running load filters
    // them.
    ASSERT_TRUE(fakes::pollUntil([&] { return box->netLoads(udp) == 1; }));
    sockaddr_in to{};
    ASSERT_TRUE(fakes::sockio::makeAddr(local.ip(), 10001, to));
    // Cuts a joined answer into frames and sends each as its own datagram. The length in bytes 8
    // and 9 is big-endian and leaves out 12 bytes of framing, so a length of 171 means a step of
    // 183 bytes.
    auto sendFrames = [&](int fd, const std::string& bytes) {
        for (std::size_t at = 0; at < bytes.size();) {
            const std::size_t len =
                (static_cast<uint8_t>(bytes[at + 8]) << 8 | static_cast<uint8_t>(bytes[at + 9])) + 12u;
            ::sendto(fd, bytes.data() + at, len, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
            at += len;
        }
    };
    // Differs from the loaded unit in its id alone, so nothing else can be the reason its frames
    // are ignored.
    auto otherId = lnUnit;
    otherId.id = 71;
    std::this_thread::yield();
    sendFrames(fromOther, fakes::FakeLnDevice::sceneAnswer(lnUnit, 50));           // right id, wrong sender
    sendFrames(fromDevice, fakes::FakeLnDevice::sceneAnswer(otherId, 50));         // right sender, wrong id
    sendFrames(fromDeviceElsewhere, fakes::FakeLnDevice::sceneAnswer(lnUnit, 50)); // right address, wrong port
    const auto o = future.get();
    EXPECT_EQ(o.fid, 59);
    EXPECT_TRUE(o.timedOut);
    EXPECT_TRUE(box->presetNames(address).empty());
    const auto image = box->presetParas(address);
    ASSERT_TRUE(image);
    EXPECT_EQ(float(image->in[0].gain), 0.0f) << "the image is unchanged";
    EXPECT_EQ(float(image->out[1].gain), 0.0f);
    EXPECT_EQ(image->out[0].hlpf.hpType, 0);
    ::close(fromDevice);
    ::close(fromOther);
    ::close(fromDeviceElsewhere);
}

TEST_F(LnBoxLoadTest, UploadSendsEveryParameterThenThePresetListInGuiCodes)
{
    // The message count is 13 per input, 19 per output and one preset list. Type 0x26 with 2
    // inputs and 6 outputs gives 26 + 114 + 1 = 141; 4 and 8 give 205; 8 and 8 give 257.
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
        // The returned pointer shares the stored image, so the edits below are what uploadRtport()
        // sends.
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
        // The inputs come first with 13 messages each, so output 0 starts at index 26 for type
        // 0x26, 52 for 0x48 and 104 for 0x88.
        const std::size_t firstOutput = static_cast<std::size_t>(inputs) * 13;
        std::vector<int> outFids;
        for (std::size_t i = firstOutput; i < firstOutput + 19; ++i)
            outFids.push_back(fidOf(messages[i]));
        EXPECT_EQ(outFids,
                  (std::vector<int>{12, 8, 9, 10, 11, 14, 21, 19, 16, 17, 15, 15, 15, 15, 15, 15, 15, 15, 15}));
        // Offsets 8 and 9 in an output's group are the high-pass and low-pass messages (codes 16
        // and 17). Both send the frequency, then the translated type: 8 becomes 10 and 3 becomes
        // 4.
        EXPECT_EQ(messages[firstOutput + 8]["dt"], "20.000000+10") << "device type 8 is GUI code 10";
        EXPECT_EQ(messages[firstOutput + 9]["dt"], "20000.000000+4");
        std::vector<int> inFids;
        for (std::size_t i = 0; i < 13; ++i)
            inFids.push_back(fidOf(messages[i]));
        EXPECT_EQ(inFids, (std::vector<int>{12, 8, 9, 11, 14, 20, 15, 15, 15, 15, 15, 15, 15}));
        // Six other settings come before the bands of an input, so band 2 is message 6 + 2 = 8.
        // Its text ends with the type, then the band number.
        const std::string band2 = messages[8]["dt"].get<std::string>();
        EXPECT_EQ(band2.substr(band2.size() - 4), "+4+2") << "band 2 with its PEQ type: " << band2;
    }
}
