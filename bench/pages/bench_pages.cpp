// One scripted PEQ band drag as the operator makes it: a press on band 1's handle, 600 moves with
// the button held, 5 ms apart, then the release. On the TQ61W page of a shown device every move
// goes through the page's send throttle; what passes goes through the hooker and rtSvr to a fake
// backend on loopback. Baseline: the same drag on a bare viewPeqHlpf configured like the page's
// input PEQ. Reported: GUI-thread CPU per edit and the PEQ messages the backend got per drag.
// Targets: at most 1.1 x the baseline per edit, at most 16 messages per drag.
//
// Time is a virtual clock: the moves come 5 ms apart on it, and the page's single-shot send timer
// expires on it 200 ms after its start (the bench stops it there; its own interval is pushed out
// of reach so the wall clock never expires it first). No sleeping.
#include "common/AppConfig.h"
#include "common/RtFid.h"
#include "common/RtHeader.h"
#include "common/rtmsg.h"
#include "orvikview/app/kit/MsgBox.h"
#include "orvikview/app/shell/BackendLauncher.h"
#include "orvikview/app/shell/MainWnd.h"
#include "orvikview/controls/q_curve_share_view.h"
#include "orvikview/pages/sSevraTQ61WView.h"
#include "orvikview/views/viewBtnlist.h"
#include "orvikview/views/viewPeqHlpf.h"
#include "tests/support/FakeBackend.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cmath>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kMoves = 600;
constexpr int kStepMs = 5;
constexpr int kEdits = kMoves + 1; // the moves and the release
const std::string kKey = "Speaker/TQ61W/10.0.0.4";
// The page's input PEQ view size, for the baseline.
QSize g_peqViewSize;

double threadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

void send(QWidget& w, QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent e(type, at, at, button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(&w, &e);
}

void settle()
{
    for (int i = 0; i < 4; ++i)
        QApplication::processEvents();
}

vwData::peq startBand()
{
    vwData::peq eq;
    eq.type = 1;
    eq.freq = 400.0f;
    eq.gain = 3.0f;
    eq.q = 1.2f;
    return eq;
}

// A sweep to the right with a slow rise and fall, in the curve view's coordinates.
std::vector<QPointF> dragPath(const q_curve_share_view& view)
{
    const QPointF at(view.xOfFreq(400), view.yOfDb(3));
    std::vector<QPointF> path;
    for (int i = 1; i <= kMoves; ++i)
        path.emplace_back(at.x() + 0.4 * i, at.y() - 40.0 * std::sin(i / 60.0));
    return path;
}

// Press, the moves on the virtual clock, release; returns the GUI thread's CPU seconds. The timer,
// when given, is the page's send timer, expired by the virtual clock.
double runDrag(q_curve_share_view& view, const std::vector<QPointF>& path, QTimer* timer)
{
    const QPointF at(view.xOfFreq(400), view.yOfDb(3));
    const double cpu0 = threadCpuSeconds();
    send(view, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    QApplication::processEvents();
    long now = 0;
    long startedAt = 0;
    for (const QPointF& to : path) {
        if (timer != nullptr && timer->isActive() && now - startedAt >= tqPageFrame::kSendPeriodMs)
            timer->stop();
        const bool wasActive = timer != nullptr && timer->isActive();
        send(view, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
        QApplication::processEvents();
        if (timer != nullptr && !wasActive && timer->isActive())
            startedAt = now;
        now += kStepMs;
    }
    send(view, QEvent::MouseButtonRelease, path.back(), Qt::LeftButton, Qt::NoButton);
    QApplication::processEvents();
    return threadCpuSeconds() - cpu0;
}

class NoLauncher : public BackendLauncher
{
public:
    Result launch(const QString&, const QString&) override
    {
        Result r;
        r.started = true;
        return r;
    }
};

bool waitFor(const std::function<bool()>& done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > 10000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

void BM_Tq61wPagePeqDrag(benchmark::State& state)
{
    MsgBox::Override noBoxes([](const MsgBox::Request&) { return int(QMessageBox::Ok); });
    QTemporaryDir dir;
    AppConfig config(dir.filePath("backends/cfg_orvik.ini").toStdString(), "");
    config.value("[lang]") = "1";
    NoLauncher launcher;
    MainWnd::Services s;
    s.config = &config;
    s.launcher = &launcher;
    s.serverPort = 0;
    s.workingDir = dir.path();
    MainWnd wnd(nullptr, std::move(s));
    wnd.resize(1400, 900);
    wnd.show();

    fakes::FakeBackend backend(wnd.server().serverPort());
    if (!backend.connect() || !backend.announce("Speaker", "TQ61W") ||
        !backend.reportPhyHeader(fakes::FakeBackend::makeHeader("Speaker", "TQ61W", "10.0.0.4", "Sub"))) {
        state.SkipWithError("fake backend could not connect");
        return;
    }
    // Band 1 as the unit reports it; the rest keep the server's defaults.
    rtmsg::PeqParam reported;
    reported.eqid = 0;
    reported.type = 1;
    reported.freq = 400.0f;
    reported.gain = 3.0f;
    reported.Q = 1.2f;
    RtHeader h(kKey, 0, true, 1);
    h.fid = fidByte(RtFid::Peq);
    backend.sendRaw(rtmsg::buildPeq(h, reported));
    if (!waitFor([&] { return wnd.server().isServed(kKey) && wnd.server().getPeq(h, 0).freq == 400.0f; })) {
        state.SkipWithError("the unit was not reported");
        return;
    }
    wnd.openDevicePage(kKey);
    sSevraTQ61WView* page = wnd.tq61wPage();
    page->blockButtons()->setSelected(sSevraTQ61WView::InPeq);
    settle();
    if (wnd.stackedWidget()->currentWidget() != page || page->currentPage() != page->inPeq()) {
        state.SkipWithError("the page does not show its input PEQ");
        return;
    }
    page->sendTimer()->setInterval(24 * 3600 * 1000);
    g_peqViewSize = page->inPeq()->size();
    q_curve_share_view& view = *page->inPeq()->curveView();
    const std::vector<QPointF> path = dragPath(view);

    double cpu = 0.0;
    std::size_t messages = 0;
    bool allThere = true;
    for (auto _ : state) {
        page->inPeq()->setPeq(0, 0, startBand());
        page->inPeq()->setIndex(0);
        page->sendTimer()->stop();
        settle();
        backend.clearReceived();
        const double used = runDrag(view, path, page->sendTimer());
        state.SetIterationTime(used);
        cpu += used;
        // A marker after the drag: once it is in, every message of the drag is.
        wnd.server().setLed(kKey, false);
        allThere = allThere && waitFor([&] { return !backend.receivedWithCode(RtFid::Led).empty(); });
        messages += backend.receivedWithCode(RtFid::Peq).size();
    }
    if (!allThere)
        state.SkipWithError("the backend did not get the drag's messages");
    const double drags = double(state.iterations());
    state.counters["gui_cpu_us_per_edit"] = benchmark::Counter(cpu / drags / kEdits * 1e6);
    state.counters["messages_per_drag"] = benchmark::Counter(double(messages) / drags);
}
BENCHMARK(BM_Tq61wPagePeqDrag)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_BarePeqViewDrag(benchmark::State& state)
{
    // Sized and configured like the page's input PEQ view.
    QSize size = g_peqViewSize;
    if (!size.isValid()) {
        sSevraTQ61WView sizing;
        sizing.resize(1400, 860);
        sizing.show();
        settle();
        size = sizing.inPeq()->size();
    }
    viewPeqHlpf v;
    v.setLpfVisible(false);
    v.setBandCount(sSevraTQ61WView::kInBands);
    v.setGainRange(-24.0, 18.0, 6.0);
    v.setPeqTypes({0, 1, 2, 3});
    v.setHlpfTypes({0, 1, 2, 4, 6, 8, 10, 12, 14, 17, 18});
    v.buildCurves(1);
    for (int b = 1; b < sSevraTQ61WView::kInBands; ++b)
        v.setPeq(0, uint8_t(b), vwData::peq{1, 20.0f, 0.0f, 0.7f});
    v.setHpf(0, vwData::hlpf_pair{18, 20.0f});
    std::size_t changes = 0;
    QObject::connect(&v, &viewPeqHlpf::onsigPeqChanged, [&](int, int, vwData::peq, bool) { ++changes; });
    v.resize(size);
    v.show();
    q_curve_share_view& view = *v.curveView();
    double cpu = 0.0;
    bool ready = true;
    for (auto _ : state) {
        v.setPeq(0, 0, startBand());
        v.setIndex(0);
        settle();
        const std::vector<QPointF> path = dragPath(view);
        changes = 0;
        const double used = runDrag(view, path, nullptr);
        state.SetIterationTime(used);
        cpu += used;
        ready = ready && changes >= std::size_t(kMoves);
    }
    if (!ready)
        state.SkipWithError("the drag did not report every move");
    state.counters["gui_cpu_us_per_edit"] = benchmark::Counter(cpu / double(state.iterations()) / kEdits * 1e6);
}
BENCHMARK(BM_BarePeqViewDrag)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setFont(QFont(QStringLiteral("Segoe UI"), 9, QFont::Bold));
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
