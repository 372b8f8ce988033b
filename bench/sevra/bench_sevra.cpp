// Whole-process CPU of the sevra program: idle with both links up, a search that finds 20 TQ61W
// units, and level polling of 50 units for 10 s. The program runs as its own process against a fake GUI and fake units on
// loopback; its CPU is read from /proc/<pid>/stat (user and system time, as getrusage counts them).
#include "bench/support/BenchApp.h"
#include "bench/support/ProcessCpu.h"
#include "common/RtFid.h"
#include "common/RtHeader.h"
#include "common/rtmsg_build.h"
#include "tests/support/FakeGuiHub.h"
#include "tests/support/FakeTqUnit.h"
#include "tests/support/LoopbackClaim.h"
#include "tests/support/SevraProcess.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using fakes::FakeTqUnit;

// Seconds every thread of the process has run, to the nanosecond: the sum of the first fields of
// /proc/<pid>/task/*/schedstat (the tick-sampled times of /proc/<pid>/stat are coarse for a
// nearly idle process).
double runSecondsOf(pid_t pid)
{
    long long ns = 0;
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        std::ifstream in(task.path() / "schedstat");
        long long run = 0;
        if (in >> run)
            ns += run;
    }
    return static_cast<double>(ns) / 1e9;
}

// The program with `count` TQ61W units to find, searched by its TQ61W session.
class Rig
{
public:
    explicit Rig(int count)
    {
        for (int i = 0; i < count; ++i)
            m_units.push_back(std::make_unique<FakeTqUnit>(FakeTqUnit::Model::TQ61W));
        fakes::SevraProcess::Options o;
        o.program = bench::appDir(VELMORA_APP_DIR) + "/backends/sevralib/sevra";
        o.linkPort = m_gui.port();
        for (const auto& u : m_units)
            o.discovery.push_back(u->ip() + ":9996");
        o.bindIp = m_local.ip();
        m_sevra = std::make_unique<fakes::SevraProcess>(o);
        m_gui.waitUntil([&] { return m_gui.linkOf("TQ61W") >= 0; }, 10s);
        m_link = m_gui.linkOf("TQ61W");
    }

    ~Rig()
    {
        m_gui.closeLink(m_gui.linkOf("TQ508RW"));
        m_gui.closeLink(m_link);
        m_sevra->waitExit(10s);
    }

    pid_t pid() const { return m_sevra->pid(); }
    bool linked() const { return m_link >= 0; }

    // Sends the search and waits until every unit's report has arrived.
    bool search(std::chrono::seconds limit)
    {
        m_gui.send(m_link, rtmsg::buildUseIp(RtHeader(), "127.0.0.1"));
        m_gui.send(m_link, rtmsg::buildNetSearch(RtHeader(), "TQ61W"));
        return m_gui.waitUntil([&] { return onlineCount() == m_units.size(); }, limit);
    }

    std::size_t meterMessages() const { return m_gui.messages(m_link, fidByte(RtFid::Voltage)).size(); }
    void pumpFor(std::chrono::milliseconds d) { m_gui.pumpFor(d); }

private:
    std::size_t onlineCount() const
    {
        std::size_t n = 0;
        for (const auto& m : m_gui.messages(m_link, fidByte(RtFid::Online)))
            if (m.value("st", -1) == 2)
                ++n;
        return n;
    }

    fakes::LoopbackClaim m_local{{58888, 59999}};
    fakes::FakeGuiHub m_gui;
    std::vector<std::unique_ptr<FakeTqUnit>> m_units;
    std::unique_ptr<fakes::SevraProcess> m_sevra;
    int m_link = -1;
};

void BM_SearchTq61w(benchmark::State& state)
{
    const int units = static_cast<int>(state.range(0));
    for (auto _ : state) {
        Rig rig(units);
        if (!rig.linked()) {
            state.SkipWithError("sevra did not connect");
            return;
        }
        const bench::CpuTimes before = bench::cpuOf(rig.pid());
        const auto start = Clock::now();
        if (!rig.search(60s)) {
            state.SkipWithError("not every unit was reported");
            return;
        }
        const double wall = std::chrono::duration<double>(Clock::now() - start).count();
        const bench::CpuTimes after = bench::cpuOf(rig.pid());
        state.SetIterationTime(wall);
        state.counters["wall_s"] = wall;
        state.counters["user_s"] = after.user - before.user;
        state.counters["sys_s"] = after.system - before.system;
    }
}

void BM_LevelPolling(benchmark::State& state)
{
    const int units = static_cast<int>(state.range(0));
    const auto window = std::chrono::seconds(state.range(1));
    for (auto _ : state) {
        Rig rig(units);
        if (!rig.linked() || !rig.search(120s)) {
            state.SkipWithError("not every unit was reported");
            return;
        }
        rig.pumpFor(1s); // the first polls settle
        const std::size_t metersBefore = rig.meterMessages();
        const bench::CpuTimes before = bench::cpuOf(rig.pid());
        const auto start = Clock::now();
        rig.pumpFor(window);
        const double wall = std::chrono::duration<double>(Clock::now() - start).count();
        const bench::CpuTimes after = bench::cpuOf(rig.pid());
        const double unitSeconds = units * wall;
        state.SetIterationTime(wall);
        state.counters["user_s"] = after.user - before.user;
        state.counters["sys_s"] = after.system - before.system;
        state.counters["user_per_unit_s"] = (after.user - before.user) / unitSeconds;
        state.counters["sys_per_unit_s"] = (after.system - before.system) / unitSeconds;
        const double polls = static_cast<double>(rig.meterMessages() - metersBefore);
        state.counters["polls_per_unit_s"] = polls / unitSeconds;
        const double cpu = (after.user - before.user) + (after.system - before.system);
        state.counters["cpu_ms_per_poll"] = polls > 0 ? 1000.0 * cpu / polls : 0.0;
    }
}

// sevra with both links up and nothing to do: no unit at all, before any search or after one that
// found nothing (its two device ports open). CPU over a fixed window, in percent of one core.
void BM_Idle(benchmark::State& state)
{
    const bool searched = state.range(0) != 0;
    const auto window = std::chrono::seconds(state.range(1));
    for (auto _ : state) {
        fakes::LoopbackClaim local{{58888, 59999}};
        fakes::FakeGuiHub gui;
        fakes::SevraProcess::Options o;
        o.program = bench::appDir(VELMORA_APP_DIR) + "/backends/sevralib/sevra";
        o.linkPort = gui.port();
        o.bindIp = local.ip();
        fakes::SevraProcess sevra(o);
        if (!gui.waitUntil([&] { return gui.linkOf("TQ508RW") >= 0 && gui.linkOf("TQ61W") >= 0; }, 10s)) {
            state.SkipWithError("sevra did not connect");
            return;
        }
        if (searched) {
            for (const char* model : {"TQ508RW", "TQ61W"}) {
                gui.send(gui.linkOf(model), rtmsg::buildUseIp(RtHeader(), "127.0.0.1"));
                gui.send(gui.linkOf(model), rtmsg::buildNetSearch(RtHeader(), model));
            }
        }
        gui.pumpFor(2s); // start-up, the first second's hold-off and any search window are over
        const bench::CpuTimes before = bench::cpuOf(sevra.pid());
        const double ranBefore = runSecondsOf(sevra.pid());
        const auto start = Clock::now();
        gui.pumpFor(window);
        const double wall = std::chrono::duration<double>(Clock::now() - start).count();
        const bench::CpuTimes after = bench::cpuOf(sevra.pid());
        const double ran = runSecondsOf(sevra.pid()) - ranBefore;
        const double cpu = (after.user - before.user) + (after.system - before.system);
        state.SetIterationTime(wall);
        state.counters["cpu_pct_of_core"] = 100.0 * cpu / wall;
        state.counters["run_pct_of_core"] = 100.0 * ran / wall;
        state.counters["user_s"] = after.user - before.user;
        state.counters["sys_s"] = after.system - before.system;
        gui.closeLink(gui.linkOf("TQ508RW"));
        gui.closeLink(gui.linkOf("TQ61W"));
        sevra.waitExit(10s);
    }
}

BENCHMARK(BM_Idle)
    ->ArgNames({"searched", "window_s"})
    ->Args({0, 30})
    ->Args({1, 30})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_SearchTq61w)->Arg(20)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_LevelPolling)
    ->Args({10, 10})
    ->Args({50, 10})
    ->Args({100, 10})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
