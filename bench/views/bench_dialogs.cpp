// dlgGlobal: one paint of the overlay view with 32 outputs, each with 9 band arrays, a high-pass
// and a low-pass on the full grid, with "Overlay EQ" on and off (target < 16 ms each), the whole
// dialog, and a paint after one output's level changed (all 32 curves stroked anew).
// dlgDevRouteTbl, 32 streams of 8 channels and 64 receivers, all expanded: one full paint
// (target < 16 ms), the layout and paint after an expansion, a click on a crossing with its
// repaint, and a mouse move that changes no hover.
#include "orvikview/controls/ColorPalette.h"
#include "orvikview/controls/q_curve_share_view.h"
#include "orvikview/views/dlgDevRouteTbl.h"
#include "orvikview/views/dlgGlobal.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QRadioButton>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Overlay {
    dlgGlobal dlg;
    QImage image;

    explicit Overlay(bool withPeq)
    {
        dlg.resize(900, 460);
        dlg.setOutputCount(32);
        const std::vector<double>& f = dlg.view()->m_freqs;
        for (int out = 0; out < 32; ++out) {
            for (int band = 0; band < 9; ++band) {
                std::vector<double> g(f.size());
                for (size_t i = 0; i < f.size(); ++i)
                    g[i] = 3.0 * std::sin(std::log2(f[i]) + band + out);
                dlg.setPeq(out, band, std::move(g));
            }
            // The same kind of wave without the bands, so both modes stroke alike and the ratio
            // shows the cost of adding the bands in.
            std::vector<double> hp(f.size());
            for (size_t i = 0; i < f.size(); ++i)
                hp[i] = 3.0 * std::sin(std::log2(f[i]) + out);
            dlg.setHpf(out, std::move(hp));
            dlg.setLpf(out, std::vector<double>(f.size(), -1.0));
        }
        if (withPeq)
            dlg.overlayButton()->click();
        dlg.show();
        QApplication::processEvents();
        image = QImage(dlg.view()->size(), QImage::Format_ARGB32_Premultiplied);
    }
};

void BM_OverlayPaint(benchmark::State& state)
{
    Overlay o(state.range(0) != 0);
    for (auto _ : state) {
        o.dlg.view()->render(&o.image);
        benchmark::DoNotOptimize(o.image.constBits());
    }
    state.SetLabel(state.range(0) != 0 ? "overlay on" : "overlay off");
}
BENCHMARK(BM_OverlayPaint)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The whole dialog (list, box and view) painted in one go.
void BM_OverlayDialogPaint(benchmark::State& state)
{
    Overlay o(true);
    QImage image(o.dlg.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        o.dlg.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_OverlayDialogPaint)->Unit(benchmark::kMillisecond);

// One output's level changes before each paint: every curve is stroked again.
void BM_OverlayPaintAfterALevelChange(benchmark::State& state)
{
    Overlay o(true);
    int step = 0;
    for (auto _ : state) {
        o.dlg.setOutputDb(step % 32, (step % 7) - 3.0);
        ++step;
        o.dlg.view()->render(&o.image);
        benchmark::DoNotOptimize(o.image.constBits());
    }
}
BENCHMARK(BM_OverlayPaintAfterALevelChange)->Unit(benchmark::kMillisecond);

struct RouteTable {
    dlgDevRouteTbl tbl;
    QImage image;

    RouteTable()
    {
        for (int s = 0; s < 32; ++s)
            tbl.addSender("10.0.0." + std::to_string(s) + ":5004<-F:239.69.0." + std::to_string(s),
                          "Stream " + std::to_string(s), 8);
        for (int r = 0; r < 64; ++r)
            tbl.addReceiver("Speaker/TQ61W/192.168.1." + std::to_string(r), "Speaker " + std::to_string(r), 1);
        tbl.show(); // shown, so a repaint a move asked for would really run
        QApplication::processEvents();
        image = QImage(tbl.size(), QImage::Format_ARGB32_Premultiplied);
        paint();
        QMouseEvent press(QEvent::MouseButtonPress, tbl.cornerRect().center(), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(&tbl, &press);
        paint();
    }
    void paint() { tbl.render(&image); }
};

void BM_RouteTableFullPaint(benchmark::State& state)
{
    RouteTable t;
    for (auto _ : state) {
        t.paint();
        benchmark::DoNotOptimize(t.image.constBits());
    }
    if (t.tbl.cells().size() != 32u * 8u * 64u)
        state.SkipWithError("not every crossing was painted");
}
BENCHMARK(BM_RouteTableFullPaint)->Unit(benchmark::kMillisecond);

// The picture made anew: the corner collapses and expands every device again, which lays the
// table out and paints all of it (what the first paint and every expansion cost).
void BM_RouteTableRelayoutAndPaint(benchmark::State& state)
{
    RouteTable t;
    const QPointF corner = t.tbl.cornerRect().center();
    for (auto _ : state) {
        for (int i = 0; i < 2; ++i) {
            QMouseEvent press(QEvent::MouseButtonPress, corner, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(&t.tbl, &press);
        }
        t.paint();
        benchmark::DoNotOptimize(t.image.constBits());
    }
    if (t.tbl.cells().size() != 32u * 8u * 64u)
        state.SkipWithError("not every crossing was painted");
}
BENCHMARK(BM_RouteTableRelayoutAndPaint)->Unit(benchmark::kMillisecond);

// A click that links a crossing (and the next one unlinks it), with the repaint it causes.
void BM_RouteTableClickCrossing(benchmark::State& state)
{
    RouteTable t;
    const QPointF at = t.tbl.cells().rbegin()->first.center();
    for (auto _ : state) {
        QMouseEvent press(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&t.tbl, &press);
        QCoreApplication::processEvents(); // the repaint the click asked for runs here
    }
}
BENCHMARK(BM_RouteTableClickCrossing)->Unit(benchmark::kMicrosecond);

void BM_RouteTableMoveWithoutHoverChange(benchmark::State& state)
{
    RouteTable t;
    int step = 0;
    for (auto _ : state) {
        const QPointF at(400.0 + step % 300, 300.0 + step % 200);
        ++step;
        QMouseEvent move(QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&t.tbl, &move);
        QCoreApplication::processEvents(); // any repaint the move asked for would run here
    }
    if (t.tbl.cornerHovered())
        state.SkipWithError("the pointer reached the corner");
}
BENCHMARK(BM_RouteTableMoveWithoutHoverChange)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    fillColorPalette(32);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
