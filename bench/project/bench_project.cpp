// The project page shown offscreen on a temporary store.
//  - BM_AddNewDevice/N: one report of a new device with N devices registered, the call alone and
//    the call with the event processing after it (tree layout, paint). Target: N = 5,000 within
//    1.5 x N = 100 (lookup and placement constant per device, no walk of every item).
//  - BM_BlinkTick/N: one blink of the LEDs of an N-device tree and the repaint it causes.
//    Target: N = 1,000 within 3 x N = 10. BM_BlinkRelayout/N is the same tick done by laying out
//    every row again, for comparison.
#include "orvikview/app/kit/FamilyLookup.h"
#include "orvikview/app/shell/DeviceFamilies.h"
#include "orvikview/project/LedDelegate.h"
#include "orvikview/project/adb.h"
#include "orvikview/project/sViewProject.h"

#include <QApplication>
#include <QModelIndex>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

namespace {

int g_serial = 0;

kyv::devheader_ptr speaker(int n)
{
    kyv::devheader_ptr h = kyv::dev_headers::create();
    h->ty1 = "Speaker";
    // A few models, as a real installation has.
    static const char* const models[] = {"TQ61W", "TQ508RW"};
    h->ty2 = models[n % 2];
    h->addr = "10.0." + std::to_string(n / 250) + "." + std::to_string(n % 250) + "#" + std::to_string(n);
    h->name = "Speaker " + std::to_string(n);
    h->stat = static_cast<uint8_t>(n % 3);
    h->vir = false;
    return h;
}

// The store writes its notes to standard output, which holds the benchmark report: they go to
// standard error while a page is built.
struct NotesToStderr {
    std::streambuf* previous = std::cout.rdbuf(std::cerr.rdbuf());
    ~NotesToStderr() { std::cout.rdbuf(previous); }
};

std::unique_ptr<sViewProject> shownPage(int devices)
{
    std::unique_ptr<sViewProject> page;
    {
        const NotesToStderr notes;
        page = std::make_unique<sViewProject>();
    }
    page->blinkTimer()->stop(); // the benchmark drives the ticks
    page->resize(1600, 900);
    page->show();
    for (int i = 0; i < devices; ++i) {
        const kyv::devheader_ptr h = speaker(g_serial++);
        page->add_new_device(h);
        // A device the page does not show would time an early return, not the registration.
        if (!page->has_machptr(h->composeAddr())) {
            std::cerr << "the page did not take " << h->composeAddr() << "\n";
            std::exit(1);
        }
    }
    for (int i = 0; i < 4; ++i)
        QApplication::processEvents();
    return page;
}

void BM_AddNewDevice(benchmark::State& state)
{
    auto page = shownPage(static_cast<int>(state.range(0)));
    for (auto _ : state)
        page->add_new_device(speaker(g_serial++));
    state.counters["registered"] = static_cast<double>(state.range(0));
}
// 50 reports each, so the count stays near N; a single run of 50 is noisy, so the median of nine
// runs (each on a page of its own) is the figure.
BENCHMARK(BM_AddNewDevice)
    ->Arg(100)
    ->Arg(5000)
    ->Iterations(50)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

void BM_AddNewDeviceAndSettle(benchmark::State& state)
{
    auto page = shownPage(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        page->add_new_device(speaker(g_serial++));
        QApplication::processEvents();
    }
}
BENCHMARK(BM_AddNewDeviceAndSettle)
    ->Arg(100)
    ->Arg(5000)
    ->Iterations(50)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

void BM_BlinkTick(benchmark::State& state)
{
    auto page = shownPage(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        page->blinkTick();
        QApplication::processEvents();
    }
}
BENCHMARK(BM_BlinkTick)->Arg(10)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_BlinkRelayout(benchmark::State& state)
{
    auto page = shownPage(static_cast<int>(state.range(0)));
    LedDelegate* led = page->ledDelegate();
    for (auto _ : state) {
        led->setBlinkPhase(!led->blinkPhase());
        emit led->sizeHintChanged(QModelIndex());
        QApplication::processEvents();
    }
}
BENCHMARK(BM_BlinkRelayout)->Arg(10)->Arg(1000)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The window installs the family table before it builds its pages; the page alone needs it too.
    FamilyLookup::install(&DeviceFamilies::lookup());
    QTemporaryDir store;
    adb::setRoot(store.filePath("adb").toStdString());
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
