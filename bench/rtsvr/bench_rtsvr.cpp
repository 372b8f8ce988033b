// One fake backend streams 100,000 meter messages (RtFid::Voltage) through a loopback socket
// into rtSvr, which cuts and dispatches them on the GUI thread and hands the newest level of
// each channel out once per frame; a file-import report behind them marks the end. Reported:
// messages per second (wall clock) and the GUI thread's CPU time per message. The load to beat:
// 1,000 devices polled every 0.3 s, about 3,333 messages per second.
#include "common/rtmsg.h"
#include "orvikview/app/kit/MsgBox.h"
#include "orvikview/app/link/rtSvr.h"
#include "tests/support/FakeBackend.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <ctime>
#include <string>
#include <thread>

namespace {

constexpr int kMessages = 100000;
constexpr int kDevices = 1000;
constexpr int kEntries = 3; // a TQ61W: one input, two outputs

double threadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

std::string meterStream()
{
    std::string all;
    for (int i = 0; i < kMessages; ++i) {
        const std::string addr =
            "Speaker/TQ61W/10.0." + std::to_string(i % kDevices / 250) + "." + std::to_string(i % kDevices % 250 + 1);
        std::vector<rtmsg::MeterEntry> entries;
        for (int e = 0; e < kEntries; ++e)
            entries.push_back(rtmsg::MeterEntry{e == 2, uint8_t((i + e) & 0xff), e == 0 ? 0 : e - 1, e == 0 ? 0 : 1});
        all += rtmsg::buildVoltage(RtHeader(addr), entries);
    }
    return all;
}

void BM_VoltageThroughSocket(benchmark::State& state)
{
    static int argc = 1;
    static char name[] = "bench_rtsvr";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
    MsgBox::Override noBoxes([](const MsgBox::Request&) { return int(QMessageBox::Ok); });

    QTemporaryDir logs;
    rtSvr svr(0, logs.path().toStdString());
    long long meters = 0;
    bool ended = false;
    QObject::connect(&svr, &rtSvr::onsigVoltage, [&](std::string, bool, int, bool, uint8_t) { ++meters; });
    QObject::connect(&svr, &rtSvr::onsigFileImportSucc, [&](std::string) { ended = true; });
    svr.start();

    fakes::FakeBackend backend(svr.serverPort());
    if (!backend.connect() || !backend.announce("Speaker", "TQ61W")) {
        state.SkipWithError("fake backend could not connect");
        return;
    }
    const std::string stream = meterStream() + rtmsg::buildFileImportSucc(RtHeader("Speaker/TQ61W/10.0.0.1"));
    QTimer tick;
    tick.start(5);

    double wall = 0.0;
    double cpu = 0.0;
    for (auto _ : state) {
        meters = 0;
        ended = false;
        QElapsedTimer clock;
        clock.start();
        const double cpu0 = threadCpuSeconds();
        std::thread sender([&] { backend.sendInChunks(stream, 1 << 16, nullptr); });
        // The end marker, then the frame that hands out the last levels.
        while ((!ended || meters == 0) && clock.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        sender.join();
        const double seconds = double(clock.nsecsElapsed()) * 1e-9;
        const double used = threadCpuSeconds() - cpu0;
        state.SetIterationTime(seconds);
        wall += seconds;
        cpu += used;
        if (!ended || meters == 0)
            state.SkipWithError("the stream was not handled to its end");
    }
    const double n = double(kMessages) * double(state.iterations());
    state.counters["msgs_per_s"] = benchmark::Counter(n / wall);
    state.counters["gui_cpu_us_per_msg"] = benchmark::Counter(cpu / n * 1e6);
    state.counters["load_3333_per_s_cpu_pct"] = benchmark::Counter(cpu / n * 3333.0 * 100.0);
    state.SetItemsProcessed(static_cast<int64_t>(n));
}

BENCHMARK(BM_VoltageThroughSocket)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN();
