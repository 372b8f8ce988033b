// Whole-process CPU of the real brael program, linked to a fake GUI and listening on loopback in a
// network namespace of the benchmark's own: idle (no announcements), with 1,000 streams from 100
// senders re-announced every 2 s (one datagram every 2 ms), and under a foreign flood (how many
// new valid streams still get reported). CPU is user plus system time from
// /proc/<pid>/stat over a fixed window. BRAEL_BENCH_PROGRAM names another brael to measure (an
// older build, for a baseline).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/ProcessCpu.h"
#include "tests/braellib/BraelRig.h"
#include "tests/support/FakeGuiServer.h"

using namespace std::chrono_literals;

namespace {

constexpr auto kWindow = 20s;
constexpr int kStreams = 1000;
constexpr int kSenders = 100;
constexpr auto kPeriod = 2s;

std::string program()
{
    const char* other = std::getenv("BRAEL_BENCH_PROGRAM");
    return other && *other ? other : BRAEL_PROGRAM;
}

// brael linked to the fake GUI and listening on 127.0.0.1.
class Rig
{
public:
    Rig()
    {
        if (!m_gui.listen())
            return;
        m_brael = std::make_unique<brael_rig::BraelProcess>(m_gui.port(), std::vector<std::string>{}, program());
        if (!m_gui.acceptClient(10s) || !m_brael->waitOutput("rtport: "))
            return;
        m_gui.sendMessage(
            nlohmann::json{{"sf", "0+1"}, {"dv", "ty1/ty2/1234+255"}, {"ch", "0+0"}, {"dt", "127.0.0.1"}});
        m_ready = m_brael->waitOutput("[0127.0.0.1:9875] Join IGMP Join Success...");
    }
    ~Rig()
    {
        if (m_brael) {
            m_gui.closeClient();
            m_brael->waitExit(10s);
        }
    }

    bool ready() const { return m_ready; }
    pid_t pid() const { return m_brael->pid(); }

    // Reads the link until the time has passed; returns the reports that came meanwhile.
    std::size_t drainFor(std::chrono::steady_clock::duration span)
    {
        const auto end = std::chrono::steady_clock::now() + span;
        std::size_t n = 0;
        while (std::chrono::steady_clock::now() < end) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            m_gui.waitReceived([](const std::string&) { return false; }, std::max(left, 1ms));
            n += m_gui.takeMessages().size();
        }
        return n;
    }

private:
    fakes::FakeGuiServer m_gui;
    std::unique_ptr<brael_rig::BraelProcess> m_brael;
    bool m_ready = false;
};

// Announces every stream once per period, evenly spread, until stopped.
class Announcers
{
public:
    Announcers()
    {
        const std::string base =
            brael_rig::readFile(std::string(VELMORA_SOURCE_DIR) + "/tests/data/sap/ok_aes67_crlf.sap");
        for (int i = 0; i < kStreams; ++i)
            m_datagrams.push_back(brael_rig::numberedStream(base, i));
        for (int i = 0; i < kSenders; ++i)
            m_senders.push_back(std::make_unique<brael_rig::Announcer>());
        m_thread = std::thread([this] { run(); });
    }
    ~Announcers()
    {
        m_stop.store(true);
        m_thread.join();
    }
    std::size_t sent() const { return m_sent.load(); }

private:
    void run()
    {
        const auto step = std::chrono::duration_cast<std::chrono::steady_clock::duration>(kPeriod) / kStreams;
        auto next = std::chrono::steady_clock::now();
        for (std::size_t i = 0; !m_stop.load(); ++i) {
            const std::size_t stream = i % kStreams;
            // Sender s announces streams s, s + 100, s + 200, ...: ten streams a device.
            if (m_senders[stream % kSenders]->send(m_datagrams[stream]))
                ++m_sent;
            next += step;
            std::this_thread::sleep_until(next);
        }
    }

    std::vector<std::string> m_datagrams;
    std::vector<std::unique_ptr<brael_rig::Announcer>> m_senders;
    std::atomic<bool> m_stop{false};
    std::atomic<std::size_t> m_sent{0};
    std::thread m_thread;
};

void BM_IdleBrael(benchmark::State& state)
{
    for (auto _ : state) {
        Rig rig;
        if (!rig.ready()) {
            state.SkipWithError("brael did not link or listen");
            return;
        }
        rig.drainFor(1s); // past start-up
        const double before = bench::cpuSecondsOf(rig.pid());
        rig.drainFor(kWindow);
        const double cpu = bench::cpuSecondsOf(rig.pid()) - before;
        const double seconds = std::chrono::duration<double>(kWindow).count();
        state.SetIterationTime(seconds);
        state.counters["cpu_s"] = cpu;
        state.counters["cpu_pct_of_core"] = 100.0 * cpu / seconds;
    }
}

void BM_Streams1000Every2s(benchmark::State& state)
{
    for (auto _ : state) {
        Rig rig;
        if (!rig.ready()) {
            state.SkipWithError("brael did not link or listen");
            return;
        }
        Announcers announcers;
        // The first round reports every stream; the window measures the rounds after it.
        const std::size_t reports = rig.drainFor(kPeriod + 1s);
        const std::size_t sentBefore = announcers.sent();
        const double before = bench::cpuSecondsOf(rig.pid());
        const std::size_t later = rig.drainFor(kWindow);
        const double cpu = bench::cpuSecondsOf(rig.pid()) - before;
        const double seconds = std::chrono::duration<double>(kWindow).count();
        state.SetIterationTime(seconds);
        state.counters["cpu_s"] = cpu;
        state.counters["cpu_pct_of_core"] = 100.0 * cpu / seconds;
        state.counters["datagrams"] = static_cast<double>(announcers.sent() - sentBefore);
        state.counters["reports_first_round"] = static_cast<double>(reports);
        state.counters["reports_in_window"] = static_cast<double>(later);
    }
}

// A foreign flood of 3,000 datagrams/s (announcements that fail from 200 senders, and garbage)
// while 60 new valid streams are announced, three a second: how many of them reach the GUI.
void BM_ForeignFlood3000PerSecond(benchmark::State& state)
{
    for (auto _ : state) {
        Rig rig;
        if (!rig.ready()) {
            state.SkipWithError("brael did not link or listen");
            return;
        }
        const std::string dir = std::string(VELMORA_SOURCE_DIR) + "/tests/data/sap/";
        const std::string failing = brael_rig::readFile(dir + "failed_no_ts_refclk.sap");
        const std::string base = brael_rig::readFile(dir + "ok_aes67_crlf.sap");
        const std::string garbage(700, 'g');
        std::atomic<bool> stop{false};
        std::atomic<std::size_t> flooded{0};
        std::thread flood([&] {
            std::vector<std::unique_ptr<brael_rig::Announcer>> senders;
            for (int i = 0; i < 200; ++i)
                senders.push_back(std::make_unique<brael_rig::Announcer>());
            const auto step = std::chrono::duration_cast<std::chrono::steady_clock::duration>(1s) / 3000;
            auto next = std::chrono::steady_clock::now();
            for (std::size_t i = 0; !stop.load(); ++i) {
                senders[i % senders.size()]->send(i % 4 == 3 ? garbage : failing);
                ++flooded;
                next += step;
                std::this_thread::sleep_until(next);
            }
        });
        brael_rig::Announcer device;
        const double before = bench::cpuSecondsOf(rig.pid());
        std::size_t reports = 0;
        for (int i = 0; i < 60; ++i) {
            device.send(brael_rig::numberedStream(base, 5000 + i));
            reports += rig.drainFor(std::chrono::milliseconds(333));
        }
        reports += rig.drainFor(1s);
        const double cpu = bench::cpuSecondsOf(rig.pid()) - before;
        stop.store(true);
        flood.join();
        const double seconds = 60 * 0.333 + 1.0;
        state.SetIterationTime(seconds);
        state.counters["valid_reported_of_60"] = static_cast<double>(reports);
        state.counters["flood_datagrams"] = static_cast<double>(flooded.load());
        state.counters["cpu_pct_of_core"] = 100.0 * cpu / seconds;
    }
}

} // namespace

BENCHMARK(BM_IdleBrael)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_Streams1000Every2s)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_ForeignFlood3000PerSecond)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

int main(int argc, char** argv)
{
    // Before any thread: the announcements and the program stay in the benchmark's own namespace.
    const std::string why = brael_rig::enterNetworkNamespace();
    if (!why.empty()) {
        std::fprintf(stderr, "no network namespace: %s\n", why.c_str());
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
