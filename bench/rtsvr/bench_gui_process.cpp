// The real GUI program (offscreen) as its own process, CPU read from /proc/<pid>/stat (user and
// system time):
// - BM_GuiMeters/<rate>: a fake backend reports 1,000 TQ61W units, then writes their meter
//   messages one write each, as sevra writes them, at <rate> messages per second for the window
//   (rate 0: the same GUI with nothing sent, what the units cost without meters). The load to
//   hold: 1,000 units polled every 0.3 s, 3,333 messages per second.
// - BM_SuiteIdle: the GUI with its three real backends and no unit anywhere, each program's CPU
//   over the window.
// The programs come from VELMORA_BENCH_APP_DIR when set (another build's working folder, for a
// side-by-side run), else from this build's. VELMORA_BENCH_SECONDS sets the window (default 30).
#include "bench/support/BenchApp.h"
#include "bench/support/ProcessCpu.h"
#include "common/RtHeader.h"
#include "common/rtmsg_build.h"
#include "platform/StaleProcesses.h"
#include "tests/support/FakeBackend.h"
#include "tests/support/LoopbackClaim.h"
#include "tests/support/PollUntil.h"
#include "tests/support/SevraProcess.h"
#include "tests/support/TempFolder.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

constexpr int kUnits = 1000;

std::string appDir()
{
    return bench::appDir(VELMORA_APP_DIR);
}

double windowSeconds()
{
    const char* s = std::getenv("VELMORA_BENCH_SECONDS");
    const double v = s != nullptr ? std::atof(s) : 0.0;
    return v > 0.0 ? v : 30.0;
}

uint16_t freeLoopbackPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    uint16_t port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    ::close(fd);
    return port;
}

// The GUI's log: every dated Dornak.Log under the folder's logs/.
std::string guiLog(const std::string& folder)
{
    std::string all;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder + "/logs", ec))
        if (e.path().filename().string().find("Dornak.Log") != std::string::npos)
            all += fakes::readFile(e.path());
    return all;
}

std::size_t countOf(const std::string& text, const std::string& what)
{
    std::size_t n = 0;
    for (auto p = text.find(what); p != std::string::npos; p = text.find(what, p + 1))
        ++n;
    return n;
}

// Processes started from the folder's backends/ (the GUI starts them detached).
std::map<std::string, pid_t> backendsOf(const std::string& folder)
{
    std::map<std::string, pid_t> found;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string name = e.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const std::string cmd = fakes::readFile(e.path() / "cmdline");
        const std::string prefix = folder + "/backends/";
        if (cmd.rfind(prefix, 0) != 0)
            continue;
        const std::string program = std::filesystem::path(cmd.c_str()).filename().string();
        found[program] = static_cast<pid_t>(std::stol(name));
    }
    return found;
}

// The GUI program in a folder of its own, offscreen, on a link port of its own.
std::unique_ptr<fakes::SevraProcess> startGui(uint16_t port, const std::string& settings,
                                              const std::vector<std::string>& env,
                                              const std::vector<std::pair<std::string, std::string>>& links)
{
    fakes::SevraProcess::Options o;
    o.program = appDir() + "/orvikviews";
    o.linkPort = port;
    o.env = env;
    o.env.push_back("QT_QPA_PLATFORM=offscreen");
    o.files = {{"backends/cfg_orvik.ini", settings}};
    o.links = links;
    return std::make_unique<fakes::SevraProcess>(o);
}

bool connectWhenListening(fakes::FakeBackend& backend)
{
    return fakes::pollUntil([&] { return backend.connect(); }, 20s);
}

// Meter messages of every unit, as sevra builds them for a TQ61W (one input, two outputs).
std::vector<std::string> meterMessages()
{
    std::vector<std::string> texts;
    for (int u = 0; u < kUnits; ++u) {
        const std::string addr = "Speaker/TQ61W/10.1." + std::to_string(u / 250) + "." + std::to_string(u % 250 + 1);
        const uint8_t level = static_cast<uint8_t>((u * 7) & 0xff);
        texts.push_back(
            rtmsg::buildVoltage(RtHeader(addr), {{false, level, 0, 0}, {true, level, 0, 1}, {false, level, 1, 1}}));
    }
    return texts;
}

void BM_GuiMeters(benchmark::State& state)
{
    const int rate = static_cast<int>(state.range(0));
    const double seconds = windowSeconds();
    for (auto _ : state) {
        const uint16_t port = freeLoopbackPort();
        auto gui = startGui(port, "[detach_exe]\n1\n", {}, {});
        fakes::FakeBackend backend(port);
        if (!gui->started() || !connectWhenListening(backend)) {
            state.SkipWithError("the GUI did not listen");
            return;
        }
        backend.announce("Speaker", "TQ61W");
        backend.announceNetKeys({"TQ61W"});
        for (int u = 0; u < kUnits; ++u) {
            const std::string ip = "10.1." + std::to_string(u / 250) + "." + std::to_string(u % 250 + 1);
            backend.reportPhyHeader(fakes::FakeBackend::makeHeader("Speaker", "TQ61W", ip, "U" + std::to_string(u), 1, 2));
        }
        if (!fakes::pollUntil([&] { return countOf(guiLog(gui->folder()), "New phyDev=") >= kUnits; }, 120s)) {
            state.SkipWithError("the GUI did not take every unit");
            return;
        }
        std::this_thread::sleep_for(2s); // the project page settles

        const std::vector<std::string> texts = meterMessages();
        const long long total = static_cast<long long>(rate * seconds);
        // With nothing to send the window is waited out all the same.
        const long long steps = rate > 0 ? total : 1;
        const long long period = rate > 0 ? 1000000000LL / rate : static_cast<long long>(seconds * 1e9);
        const double cpu0 = bench::cpuSecondsOf(gui->pid());
        timespec start{};
        clock_gettime(CLOCK_MONOTONIC, &start);
        long long sent = 0;
        for (long long i = 0; i < steps; ++i) {
            // Each message at its own due time: a steady rate, one write per message.
            const long long due = static_cast<long long>(start.tv_nsec) + (rate > 0 ? i * period : period);
            timespec at{start.tv_sec + static_cast<time_t>(due / 1000000000LL), static_cast<long>(due % 1000000000LL)};
            clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr);
            if (rate > 0)
                sent += backend.sendRaw(texts[static_cast<std::size_t>(i % kUnits)]) ? 1 : 0;
        }
        timespec end{};
        clock_gettime(CLOCK_MONOTONIC, &end);
        const double wall = double(end.tv_sec - start.tv_sec) + double(end.tv_nsec - start.tv_nsec) * 1e-9;
        const double cpu = bench::cpuSecondsOf(gui->pid()) - cpu0;
        state.SetIterationTime(wall);
        state.counters["gui_cpu_pct"] = 100.0 * cpu / wall;
        state.counters["msgs_per_s"] = double(sent) / wall;
        state.counters["gui_cpu_us_per_msg"] = sent > 0 ? 1e6 * cpu / double(sent) : 0.0;
        backend.close();
    }
}

void BM_SuiteIdle(benchmark::State& state)
{
    const double seconds = windowSeconds();
    for (auto _ : state) {
        // Each backend binds its device ports on a loopback address of its own and finds no unit.
        fakes::LoopbackClaim tqLocal({58888, 59999});
        fakes::LoopbackClaim lnLocal({10001});
        const uint16_t port = freeLoopbackPort();
        const std::string app = appDir();
        auto gui = startGui(port, "[detach_exe]\n0\n[aes67_enable]\n1\n[backend_sevra_tq]\n1\n[backend_zelmar_ln]\n1\n",
                            {"VELMORA_TQ_BIND_IP=" + tqLocal.ip(), "VELMORA_LN_BIND_IP=" + lnLocal.ip(),
                             "VELMORA_LN_DISCOVERY=", "VELMORA_LN_SERIAL_PORTS="},
                            {{"backends/sevralib/sevra", app + "/backends/sevralib/sevra"},
                             {"backends/toviklib/tovik", app + "/backends/toviklib/tovik"},
                             {"backends/braellib/brael", app + "/backends/braellib/brael"}});
        // sevra's two links, tovik's and brael's.
        std::map<std::string, pid_t> backends;
        const bool linked = gui->started() && fakes::pollUntil(
                                                  [&] {
                                                      backends = backendsOf(gui->folder());
                                                      return backends.size() == 3 &&
                                                             countOf(guiLog(gui->folder()), "new client=") >= 4;
                                                  },
                                                  60s);
        if (!linked) {
            state.SkipWithError("the GUI and its three backends did not link");
            return;
        }
        std::this_thread::sleep_for(3s); // start-up work done

        std::map<std::string, pid_t> programs = backends;
        programs["orvikviews"] = gui->pid();
        std::map<std::string, double> before;
        for (const auto& [name, pid] : programs)
            before[name] = bench::cpuSecondsOf(pid);
        const auto start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        double sum = 0.0;
        for (const auto& [name, pid] : programs) {
            const double pct = 100.0 * (bench::cpuSecondsOf(pid) - before[name]) / wall;
            state.counters[name + "_cpu_pct"] = pct;
            sum += pct;
        }
        state.counters["suite_cpu_pct"] = sum;
        state.SetIterationTime(wall);

        // The GUI goes; each backend ends when its links close.
        gui->kill();
        for (const auto& [name, pid] : backends) {
            if (!fakes::pollUntil([pid = pid] { return platform::processGone(pid); }, 20s))
                ::kill(pid, SIGKILL);
        }
    }
}

BENCHMARK(BM_GuiMeters)->Arg(0)->Arg(333)->Arg(3333)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_SuiteIdle)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
