// Whole-process CPU of the tovik program: level polling of 5, 20 and 50 fake LN devices for 10 s
// at 300 ms, less the idle program's CPU over the same time, and the 2 s window of a device that
// went silent; the mean poll period of 10 devices against the configured 300 ms, and the idle
// program's CPU. The program runs as its own process against a fake GUI and fake devices on
// loopback; its CPU is read from /proc/<pid>/stat (user and system time), the poll period from
// the level requests the fake devices recorded.
#include "bench/support/BenchApp.h"
#include "bench/support/ProcessCpu.h"
#include "common/RtHeader.h"
#include "common/rtmsg_build.h"
#include "common/rtmsg_link.h"
#include "tests/support/FakeGuiServer.h"
#include "tests/support/FakeLnDevice.h"
#include "tests/support/LoopbackClaim.h"
#include "tests/support/PollUntil.h"
#include "tests/support/SevraProcess.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

int fidOf(const nlohmann::json& m)
{
    auto h = rtmsg::parseHeader(m);
    return h ? h->fid : -1;
}

// tovik with `count` LN57 devices on UDP, each on a loopback address of its own.
class Rig
{
public:
    explicit Rig(int count)
    {
        std::vector<std::string> targets;
        for (int i = 0; i < count; ++i) {
            fakes::LnFakeUnit u;
            u.id = static_cast<uint32_t>(1000 + i);
            u.type = 0x48;
            u.name = "Bench " + std::to_string(i);
            m_devices.push_back(std::make_unique<fakes::FakeLnDevice>(u));
            m_ids.push_back(u.id);
        }
        m_gui.listen();
        fakes::SevraProcess::Options o;
        o.program = bench::appDir(VELMORA_APP_DIR) + "/backends/toviklib/tovik";
        o.linkPort = m_gui.port();
        std::string list;
        for (const auto& d : m_devices)
            list += (list.empty() ? "" : ",") + d->target();
        o.env = {"VELMORA_LN_DISCOVERY=" + list, "VELMORA_LN_BIND_IP=" + m_local.ip(), "VELMORA_LN_SERIAL_PORTS="};
        o.files = {{"backends/cfg_orvik.ini", "[backend_zelmar_ln_vol_ms]\n300\n"}};
        m_tovik = std::make_unique<fakes::SevraProcess>(o);
        m_linked = m_gui.acceptClient(10s) && waitCount(-1, 5, 10s);
        if (m_linked && count > 0)
            m_gui.send(rtmsg::buildUseIp(RtHeader(), m_local.ip()));
    }

    ~Rig()
    {
        m_gui.closeClient();
        m_tovik->waitExit(10s);
    }

    bool linked() const { return m_linked; }
    // Chooses the card: the network search runs from now on.
    void useIp() { m_gui.send(rtmsg::buildUseIp(RtHeader(), m_local.ip())); }
    pid_t pid() const { return m_tovik->pid(); }
    fakes::FakeLnDevice& device(std::size_t i) { return *m_devices[i]; }
    uint32_t id(std::size_t i) const { return m_ids[i]; }

    // Collects until `count` messages of the code (-1: any) have come.
    bool waitCount(int fid, std::size_t count, std::chrono::milliseconds limit)
    {
        return fakes::pollUntil(
            [&] {
                collect();
                return this->count(fid) >= count;
            },
            limit,
            [&](std::chrono::milliseconds left) {
                m_gui.waitReceived([](const std::string&) { return false; }, std::min(left, 20ms));
                return true;
            });
    }
    void collect()
    {
        for (auto& m : m_gui.takeMessages())
            m_all.push_back(std::move(m));
    }
    std::size_t count(int fid) const
    {
        std::size_t n = 0;
        for (const auto& m : m_all)
            n += fid == -1 || fidOf(m) == fid ? 1 : 0;
        return n;
    }

private:
    fakes::LoopbackClaim m_local{{10001}};
    fakes::FakeGuiServer m_gui;
    std::vector<std::unique_ptr<fakes::FakeLnDevice>> m_devices;
    std::vector<uint32_t> m_ids;
    std::unique_ptr<fakes::SevraProcess> m_tovik;
    std::vector<nlohmann::json> m_all;
    bool m_linked = false;
};

// CPU seconds of `rig`'s program over `window`, while its link is kept drained.
double cpuOver(Rig& rig, std::chrono::milliseconds window)
{
    const double before = bench::cpuSecondsOf(rig.pid());
    const auto end = std::chrono::steady_clock::now() + window;
    // Code -2 never comes: this only drains the link until the window has passed.
    while (std::chrono::steady_clock::now() < end)
        rig.waitCount(-2, 1,
                      std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()));
    return bench::cpuSecondsOf(rig.pid()) - before;
}

double g_idleCpuPerSecond = -1.0;

double idleCpuPerSecond()
{
    if (g_idleCpuPerSecond < 0) {
        Rig idle(0);
        g_idleCpuPerSecond = idle.linked() ? cpuOver(idle, 10s) / 10.0 : 0.0;
    }
    return g_idleCpuPerSecond;
}

void BM_LevelPolling(benchmark::State& state)
{
    const int devices = static_cast<int>(state.range(0));
    const double idle = idleCpuPerSecond();
    for (auto _ : state) {
        Rig rig(devices);
        if (!rig.linked() || !rig.waitCount(57, static_cast<std::size_t>(devices), 60s)) {
            state.SkipWithError("not every device was loaded");
            return;
        }
        const std::size_t metersBefore = rig.count(7);
        const double cpu = cpuOver(rig, 10s);
        const double net = cpu - idle * 10.0;
        state.SetIterationTime(10.0);
        state.counters["cpu_s"] = cpu;
        state.counters["idle_cpu_s"] = idle * 10.0;
        state.counters["ms_cpu_per_device_s"] = 1000.0 * net / (devices * 10.0);
        state.counters["polls_per_device_s"] = static_cast<double>(rig.count(7) - metersBefore) / (devices * 10.0);
        state.counters["lost"] = static_cast<double>(rig.count(59));
    }
}

// One device goes silent: the CPU of the 2 s until it is reported lost, less idle CPU.
void BM_SilentWindow(benchmark::State& state)
{
    const double idle = idleCpuPerSecond();
    for (auto _ : state) {
        Rig rig(1);
        if (!rig.linked() || !rig.waitCount(57, 1, 30s) || !rig.waitCount(7, rig.count(7) + 2, 10s)) {
            state.SkipWithError("the device was not loaded");
            return;
        }
        const double before = bench::cpuSecondsOf(rig.pid());
        const auto start = std::chrono::steady_clock::now();
        rig.device(0).setMode(rig.id(0), fakes::LnFakeUnit::Mode::Silent);
        if (!rig.waitCount(59, 1, 10s)) {
            state.SkipWithError("the device was not reported lost");
            return;
        }
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double cpu = bench::cpuSecondsOf(rig.pid()) - before;
        state.SetIterationTime(wall);
        state.counters["window_s"] = wall;
        state.counters["cpu_ms"] = 1000.0 * cpu;
        state.counters["net_cpu_ms"] = 1000.0 * (cpu - idle * wall);
    }
}

// 10 devices polled at 300 ms: the mean interval between the level requests each device received
// over 10 s, against the configured period.
void BM_PollPeriod(benchmark::State& state)
{
    constexpr int kDevices = 10;
    constexpr double kPeriodMs = 300.0;
    for (auto _ : state) {
        Rig rig(kDevices);
        if (!rig.linked() || !rig.waitCount(57, kDevices, 60s)) {
            state.SkipWithError("not every device was loaded");
            return;
        }
        // Polls settle once every load is over; then the window starts clean.
        cpuOver(rig, 1s);
        for (int i = 0; i < kDevices; ++i)
            rig.device(static_cast<std::size_t>(i)).clearRequests();
        const double cpu = cpuOver(rig, 10s);
        double sumMs = 0.0;
        double worstMs = 0.0;
        int measured = 0;
        for (int i = 0; i < kDevices; ++i) {
            std::vector<std::chrono::steady_clock::time_point> at;
            for (const auto& r : rig.device(static_cast<std::size_t>(i)).requests())
                if (r.cmd == 17)
                    at.push_back(r.at);
            if (at.size() < 2)
                continue;
            const double ms = std::chrono::duration<double, std::milli>(at.back() - at.front()).count() /
                              static_cast<double>(at.size() - 1);
            sumMs += ms;
            worstMs = std::max(worstMs, ms);
            ++measured;
        }
        if (measured == 0) {
            state.SkipWithError("no device was polled twice");
            return;
        }
        const double meanMs = sumMs / measured;
        state.SetIterationTime(10.0);
        state.counters["period_ms"] = meanMs;
        state.counters["worst_period_ms"] = worstMs;
        state.counters["deviation_pct"] = 100.0 * (meanMs - kPeriodMs) / kPeriodMs;
        state.counters["cpu_pct"] = 100.0 * cpu / 10.0;
        state.counters["lost"] = static_cast<double>(rig.count(59));
    }
}

// The program linked to the GUI with nothing to find: no card chosen, then a card with no device
// on it (a network search every 1.5 s). Percent of one core over 10 s each.
void BM_IdleCpu(benchmark::State& state)
{
    for (auto _ : state) {
        Rig rig(0);
        if (!rig.linked()) {
            state.SkipWithError("tovik did not link");
            return;
        }
        const double noCard = cpuOver(rig, 10s);
        rig.useIp();
        const double searching = cpuOver(rig, 10s);
        state.SetIterationTime(20.0);
        state.counters["idle_cpu_pct"] = 100.0 * noCard / 10.0;
        state.counters["searching_cpu_pct"] = 100.0 * searching / 10.0;
    }
}

} // namespace

BENCHMARK(BM_PollPeriod)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_IdleCpu)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_LevelPolling)->Arg(5)->Arg(20)->Arg(50)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_SilentWindow)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
