// lnbox's GUI commands in the test process, against a fake GUI and fake LN devices on loopback.
#include "backends/qimo/DeviceTable.h"
#include "backends/qimo/PortManager.h"
#include "backends/toviklib/commands/LnImageFiles.h"
#include "backends/toviklib/ln/LnFrame.h"
#include "backends/toviklib/ln/LnRequests.h"
#include "backends/toviklib/session/TovikSettings.h"
#include "backends/toviklib/session/lnbox.h"
#include "tests/support/FakeLnDevice.h"
#include "tests/toviklib/LnBoxFixture.h"
#include "tests/toviklib/LnBytes.h"
#include "tests/toviklib/TovikRig.h"

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <limits>

namespace {

using Mode = fakes::LnFakeUnit::Mode;
namespace fs = std::filesystem;


// Reads in binary so that the type byte and image bytes come back unchanged. A path that cannot be
// opened gives an empty string instead of an error, so callers tell a missing file by its content
// or length.
std::string readAll(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replaces whatever the file held. The stream closes on return, so the bytes are in the file
// before a test sends the import that reads it.
void writeAll(const fs::path& p, const std::string& bytes)
{
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Addresses one channel: dir 0 is an input, 1 an output, and index counts from 0. The index is not
// checked here, which lets a test send 8 or -1 on purpose.
RtHeader at(const std::string& address, int dir, int index)
{
    RtHeader h(address);
    h.dir = static_cast<uint8_t>(dir);
    h.index = index;
    return h;
}

// Drives the box as the GUI does, through messages over the link, and checks three sides: the
// frames the fake device got, the messages the GUI got, and the log. Handling runs on other
// threads, so a test waits for a visible result before it checks.
class LnBoxCommandsTest : public LnBoxFixture
{
protected:
    // scratchDir() is static because it is called here before the base class exists. Both calls
    // give the same path, so the logs lie inside the folder that TearDown removes.
    LnBoxCommandsTest() : LnBoxFixture(scratchDir(), scratchDir() / "logs") {}

    // The process id keeps test processes that run side by side out of each other's folder.
    static fs::path scratchDir() { return fs::temp_directory_path() / ("velmora-lncmd-" + std::to_string(::getpid())); }

    // The tests write parameter files straight into m_dir, so the folder has to exist before a
    // test body starts.
    void SetUp() override
    {
        fs::create_directories(m_dir);
        LnBoxFixture::SetUp();
    }

    // Registers the unit as found at its fake and loads it (in the heartbeat list afterwards).
    std::string load(const fakes::LnFakeUnit& u, const fakes::FakeLnDevice& device)
    {
        // The device is registered from a head reply built in memory, so no search runs. NetIp
        // then points the entry at the fake's loopback address, which the preset load needs to
        // reach it.
        auto reply = tovik::ln::parseHead(fakes::FakeLnDevice::frame(16, 'r', fakes::FakeLnDevice::headData(u), u.id));
        auto entry = box->registerDevice(*reply);
        entry->set<std::string>("NetIp", device.ip());
        // invokePreset runs as a job on the port's worker, as the promise lets this thread wait
        // until it has returned. The messages it caused may still be on their way to the GUI, so
        // fid 57, the last of a load, is awaited too.
        std::promise<void> done;
        udp->post([&] {
            box->invokePreset(udp, entry->name(), u.preset, 5.0);
            done.set_value();
        });
        done.get_future().get();
        gui.waitMessages(0, 0ms);
        collect([](const std::vector<json>& all) { return !all.empty() && fidOf(all.back()) == 57; });
        // Starts the test with an empty list, so that counts and indexes in `taken` refer only to
        // what the test itself causes.
        taken.clear();
        return entry->name();
    }

    // Messages from the box until pred holds (or 15 s pass); all of them stay in `taken`.
    template <typename Pred>
    bool collect(Pred pred, std::chrono::milliseconds limit = 15s)
    {
        // The predicate sees everything in `taken`, not just what is new. A message from an
        // earlier step can therefore satisfy it at once: clear `taken` first, or wait for a higher
        // count.
        return fakes::pollUntil(
            [&] {
                for (auto& m : gui.takeMessages())
                    taken.push_back(std::move(m));
                return pred(taken);
            },
            limit,
            [&](std::chrono::milliseconds left) {
                // This predicate never holds, so the call serves as a pause of at most 20 ms, cut
                // shorter when less of the limit is left.
                gui.waitReceived([](const std::string&) { return false; }, std::min(left, 20ms));
                return true;
            });
    }

    std::size_t countFid(int fid) const
    {
        std::size_t n = 0;
        for (const auto& m : taken)
            n += fidOf(m) == fid ? 1 : 0;
        return n;
    }

    // Joins all files of the log folder. With the error code a folder that cannot be opened gives
    // empty text instead of an exception, so the tests can poll this while the box is still
    // writing.
    std::string log() const
    {
        std::string text;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(m_dir / "logs", ec))
            text += readAll(e.path());
        return text;
    }

    std::string frameTo(uint32_t id, const std::string& payload) { return tovik::ln::buildFrame(payload, 0, 2, id); }

    std::vector<json> taken;
};

// Type 0x48 has 4 inputs and 8 outputs, so a full upload is 4 * 13 + 8 * 19 + 1 = 205 messages.
// Tests that pass 0x26 get 2 inputs and 6 outputs, which makes 2 * 13 + 6 * 19 + 1 = 141.
fakes::LnFakeUnit unit(uint32_t id, uint8_t type = 0x48)
{
    fakes::LnFakeUnit u;
    u.id = id;
    u.type = type;
    u.name = "Cmd";
    u.preset = 2;
    return u;
}

} // namespace

// Sends a gain, a filter band, a preset save and a mute in a row, then checks the frames, the gaps
// between them and that the box's own image took the new values.
TEST_F(LnBoxCommandsTest, SettingsReachTheDeviceAsExactFramesSpacedByTheirPauses)
{
    fakes::FakeLnDevice device(unit(201));
    ASSERT_TRUE(device.ok());
    const std::string address = load(unit(201), device);
    device.clearRequests();

    gui.send(rtmsg::buildGain(at(address, 1, 2), -3.5f));
    rtmsg::PeqParam p;
    p.eqid = 3;
    p.type = 5;
    gui.send(rtmsg::buildPeq(at(address, 0, 1), p));
    gui.send(rtmsg::buildPresetSave(RtHeader(address), 4));
    ASSERT_TRUE(device.waitCount(11, 1, 5s));
    // A level poll while the save's pause runs finds the port busy.
    box->pollLevels();
    gui.send(rtmsg::buildMute(at(address, 1, 0), true));
    ASSERT_TRUE(device.waitCount(8, 1, 5s));
    const auto r = device.requests();
    ASSERT_EQ(r.size(), 4u) << "no level request while the save pauses";
    // The payload ends with the output index 2, counted from 0, and the four bytes of the float
    // -3.5.
    EXPECT_EQ(lntest::toHex(r[0].frame),
              lntest::toHex(frameTo(201, lntest::hex("02 73 00 05 02") + lntest::le(-3.5f))));
    EXPECT_EQ(r[1].cmd, 3);
    EXPECT_EQ(static_cast<uint8_t>(r[1].frame[11]), 3) << "band 3";
    EXPECT_EQ(static_cast<uint8_t>(r[1].frame[12]), 5) << "PEQ type 5";
    // Lower bounds with room for the receive times' jitter.
    EXPECT_GT(r[1].at, r[0].at);
    EXPECT_GE(r[2].at - r[1].at, 5ms);
    // The mute was sent as soon as the save had arrived, so this gap is the save's pause holding
    // back the next frame on the port.
    EXPECT_GE(r[3].at - r[2].at, 950ms);
    const auto image = box->presetParas(address);
    EXPECT_EQ(float(image->out[2].gain), -3.5f);
    EXPECT_EQ(image->in[1].peq[3].type, 5);
    EXPECT_EQ(image->out[0].mute, 1);
}

// Shows that a refused setting leaves both the device and the image alone, while a setting for a
// virtual device changes its image and still sends no frame.
TEST_F(LnBoxCommandsTest, RefusedAndVirtualSettingsSendNothing)
{
    fakes::FakeLnDevice device(unit(202));
    ASSERT_TRUE(device.ok());
    const std::string address = load(unit(202), device);
    device.clearRequests();
    // Copies the 28206 bytes of the image, because the box keeps changing the object behind the
    // pointer. The same bytes follow the type byte in a saved file.
    const std::string before = box->presetParas(address)
                                   ? std::string(reinterpret_cast<const char*>(box->presetParas(address).get()), 28206)
                                   : "";
    // Type 0x48 has outputs 0 to 7 and inputs 0 to 3, so output 8 is the first one past the end
    // and -1 lies before the start.
    gui.send(rtmsg::buildGain(at(address, 1, 8), 1.0f));
    gui.send(rtmsg::buildGain(at(address, 0, -1), 1.0f));
    gui.send(rtmsg::buildHpf(at(address, 1, 0), rtmsg::HlpfParam{0, 9, 50.0f}));
    gui.send(rtmsg::buildGain(at("Digital Processor/" + fakes::FakeLnDevice::sigmaModelOf(0x48) + "/999", 0, 0), 1.0f));
    // The virtual device's image changes, nothing goes out.
    const std::string vir = "Digital Processor/" + fakes::FakeLnDevice::sigmaModelOf(0x48) + "/V1";
    gui.send(rtmsg::buildCreateVir(RtHeader(vir)));
    gui.send(rtmsg::buildGain(at(vir, 0, 1), 4.0f));
    // A marker the test waits for: a setting that does go out.
    gui.send(rtmsg::buildMute(at(address, 0, 0), true));
    // Input mute is request 7, output mute is 8. The marker was sent last on the same link, so
    // once it arrives the settings before it have had their turn, and a count of 1 means none of
    // them went out.
    ASSERT_TRUE(device.waitCount(7, 1, 5s));
    EXPECT_EQ(device.requests().size(), 1u);
    ASSERT_TRUE(
        fakes::pollUntil([&] { return box->presetParas(vir) && float(box->presetParas(vir)->in[1].gain) == 4.0f; }));
    auto image = *box->presetParas(address);
    // The marker itself set this mute. Putting it back to 0 lets the whole image be compared byte
    // by byte with the copy taken before.
    image.in[0].mute = 0;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&image), 28206), before);
    const std::string text = log();
    EXPECT_NE(text.find("channel 8 outside the 8 outputs"), std::string::npos);
    EXPECT_NE(text.find("channel -1 outside the 4 inputs"), std::string::npos);
    EXPECT_NE(text.find("filter type 9 has no device code"), std::string::npos);
    EXPECT_NE(text.find("/999]. setting 11 refused: no such device"), std::string::npos);
}

// A recall answers with a state message (fid 3, st 1), then the 205 messages of the upload with
// the preset list last, then fid 57. That puts the list at index 205 of 207 messages.
TEST_F(LnBoxCommandsTest, RecallOfAServingDeviceReloadsIt)
{
    fakes::FakeLnDevice device(unit(203));
    ASSERT_TRUE(device.ok());
    const std::string address = load(unit(203), device);
    gui.send(rtmsg::buildPresetInvoke(RtHeader(address), 3));
    ASSERT_TRUE(collect([](const std::vector<json>& all) { return !all.empty() && fidOf(all.back()) == 57; }));
    ASSERT_EQ(taken.size(), 1u + 205u + 1u);
    EXPECT_EQ(fidOf(taken[0]), 3);
    EXPECT_EQ(taken[0].value("st", -1), 1);
    EXPECT_EQ(fidOf(taken[205]), 31);
    EXPECT_EQ(box->deviceHead(address)->preset(), 3);
    EXPECT_EQ(static_cast<uint8_t>(device.requests().back().frame[10]), 3);
    EXPECT_EQ(box->heartbeats().count(address), 1u) << "polled again";
}

// Five commands go out and four frames arrive. The device rename is sent last, so its request 15
// shows that the earlier ones are through.
TEST_F(LnBoxCommandsTest, PresetCommandsOfARealDevice)
{
    fakes::FakeLnDevice device(unit(204));
    ASSERT_TRUE(device.ok());
    const std::string address = load(unit(204), device);
    device.clearRequests();
    gui.send(rtmsg::buildPresetSave(RtHeader(address), 300));
    gui.send(rtmsg::buildPresetRemove(RtHeader(address), 0));
    gui.send(rtmsg::buildPresetRemove(RtHeader(address), 60));
    gui.send(rtmsg::buildPresetRename(RtHeader(address), 4, "Fourth"));
    gui.send(rtmsg::buildDeviceRename(RtHeader(address), std::string(70, 'r')));
    ASSERT_TRUE(device.waitCount(15, 1, 5s));
    const auto r = device.requests();
    ASSERT_EQ(r.size(), 4u) << "300 does not fit the byte: refused";
    // Ten bytes come before the data, so the name starts at 10 and the last of the 171 data bytes
    // is at 10 + 170. The 70 letters are cut to 64, in the frame as well as in the box's own head.
    EXPECT_EQ(r[3].frame.size(), 12u + 171u);
    EXPECT_EQ(r[3].frame.substr(10, 64), std::string(64, 'r'));
    EXPECT_EQ(static_cast<uint8_t>(r[3].frame[10 + 170]), 0xCC);
    EXPECT_EQ(box->deviceHead(address)->name(), std::string(64, 'r'));
    EXPECT_EQ(r[0].cmd, 14);
    EXPECT_EQ(static_cast<uint8_t>(r[0].frame[10]), 0);
    EXPECT_EQ(static_cast<uint8_t>(r[1].frame[10]), 60);
    // The literal is split because a hex escape takes every hex digit that follows, and the F of
    // "Fourth" is one. The seven bytes are the preset number and six letters.
    EXPECT_EQ(r[2].frame.substr(10, 7), std::string("\x04") + "Fourth");
    const auto names = box->presetNames(address);
    ASSERT_EQ(names.size(), 50u);
    // Names count from 0 and presets from 1, so preset 4 is names[3].
    EXPECT_EQ(names[3], "Fourth");
    EXPECT_EQ(names[0], fakes::FakeLnDevice::presetName(1)) << "0 and 60 change no name";
    EXPECT_NE(log().find("Preset Save 300 refused"), std::string::npos);
}

// Two recalls that fail for different reasons: a real device that was registered but has no NetIp
// and was never loaded, and a virtual device asked for preset 51 when it has 50. Each gets fid 58
// and neither gets the closing 57.
TEST_F(LnBoxCommandsTest, RecallThatCannotRunIsAnsweredWithAnError)
{
    auto u = unit(205);
    auto reply = tovik::ln::parseHead(fakes::FakeLnDevice::frame(16, 'r', fakes::FakeLnDevice::headData(u), u.id));
    const std::string address = box->registerDevice(*reply)->name();
    gui.send(rtmsg::buildPresetInvoke(RtHeader(address), 3));
    const std::string vir = "Digital Processor/" + fakes::FakeLnDevice::sigmaModelOf(0x26) + "/V2";
    gui.send(rtmsg::buildCreateVir(RtHeader(vir)));
    gui.send(rtmsg::buildPresetInvoke(RtHeader(vir), 51));
    ASSERT_TRUE(collect([&](const std::vector<json>&) { return countFid(58) >= 2; }));
    std::vector<std::string> who;
    for (const auto& m : taken)
        if (fidOf(m) == 58)
            who.push_back(addressOf(m));
    // The answers come in the order of the requests, each under the address it was asked for.
    EXPECT_EQ(who, (std::vector<std::string>{address, vir}));
    EXPECT_EQ(countFid(57), 0u);
}

// Edits preset 2, copies it to 7, renames preset 4 and recalls 7, then checks the table, the last
// upload and a round trip through a file.
TEST_F(LnBoxCommandsTest, VirtualPresetsCopyRenameAndRecall)
{
    const std::string vir = "Digital Processor/" + fakes::FakeLnDevice::sigmaModelOf(0x26) + "/Vp";
    gui.send(rtmsg::buildCreateVir(RtHeader(vir)));
    ASSERT_TRUE(collect([&](const std::vector<json>&) { return countFid(3) >= 1; }));
    gui.send(rtmsg::buildPresetInvoke(RtHeader(vir), 2));
    gui.send(rtmsg::buildGain(at(vir, 1, 4), -9.0f));
    gui.send(rtmsg::buildPresetSaveAs(RtHeader(vir), 2, 7));
    gui.send(rtmsg::buildPresetRename(RtHeader(vir), 4, "Renamed"));
    gui.send(rtmsg::buildPresetInvoke(RtHeader(vir), 7));
    // Each of the two recalls ends with fid 57, so the second one means that preset 7's upload is
    // complete.
    ASSERT_TRUE(collect([&](const std::vector<json>&) { return countFid(57) >= 2; }));
    ASSERT_TRUE(table.get(vir));
    // Presets lie in the device's table entry under their number as text. The copy must be an
    // object of its own, since with a shared one a later edit of preset 2 would change 7 as well.
    const auto p2 = table.get(vir)->get<std::shared_ptr<tovik::ln::PresetParas>>("2");
    const auto p7 = table.get(vir)->get<std::shared_ptr<tovik::ln::PresetParas>>("7");
    ASSERT_TRUE(p2 && p7 && p2 != p7);
    EXPECT_EQ(std::memcmp(p2.get(), p7.get(), sizeof *p2), 0);
    EXPECT_EQ(float(p7->out[4].gain), -9.0f);
    // The last upload is preset 7's: output 4's gain and the renamed fourth preset.
    std::size_t list = taken.size();
    // Creating the device and both recalls each send a list, so the loop keeps the index of the
    // last one. The 140 channel messages of that upload stand right before it.
    for (std::size_t i = 0; i < taken.size(); ++i)
        if (fidOf(taken[i]) == 31)
            list = i;
    ASSERT_LT(list, taken.size());
    // Guards the subtraction below, as an unsigned index under 140 would wrap around.
    ASSERT_GE(list, 140u);
    EXPECT_EQ(rtmsg::parsePresetList(taken[list])[3], "Renamed");
    // Skips 2 inputs of 13 messages and 4 outputs of 19, then GroupLink, Mute, Inv and Solo of
    // output 4. That is message 26 + 76 + 4 = 106 of the upload.
    const json& gain = taken[list - 140 + 2 * 13 + 4 * 19 + 4];
    ASSERT_EQ(fidOf(gain), 11);
    EXPECT_EQ(rtmsg::parseGain(gain), -9.0f);

    // A file of the virtual device comes back at once: its state, then FileImportSucc.
    const fs::path file = m_dir / "vir.json";
    gui.send(rtmsg::buildFileSave(RtHeader(vir), file.string()));
    // The full size is 28207: one type byte and the 28206 bytes of the image. Waiting for the size
    // as well as the name keeps the next read from seeing a partial file.
    ASSERT_TRUE(fakes::pollUntil([&] { return fs::exists(file) && fs::file_size(file) == 28207; }));
    EXPECT_EQ(static_cast<uint8_t>(readAll(file)[0]), 0x26);
    taken.clear();
    gui.send(rtmsg::buildFileImport(RtHeader(vir), file.string()));
    ASSERT_TRUE(collect([&](const std::vector<json>&) { return countFid(43) >= 1; }));
    EXPECT_EQ(taken.size(), 141u + 1u);
}

// Saves a real device's image, offers four damaged copies that must be refused, then changes the
// image and imports the good file, which has to restore it and replay it to the device.
TEST_F(LnBoxCommandsTest, FilesRoundTripAndBadFilesAreRefused)
{
    auto u = unit(206);
    fakes::FakeLnDevice device(u);
    ASSERT_TRUE(device.ok());
    const std::string address = load(u, device);
    const fs::path file = m_dir / "ln57.json";
    gui.send(rtmsg::buildFileSave(RtHeader(address), file.string()));
    ASSERT_TRUE(fakes::pollUntil([&] { return fs::exists(file) && fs::file_size(file) == 28207; }));
    const std::string saved = readAll(file);
    EXPECT_EQ(static_cast<uint8_t>(saved[0]), 0x48);
    const std::string image = saved.substr(1);

    // Bad files: refused, nothing goes out.
    std::string nan = saved;
    const float n = std::numeric_limits<float>::quiet_NaN();
    // The offset skips the type byte and then goes 1134 + 32 bytes into the image, to a float that
    // the refusal reports under output 0.
    std::memcpy(&nan[1 + 1134 + 32], &n, 4);
    std::string badType = saved;
    badType[0] = 0x11;
    const std::pair<const char*, std::string> bad[] = {
        {"short.json", saved.substr(0, 100)}, {"long.json", saved + "x"}, {"type.json", badType}, {"nan.json", nan}};
    device.clearRequests();
    for (const auto& [name, bytes] : bad) {
        writeAll(m_dir / name, bytes);
        gui.send(rtmsg::buildFileImport(RtHeader(address), (m_dir / name).string()));
    }
    // A save into a folder that does not exist is sent last, and its failure line ends the wait
    // for the four imports before it.
    gui.send(rtmsg::buildFileSave(RtHeader(address), (m_dir / "missing" / "x.json").string()));
    ASSERT_TRUE(fakes::pollUntil([&] { return log().find("x.json) failed") != std::string::npos; }));
    EXPECT_EQ(device.requests().size(), 0u);
    EXPECT_EQ(countFid(43), 0u);
    for (const char* why : {"100 bytes", "more than 28207 bytes", "type byte 0x11", "output 0 is no finite"})
        EXPECT_NE(log().find(why), std::string::npos) << why;

    // Change the image, then import the saved file: the old image comes back and is replayed.
    gui.send(rtmsg::buildGain(at(address, 1, 0), 5.0f));
    ASSERT_TRUE(device.waitCount(2, 1, 5s));
    // The gain change has reached the device by now, so clearing here leaves just the replay's
    // frames to count.
    device.clearRequests();
    taken.clear();
    gui.send(rtmsg::buildFileImport(RtHeader(address), file.string()));
    ASSERT_TRUE(collect([&](const std::vector<json>&) { return countFid(43) >= 1; }, 20s)) << log();
    const auto r = device.requests();
    ASSERT_EQ(r.size(), 196u);
    // Every frame comes at least its share of the 15 ms pauses after the first. Measured from the
    // first frame, not the one before it: a frame the fake reads late (its thread was off the CPU)
    // only makes the gap after it look short, never a frame early.
    for (std::size_t i = 1; i < r.size(); ++i)
        ASSERT_GE(r[i].at - r.front().at, static_cast<int>(i) * 15ms - 10ms) << i;
    // 196 frames have 195 pauses between them, 2925 ms in all, and 30 ms are allowed for jitter.
    EXPECT_GE(r.back().at - r.front().at, 195 * 15ms - 30ms);
    ASSERT_EQ(taken.size(), 205u + 1u);
    EXPECT_EQ(fidOf(taken.back()), 43);
    // The success message must not overtake the replay: when it has been seen, nearly the whole
    // 2.9 seconds since the first frame have to be over.
    EXPECT_GE(std::chrono::steady_clock::now() - r.front().at, 2900ms);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(box->presetParas(address).get()), 28206), image);
}

// An import into a lost device must end with a log line and without fid 43, or the GUI would take
// the file as loaded.
TEST_F(LnBoxCommandsTest, ImportIntoALostDeviceReportsNoSuccess)
{
    auto u = unit(207);
    fakes::FakeLnDevice device(u);
    ASSERT_TRUE(device.ok());
    const std::string address = load(u, device);
    const fs::path file = m_dir / "lost.json";
    gui.send(rtmsg::buildFileSave(RtHeader(address), file.string()));
    ASSERT_TRUE(fakes::pollUntil([&] { return fs::exists(file) && fs::file_size(file) == 28207; }));
    // Marks the device as lost directly in the table, without waiting for heartbeats to fail.
    table.get(address)->set<bool>("HB", true);
    device.clearRequests();
    gui.send(rtmsg::buildFileImport(RtHeader(address), file.string()));
    ASSERT_TRUE(fakes::pollUntil([&] { return log().find("import not completed") != std::string::npos; }, 10s));
    EXPECT_NE(log().find("device lost: requests dropped until it is found again"), std::string::npos);
    // The predicate never holds, so this gathers messages for the full 50 ms and gives a wrong
    // success message time to show up.
    collect([](const std::vector<json>&) { return false; }, 50ms);
    EXPECT_EQ(countFid(43), 0u);
    EXPECT_EQ(device.requests().size(), 0u);
}

// Four malformed addresses come before the good one. The exact count of 143 messages and the
// single table entry show that they left nothing behind.
TEST_F(LnBoxCommandsTest, CreateVirSendsItsHeaderItsStateAndOnline)
{
    const std::string vir = "Digital Processor/" + fakes::FakeLnDevice::sigmaModelOf(0x26) + "/Vir1";
    gui.send(rtmsg::buildCreateVir(RtHeader("Digital Processor/c5700/Other")));            // the other form's name
    gui.send(rtmsg::buildCreateVir(RtHeader("Digital Processor/" + fakes::FakeLnDevice::sigmaModelOf(0x26))));       // two parts
    gui.send(rtmsg::buildCreateVir(RtHeader("Digital Processor/" + fakes::FakeLnDevice::sigmaModelOf(0x26) + "/"))); // no id
    gui.send(rtmsg::buildCreateVir(RtHeader(vir + "/x")));                                 // four parts
    gui.send(rtmsg::buildCreateVir(RtHeader(vir)));
    ASSERT_TRUE(collect([&](const std::vector<json>&) { return countFid(3) >= 1; }));
    // One header, the 141 messages of the state and one online message (fid 3, st 2). The list is
    // therefore at 141 and the online message at 142.
    ASSERT_EQ(taken.size(), 1u + 141u + 1u);
    ASSERT_EQ(fidOf(taken[0]), 38);
    const auto h = rtmsg::parseVirHeader(taken[0]);
    ASSERT_TRUE(h);
    EXPECT_EQ(h->stat, 1);
    EXPECT_TRUE(h->vir);
    EXPECT_EQ(h->pid, 1);
    EXPECT_EQ(h->ic, 2);
    EXPECT_EQ(h->oc, 6);
    EXPECT_EQ(h->composeAddr(), vir);
    EXPECT_EQ(h->name, "Vir1");
    // Output 0 follows the header and two inputs of 13, at index 27. Its nine Peq messages are the
    // last of its 19, at offsets 10 to 18, so these two checks read the first and the last band.
    const std::size_t out0 = 1 + 2 * 13;
    EXPECT_EQ(rtmsg::parsePeq(taken[out0 + 10]).freq, 26.0f);
    EXPECT_EQ(rtmsg::parsePeq(taken[out0 + 18]).freq, 16000.0f);
    const auto names = rtmsg::parsePresetList(taken[141]);
    ASSERT_EQ(names.size(), 50u);
    EXPECT_EQ(names[0], "Preset-1");
    EXPECT_EQ(names[49], "Preset-50");
    EXPECT_EQ(fidOf(taken[142]), 3);
    EXPECT_EQ(taken[142].value("st", -1), 2);
    EXPECT_EQ(table.size(), 1u);

    // An address that holds a real device is refused.
    auto u = unit(208, 0x26);
    // The real device is registered first, so the request for a virtual one finds its address
    // taken and must not turn it into a virtual device.
    auto reply = tovik::ln::parseHead(fakes::FakeLnDevice::frame(16, 'r', fakes::FakeLnDevice::headData(u), u.id));
    const std::string real = box->registerDevice(*reply)->name();
    gui.send(rtmsg::buildCreateVir(RtHeader(real)));
    ASSERT_TRUE(fakes::pollUntil([&] { return log().find("a real device holds the address") != std::string::npos; }));
    EXPECT_FALSE(box->isVirtual(real));
}

// A device that stays silent during a recall is reported lost with fid 59. Later settings for it
// are dropped, and the log says so once instead of once per setting.
TEST_F(LnBoxCommandsTest, ARecallTheDeviceDoesNotAnswerLosesIt)
{
    auto u = unit(209);
    fakes::FakeLnDevice device(u);
    ASSERT_TRUE(device.ok());
    const std::string address = load(u, device);
    device.setMode(u.id, Mode::Silent);
    gui.send(rtmsg::buildPresetInvoke(RtHeader(address), 5));
    ASSERT_TRUE(collect([&](const std::vector<json>&) { return countFid(59) >= 1; }, 15s));
    EXPECT_NE(log().find("Cmd-1 invoke preset timeout!!!"), std::string::npos);
    device.clearRequests();
    gui.send(rtmsg::buildGain(at(address, 0, 0), 1.0f));
    gui.send(rtmsg::buildGain(at(address, 0, 1), 1.0f));
    ASSERT_TRUE(fakes::pollUntil([&] { return log().find("requests dropped until") != std::string::npos; }));
    const std::string text = log();
    // The first and the last match are at the same place only when the text occurs once.
    EXPECT_EQ(text.find("requests dropped until"), text.rfind("requests dropped until")) << "once per device";
    EXPECT_EQ(device.requests().size(), 0u);
}

// The box is destroyed while a job that uses it is still queued. The device entry is made by hand
// with just the port, the id and the address, as no reply is needed.
TEST_F(LnBoxCommandsTest, ARequestStillQueuedWhenTheBoxGoesNeverRunsOnIt)
{
    auto device = qimo::GenericDevice::create("Digital Processor/LN57II/7");
    device->set<lnbox::PortPtr>("key_com", udp);
    device->set<std::string>("uaddr", "7");
    device->set<std::string>("NetIp", local.ip());
    table.insertIfAbsent(device->name(), device);
    // The port's worker is held by a job of the test, so the box's request waits in the queue;
    // it is let go once the port stops (the box's end stops the ports its jobs are queued on).
    std::promise<void> release;
    // A shared_future can be copied into the job, which a plain future captured by value cannot.
    std::shared_future<void> released = release.get_future().share();
    udp->post([released] { released.wait(); });
    tovik::ln::ChannelRef out0;
    out0.output = true;
    ASSERT_TRUE(box->sendRequest(device->name(), box->frameFor(device->name(), tovik::ln::reqMute(out0, true)), 0));
    // box.reset() below occupies the test's own thread, so the worker has to be released from
    // another one, and not before the port has stopped.
    std::thread releaser([&] {
        fakes::pollUntil([&] { return udp->isStopped(); });
        release.set_value();
    });
    box.reset(); // ports are still running: only the box's own end may keep its jobs off it
    releaser.join();
    EXPECT_TRUE(udp->isStopped());
    // The box's end has also taken the port out of the manager, so a lookup by its key finds
    // nothing.
    EXPECT_EQ(ports.find(udp->key()), nullptr);
}
