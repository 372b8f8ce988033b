// A unit parameter file saved on a full disk: the old file stays whole, nothing half-written is
// left beside it, and the failure is logged. The disk is a small tmpfs that only one thread of the
// test sees.
#include "backends/toviklib/session/lnbox.h"
#include "common/RtHeader.h"
#include "common/rtmsg_build.h"
#include "tests/support/SmallTmpfs.h"
#include "tests/toviklib/LnBoxFixture.h"
#include "tests/toviklib/TovikRig.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// Calls the box's handlers directly instead of sending over the GUI link, because the small disk
// is visible to just the one thread that runs the callback.
class LnBoxFullDiskTest : public LnBoxFixture
{
protected:
    // dir() is static, so it can be called before the base class exists.
    LnBoxFullDiskTest() : LnBoxFixture(dir(), dir() / "logs") {}

    static fs::path dir() { return fs::temp_directory_path() / ("velmora-lnfull-" + std::to_string(::getpid())); }

    // A file that cannot be opened reads as empty, which the size check on the first save would
    // catch.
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

// Saves once with room, fills the disk, changes the image and saves again.
TEST_F(LnBoxFullDiskTest, ASaveThatDoesNotFitKeepsTheOldFile)
{
    // The two escapes are the UTF-8 bytes of a capital sigma. The literal is split after them
    // because the escape would otherwise take in the hex digits c5700.
    const std::string address = "Digital Processor/\xCE\xA3"
                                "c5700/V7";
    box->onReadCreateVir(message(rtmsg::buildCreateVir(RtHeader(address))));
    ASSERT_TRUE(box->presetParas(address));
    // The results are carried out of the callback and checked afterwards, since a failed ASSERT
    // inside a lambda would leave only the lambda.
    std::string first, second, path, why;
    bool full = false, tmpLeft = true;
    const bool mounted = fakes::SmallTmpfs::run(
        128 * 1024,
        [&](const std::string& disk) {
            path = disk + "/unit.json";
            box->onReadFileSave(message(rtmsg::buildFileSave(RtHeader(address), path)));
            first = readAll(path);
            // The disk fills up: no room for another parameter file beside the first.
            full = !fakes::SmallTmpfs::fill(disk).empty();
            RtHeader h(address);
            h.dir = 1;
            h.index = 0;
            // Makes the second image differ from the first, so a save that did overwrite the file
            // would show in the comparison.
            box->onReadGain(message(rtmsg::buildGain(h, 6.0f)));
            box->onReadFileSave(message(rtmsg::buildFileSave(RtHeader(address), path)));
            second = readAll(path);
            // Anything besides the saved file and the filler counts as a leftover.
            tmpLeft = false;
            for (const auto& e : fs::directory_iterator(disk))
                tmpLeft = tmpLeft || (e.path().filename() != "unit.json" && e.path().filename() != "filler");
        },
        why);
    if (!mounted)
        GTEST_SKIP() << "no private tmpfs here (needs root): " << why;
    ASSERT_TRUE(full) << "the disk did not fill";
    ASSERT_EQ(first.size(), 28207u) << "the first save fits";
    EXPECT_EQ(float(box->presetParas(address)->out[0].gain), 6.0f);
    EXPECT_EQ(second, first) << "the failed save left the old file as it was";
    EXPECT_FALSE(tmpLeft) << "nothing half-written is left on the disk";
    const std::string text = log();
    EXPECT_NE(text.find("ExportBin to (" + path + ") failed: the old file stays"), std::string::npos) << text;
}
