// One band-handle drag step through viewPeqHlpf, as the operator makes it on a themed page: a
// move event with the button held on the curve view, then the repaint of everything it dirtied
// (curve view, the band row's boxes), with receivers copying every reported response as the LN
// page does. 16 bands, high-pass and low-pass. Baseline: the repaint of a bare q_curve_share_view
// of the same size holding 18 curves of the same kinds. Target: the step within 1.5 x the baseline
// (the rows must not re-polish on every move).
#include "orvikview/app/shell/themeMan.h"
#include "orvikview/controls/base_curve.h"
#include "orvikview/controls/q_curve_share_view.h"
#include "orvikview/views/viewPeqHlpf.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMouseEvent>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <vector>

namespace {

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

vwData::peq band(uint8_t type, float freq, float gain, float q)
{
    vwData::peq eq;
    eq.type = type;
    eq.freq = freq;
    eq.gain = gain;
    eq.q = q;
    return eq;
}

void BM_PeqViewBandDragStep(benchmark::State& state)
{
    viewPeqHlpf v;
    v.resize(1100, 560);
    v.setBandCount(16);
    v.setGainRange(-24, 18, 6);
    v.setPeqTypes({0, 1, 2, 3, 4, 5});
    v.setHlpfTypes({0, 1, 2, 4, 6, 8, 10, 12, 14, 17, 18});
    v.buildCurves(2);
    const uint8_t kinds[] = {1, 2, 3, 4, 5};
    for (int i = 1; i < 16; ++i)
        v.setPeq(0, static_cast<uint8_t>(i),
                 band(kinds[i % 5], 40.0f * (i + 1) * (i + 1) / 4, i % 2 ? 4.0f : -3.0f, 1.2f));
    v.setPeq(0, 0, band(1, 400, 3, 1.2f));
    v.setHpf(0, vwData::hlpf_pair{10, 30.0f});
    v.setLpf(0, vwData::hlpf_pair{10, 18000.0f});
    std::map<int, std::vector<double>> peqCopies;
    std::vector<double> hpfCopy, lpfCopy;
    size_t reports = 0;
    QObject::connect(&v, &viewPeqHlpf::onsigPeqGainChanged, [&](int, int eqid, const std::vector<double>& g) {
        peqCopies[eqid] = g;
        ++reports;
    });
    QObject::connect(&v, &viewPeqHlpf::onsigHpfGainChanged, [&](int, const std::vector<double>& g) { hpfCopy = g; });
    QObject::connect(&v, &viewPeqHlpf::onsigLpfGainChanged, [&](int, const std::vector<double>& g) { lpfCopy = g; });
    size_t changes = 0;
    QObject::connect(&v, &viewPeqHlpf::onsigPeqChanged, [&](int, int, vwData::peq, bool) { ++changes; });
    v.setIndex(0);
    v.show();
    settle();
    q_curve_share_view& view = *v.curveView();
    const QPointF at(view.xOfFreq(400), view.yOfDb(3));
    send(view, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    settle();
    int step = 0;
    reports = 0;
    for (auto _ : state) {
        const QPointF to(at.x() + step % 40, at.y() + step % 30);
        ++step;
        send(view, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
        QApplication::processEvents();
    }
    send(view, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    if (changes < static_cast<size_t>(step) || reports < static_cast<size_t>(step) * 16 || hpfCopy.empty())
        state.SkipWithError("the drag did not report and repaint every step");
    state.counters["reports_per_step"] = step > 0 ? static_cast<double>(reports) / step : 0;
}
BENCHMARK(BM_PeqViewBandDragStep)->Unit(benchmark::kMillisecond);

void BM_BareCurveViewRepaint(benchmark::State& state)
{
    q_curve_share_view view;
    view.m_minDb = -24;
    view.m_maxDb = 18;
    view.m_dbStep = 6;
    // The size the PEQ view gives its curve view (half of 1100 px, less the frame).
    viewPeqHlpf sizing;
    sizing.resize(1100, 560);
    sizing.show();
    settle();
    view.resize(sizing.curveView()->size());
    sizing.hide();
    std::vector<std::shared_ptr<base_curve>> curves;
    for (bool high : {true, false}) {
        auto c = std::make_shared<hlpf_curve>();
        c->highPass = high;
        c->response = bessel2Response;
        c->freq = high ? 30.0 : 18000.0;
        c->name = high ? "H" : "L";
        curves.push_back(c);
    }
    const peqDesignFn kinds[] = {peakingCoeffs, highShelfCoeffs, lowShelfCoeffs, notchCoeffs, bandPassCoeffs};
    for (int i = 15; i >= 0; --i) {
        auto b = std::make_shared<peq_curve>();
        b->designer = i == 0 ? peakingCoeffs : kinds[i % 5];
        b->freq = i == 0 ? 400.0 : 40.0 * (i + 1) * (i + 1) / 4;
        b->gain = i == 0 ? 3.0 : (i % 2 ? 4.0 : -3.0);
        b->q = 1.2;
        b->name = QString::number(i + 1);
        curves.push_back(b);
    }
    for (const auto& c : curves)
        view.addCurve(c);
    size_t paints = 0;
    QObject::connect(&view, &q_curve_share_view::sig_curve_gains_changed, [&](base_curve*) { ++paints; });
    view.show();
    settle();
    paints = 0;
    int step = 0;
    for (auto _ : state) {
        ++step;
        view.update();
        QApplication::processEvents();
    }
    if (paints < static_cast<size_t>(step) * 18)
        state.SkipWithError("the view did not repaint every step");
}
BENCHMARK(BM_BareCurveViewRepaint)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QFont font(QStringLiteral("Segoe UI"), 9, QFont::Bold);
    QApplication::setFont(font);
    // The program's theme, from the colour dictionary shipped in the source tree.
    QTemporaryDir base;
    QDir(base.path()).mkpath(QStringLiteral("backends"));
    QFile::copy(QStringLiteral(VELMORA_BENCH_SOURCE_DIR "/orvikview/resource/themeDict.txt"),
                base.filePath(QStringLiteral("backends/themeDict.txt")));
    themeMan theme(nullptr, base.path());
    theme.load();
    app.setStyleSheet(theme.styleSheet());
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
