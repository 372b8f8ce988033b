// brael against a real announcer: VLC streams a tone to a group with session announcements, as an
// unprivileged user, inside a network namespace of the test's own.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <cmath>

#include "tests/braellib/BraelRig.h"
#include "tests/support/FakeGuiServer.h"

using namespace std::chrono_literals;
using nlohmann::json;

namespace {

// The same id is spelled out in the setpriv arguments below; the two must agree, or VLC could not
// write to the home folder handed to it.
constexpr uid_t kNobody = 65534;

// A mono 16-bit 48 kHz sine of the given length, as a WAV file.
void writeTone(const std::string& path, int seconds)
{
    const uint32_t rate = 48000;
    const uint32_t frames = rate * static_cast<uint32_t>(seconds);
    std::string data;
    data.reserve(frames * 2);
    for (uint32_t i = 0; i < frames; ++i) {
        // The product starts with a double, so neither the multiplication by i nor the division by
        // rate is done in integers. A peak of 8000 stays well inside 16 bits.
        const auto v = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 440 * i / rate));
        data.push_back(static_cast<char>(v & 0xff));
        data.push_back(static_cast<char>((v >> 8) & 0xff));
    }
    // Shifting the bytes out low end first gives WAV's byte order on any host: 48000 is 0xBB80 and
    // becomes 80 BB 00 00.
    auto u32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    auto u16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
    std::ofstream out(path, std::ios::binary);
    // The 36 counts what follows the size field before the samples: 4 for WAVE, 24 for the fmt
    // chunk, 8 for the data chunk's head. A 30 second tone has 2880000 sample bytes, so the field
    // holds 2880036.
    out << "RIFF" << u32(36 + static_cast<uint32_t>(data.size())) << "WAVE"
        << "fmt " << u32(16) << u16(1) << u16(1) << u32(rate) << u32(rate * 2) << u16(2) << u16(16) << "data"
        << u32(static_cast<uint32_t>(data.size())) << data;
}

bool onPath(const char* program)
{
    const std::string cmd = std::string("command -v ") + program + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

class Vlc
{
public:
    // Expects tone.wav in the folder already, readable by the unprivileged user. If the home
    // folder cannot be given away, nothing is started and started() stays false.
    Vlc(const std::string& folder)
    {
        const std::string home = folder + "/home";
        ::mkdir(home.c_str(), 0700);
        if (::chown(home.c_str(), kNobody, kNobody) != 0)
            return;
        // setpriv drops the user first, then env sets HOME for VLC. The description carries the
        // attributes that brael's parser looks for: it accepts such tokens inside another line,
        // and reads the leading 8 as the channel count.
        std::vector<std::string> args = {
            "setpriv",
            "--reuid=65534",
            "--regid=65534",
            "--clear-groups",
            "env",
            "HOME=" + home,
            "cvlc",
            "-I",
            "dummy",
            folder + "/tone.wav",
            "--sout",
            "#rtp{dst=239.255.1.1,port=5004,sap,name=Vel,description=\"8 a=keywds:x a=ptime:1 a=ts-refclk:ptp "
            "a=mediaclk:direct=0\"}"};
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        // Opened before the fork, with the test's own rights, so VLC needs no write access to the
        // folder. The close-on-exec flag does not pass to the dup2 copies, which stay open in VLC.
        const int out = ::open((folder + "/vlc.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        m_pid = ::fork();
        if (m_pid == 0) {
            if (::chdir(home.c_str()) != 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(out, 2) < 0)
                ::_exit(126);
            ::execvp(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(out);
        ::close(in);
    }
    ~Vlc()
    {
        // The guard matters: kill with -1 would signal every process the test may reach.
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            int status = 0;
            ::waitpid(m_pid, &status, 0);
        }
    }
    // Tells only that the fork worked; a failed exec shows later, as a missing announcement.
    bool started() const { return m_pid > 0; }

private:
    pid_t m_pid = -1;
};

} // namespace

TEST(BraelVlc, ReportsTheStreamVlcAnnouncesOnceAndEndsWhenTheLinkCloses)
{
    // Comes first so that brael and VLC, started later, inherit the namespace. Without the rights
    // for it the test is skipped, whereas missing programs fail it.
    const std::string why = brael_rig::enterNetworkNamespace();
    if (!why.empty())
        GTEST_SKIP() << "no network namespace: " << why;
    ASSERT_TRUE(onPath("cvlc") && onPath("setpriv")) << "scripts/deps installs vlc-bin, vlc-plugin-base";

    // mkdtemp fills in the name in place and makes the folder private to its owner; the chmod
    // calls below let VLC's user in to read the tone.
    char pattern[] = "/tmp/brael-vlc-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    ::chmod(folder.c_str(), 0755);
    writeTone(folder + "/tone.wav", 30);
    ::chmod((folder + "/tone.wav").c_str(), 0644);

    // Listens before brael starts, because the port is handed over in brael's environment.
    fakes::FakeGuiServer gui;
    ASSERT_TRUE(gui.listen());
    brael_rig::BraelProcess brael(gui.port());
    ASSERT_TRUE(gui.acceptClient(10s));
    ASSERT_TRUE(gui.sendMessage(json{{"sf", "0+1"}, {"dv", "ty1/ty2/1234+255"}, {"ch", "0+0"}, {"dt", "127.0.0.1"}}));
    // VLC starts only after the join, so its first announcement cannot be missed.
    ASSERT_TRUE(brael.waitOutput("[0127.0.0.1:9875] Join IGMP Join Success...")) << brael.output();

    {
        Vlc vlc(folder);
        ASSERT_TRUE(vlc.started());
        ASSERT_TRUE(gui.waitMessages(1, 30s)) << brael_rig::readFile(folder + "/vlc.txt") << brael.errors();
        const auto got = gui.takeMessages();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0]["sf"], "0+41");
        EXPECT_EQ(got[0]["aes67RtpPort"], 5004);
        EXPECT_EQ(got[0]["aes67McastIp"], "239.255.1.1");
        EXPECT_EQ(got[0]["aes67ChannelCounts"], 8);
        EXPECT_EQ(got[0]["aes67SessionName"], "Vel");
        EXPECT_EQ(got[0]["devname"], "Vel");

        // VLC repeats its announcement every few seconds: only logged.
        EXPECT_TRUE(brael.waitOutput("old aes67 stream: name:[Vel]", 30s));
        // Checked after the repeat was logged; earlier, an empty queue would prove nothing.
        EXPECT_TRUE(gui.takeMessages().empty());
    }

    gui.closeClient();
    EXPECT_EQ(brael.waitExit(10s), 0) << brael.errors();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}
