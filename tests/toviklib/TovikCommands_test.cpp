// The tovik program's GUI commands end to end: a setting in a batch, a recall, a parameter file
// saved and imported, a virtual device, and a link that drops while an import waits.
#include "tests/toviklib/TovikRig.h"

#include "backends/toviklib/ln/LnFrame.h"
#include "tests/toviklib/LnBytes.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

const std::string kSigma = "\xCE\xA3";

fakes::LnFakeUnit ln57()
{
    fakes::LnFakeUnit u;
    u.id = 5757;
    u.type = 0x48;
    u.name = "Cmd LN57";
    u.preset = 2;
    return u;
}

std::string address57()
{
    return "Digital Processor/" + kSigma + "c5700/5757";
}

// The device's messages other than meters, from index `from` of the list.
std::vector<json> settingsOf(const std::vector<json>& all, const std::string& address, std::size_t from = 0)
{
    std::vector<json> out;
    for (std::size_t i = from; i < all.size(); ++i)
        if (addressOf(all[i]) == address && fidOf(all[i]) != 7)
            out.push_back(all[i]);
    return out;
}

std::size_t settingFrames(const fakes::FakeLnDevice& device)
{
    std::size_t n = 0;
    for (const auto& r : device.requests())
        n += (r.cmd != 17 && r.cmd != 16 && r.cmd != 12) ? 1 : 0; // not levels, head searches or reads
    return n;
}

struct Folder {
    fs::path path = fs::temp_directory_path() / ("velmora-tovikcmd-" + std::to_string(::getpid()));
    Folder() { fs::create_directories(path); }
    ~Folder()
    {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

// Starts tovik against one fake LN57 on UDP and waits until it is loaded.
bool startLoaded(TovikRig& rig, const fakes::FakeLnDevice& device)
{
    TovikRig::Settings s;
    s.discovery = {device.target()};
    if (!rig.start(s) || !rig.waitFor([](const auto& all) { return all.size() >= 5; }))
        return false;
    rig.useIp(rig.local.ip());
    return rig.waitFor([&](const std::vector<json>&) {
        return !settingsOf(rig.all, address57()).empty() && fidOf(settingsOf(rig.all, address57()).back()) == 57;
    });
}

} // namespace

// Done when: a Gain in a batch arrives as its frame, a recall reloads, a file round trip replays
// 196 frames before FileImportSucc, and a virtual device sends its 141 messages and Online 2.
TEST(TovikCommands, SettingRecallFileRoundTripAndVirtualDevice)
{
    fakes::FakeLnDevice device(ln57());
    ASSERT_TRUE(device.ok());
    TovikRig rig;
    ASSERT_TRUE(startLoaded(rig, device)) << rig.log();
    const std::string address = address57();

    // One Gain inside a SyncPack, as rtSvr sends it.
    RtHeader h(address);
    h.dir = 1;
    h.index = 2;
    rig.gui.send(rtmsg::buildSyncPack({rtmsg::buildGain(h, -3.5f)}));
    ASSERT_TRUE(fakes::pollUntil([&] { return device.count(2) >= 1; }, 5s)) << rig.log();
    const std::string expected =
        tovik::ln::buildFrame(lntest::hex("02 73 00 05 02") + lntest::le(-3.5f), 0, 2, ln57().id);
    std::string got;
    for (const auto& r : device.requests())
        if (r.cmd == 2)
            got = r.frame;
    EXPECT_EQ(lntest::toHex(got), lntest::toHex(expected));
    std::printf("Gain frame at the device: %s\n", lntest::toHex(got).c_str());

    // Recall preset 3: Online 1, the parameters, the list, PresetInvokeSucc.
    const std::size_t scenes = device.count(12);
    std::size_t mark = rig.all.size();
    rig.gui.send(rtmsg::buildPresetInvoke(RtHeader(address), 3));
    ASSERT_TRUE(rig.waitFor([&](const std::vector<json>&) {
        const auto list = settingsOf(rig.all, address, mark);
        return !list.empty() && fidOf(list.back()) == 57;
    })) << rig.log();
    auto recall = settingsOf(rig.all, address, mark);
    ASSERT_EQ(recall.size(), 1u + 205u + 1u);
    EXPECT_EQ(fidOf(recall[0]), 3);
    EXPECT_EQ(recall[0].value("st", -1), 1);
    EXPECT_EQ(fidOf(recall[206 - 1]), 31);
    EXPECT_EQ(device.count(12), scenes + 1) << "the preset is read again";
    std::printf("Recall 3: Online 1, %zu parameters, PresetList, PresetInvokeSucc\n", recall.size() - 3);

    // Save, then import the file: 196 frames, then the parameters and FileImportSucc.
    Folder folder;
    const fs::path file = folder.path / "ln57.json";
    rig.gui.send(rtmsg::buildFileSave(RtHeader(address), file.string()));
    ASSERT_TRUE(fakes::pollUntil([&] { return fs::exists(file) && fs::file_size(file) == 28207; }, 5s)) << rig.log();
    device.clearRequests();
    mark = rig.all.size();
    rig.gui.send(rtmsg::buildFileImport(RtHeader(address), file.string()));
    ASSERT_TRUE(rig.waitFor(
        [&](const std::vector<json>&) {
            const auto list = settingsOf(rig.all, address, mark);
            return !list.empty() && fidOf(list.back()) == 43;
        },
        20s))
        << rig.log();
    EXPECT_EQ(settingFrames(device), 196u);
    EXPECT_EQ(settingsOf(rig.all, address, mark).size(), 205u + 1u);
    EXPECT_NE(rig.log().find(address + ", import wait 2940ms."), std::string::npos);
    std::printf("FileSave %s, FileImport: %zu frames to the device, then %zu messages and FileImportSucc\n",
                file.string().c_str(), settingFrames(device), settingsOf(rig.all, address, mark).size() - 1);

    // A virtual LN31 in form 1.
    const std::string vir = "Digital Processor/" + kSigma + "c3100/Vir1";
    mark = rig.all.size();
    rig.gui.send(rtmsg::buildCreateVir(RtHeader(vir)));
    ASSERT_TRUE(rig.waitFor([&](const std::vector<json>&) {
        const auto list = settingsOf(rig.all, vir, mark);
        return !list.empty() && fidOf(list.back()) == 3;
    })) << rig.log();
    std::size_t virHeaders = 0;
    for (std::size_t i = mark; i < rig.all.size(); ++i)
        virHeaders += fidOf(rig.all[i]) == 38 ? 1 : 0;
    EXPECT_EQ(virHeaders, 1u);
    const auto created = settingsOf(rig.all, vir, mark);
    ASSERT_EQ(created.size(), 141u + 1u);
    EXPECT_EQ(created.back().value("st", -1), 2);
    EXPECT_EQ(rtmsg::parsePeq(created[2 * 13 + 10]).freq, 26.0f);
    std::printf("CreateVir %s: VirHeader, %zu messages, Online %d\n", vir.c_str(), created.size() - 1,
                created.back().value("st", -1));

    rig.gui.closeClient();
    const auto code = rig.tovik->waitExit(10s);
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, 0);
}

TEST(TovikCommands, TheLinkDropsWhileAnImportWaits)
{
    fakes::FakeLnDevice device(ln57());
    ASSERT_TRUE(device.ok());
    TovikRig rig;
    ASSERT_TRUE(startLoaded(rig, device)) << rig.log();
    Folder folder;
    const fs::path file = folder.path / "drop.json";
    rig.gui.send(rtmsg::buildFileSave(RtHeader(address57()), file.string()));
    ASSERT_TRUE(fakes::pollUntil([&] { return fs::exists(file) && fs::file_size(file) == 28207; }, 5s));
    device.clearRequests();
    rig.gui.send(rtmsg::buildFileImport(RtHeader(address57()), file.string()));
    ASSERT_TRUE(fakes::pollUntil([&] { return settingFrames(device) >= 10; }, 5s));
    rig.gui.closeClient();
    const auto code = rig.tovik->waitExit(15s);
    ASSERT_TRUE(code) << "the program waits for the import thread and ends";
    EXPECT_EQ(*code, 0);
    EXPECT_LT(settingFrames(device), 196u);
    EXPECT_NE(rig.log().find("import not completed"), std::string::npos) << rig.log().substr(0, 0);
}
