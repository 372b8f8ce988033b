// A unit parameter file saved on a full disk: the old file stays whole, nothing half-written is
// left beside it, and the failure is logged. The disk is a small tmpfs mounted in a private mount
// namespace of one thread, so nothing outside the test sees it.
#include "backends/toviklib/lnbox.h"
#include "common/RtHeader.h"
#include "common/rtmsg_build.h"
#include "tests/toviklib/LnBoxFixture.h"
#include "tests/toviklib/TovikRig.h"

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

namespace {

namespace fs = std::filesystem;

class LnBoxFullDiskTest : public LnBoxFixture
{
protected:
    LnBoxFullDiskTest() : LnBoxFixture(dir(), dir() / "logs") {}

    static fs::path dir() { return fs::temp_directory_path() / ("velmora-lnfull-" + std::to_string(::getpid())); }

    void SetUp() override
    {
        fs::create_directories(m_dir / "disk");
        LnBoxFixture::SetUp();
    }

    // Runs fn on a thread whose mount namespace has a 128 KiB tmpfs on `disk`; the mount goes
    // with the thread. Empty when the namespace or the mount cannot be made (not root).
    std::string onSmallDisk(const std::function<void(const fs::path& disk)>& fn)
    {
        std::string why;
        std::thread t([&] {
            if (::unshare(CLONE_NEWNS) != 0) {
                why = std::string("unshare: ") + std::strerror(errno);
                return;
            }
            if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                ::mount("tmpfs", (m_dir / "disk").c_str(), "tmpfs", 0, "size=128k") != 0) {
                why = std::string("mount: ") + std::strerror(errno);
                return;
            }
            fn(m_dir / "disk");
            ::umount2((m_dir / "disk").c_str(), MNT_DETACH);
        });
        t.join();
        return why;
    }

    static std::string readAll(const fs::path& p)
    {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::string log() const
    {
        std::string text;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(m_dir / "logs", ec))
            text += readAll(e.path());
        return text;
    }
};

nlohmann::json message(const std::string& text)
{
    return nlohmann::json::parse(text);
}

} // namespace

TEST_F(LnBoxFullDiskTest, ASaveThatDoesNotFitKeepsTheOldFile)
{
    const std::string address = "Digital Processor/\xCE\xA3"
                                "c5700/V7";
    box->onReadCreateVir(message(rtmsg::buildCreateVir(RtHeader(address))));
    ASSERT_TRUE(box->presetParas(address));
    std::string first, second;
    bool tmpLeft = true;
    const std::string why = onSmallDisk([&](const fs::path& disk) {
        const fs::path file = disk / "unit.json";
        box->onReadFileSave(message(rtmsg::buildFileSave(RtHeader(address), file.string())));
        first = readAll(file);
        // Fill the disk until it refuses, leaving less room than a parameter file needs.
        {
            std::ofstream fill(disk / "filler", std::ios::binary);
            const std::string block(4096, 'f');
            while (fill.write(block.data(), block.size()) && fill.flush()) {
            }
        }
        RtHeader h(address);
        h.dir = 1;
        h.index = 0;
        box->onReadGain(message(rtmsg::buildGain(h, 6.0f)));
        box->onReadFileSave(message(rtmsg::buildFileSave(RtHeader(address), file.string())));
        second = readAll(file);
        tmpLeft = false;
        for (const auto& e : fs::directory_iterator(disk))
            tmpLeft = tmpLeft || (e.path().filename() != "unit.json" && e.path().filename() != "filler");
    });
    if (!why.empty())
        GTEST_SKIP() << "no private tmpfs here (needs root): " << why;
    ASSERT_EQ(first.size(), 28207u) << "the first save fits";
    EXPECT_EQ(float(box->presetParas(address)->out[0].gain), 6.0f);
    EXPECT_EQ(second, first) << "the failed save left the old file as it was";
    EXPECT_FALSE(tmpLeft) << "nothing half-written is left on the disk";
    const std::string text = log();
    EXPECT_NE(text.find("ExportBin to (" + (m_dir / "disk" / "unit.json").string() + ") failed: the old file stays"),
              std::string::npos)
        << text;
}
