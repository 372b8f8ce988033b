// One drag step of q_curve_share_view at 800 x 400 holding 10 bands, a high-pass and a low-pass:
// a move event with the button held, then the full repaint into an off-screen image, with a
// receiver that copies every emitted response as the PEQ view does. Baseline: the repaint of
// the same view with no curves. A drag keeps 60 frames/s while a step stays under 16.7 ms;
// the target is 5 ms.
#include "orvikview/controls/base_curve.h"
#include "orvikview/controls/q_curve_share_view.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <vector>

namespace {

struct Scene {
    q_curve_share_view view;
    std::vector<std::shared_ptr<base_curve>> curves;
    std::map<base_curve*, std::vector<double>> copies; // the receiver's copies
    QImage image{800, 400, QImage::Format_ARGB32_Premultiplied};

    explicit Scene(bool withCurves)
    {
        view.resize(800, 400);
        view.m_minDb = -24;
        view.m_maxDb = 18;
        view.m_dbStep = 6;
        QObject::connect(&view, &q_curve_share_view::sig_curve_gains_changed,
                         [this](base_curve* c) { copies[c] = c->gains; });
        if (!withCurves)
            return;
        auto hp = std::make_shared<hlpf_curve>();
        hp->highPass = true;
        hp->response = bessel2Response;
        hp->freq = 30.0;
        hp->name = "H";
        auto lp = std::make_shared<hlpf_curve>();
        lp->response = bessel2Response;
        lp->freq = 18000.0;
        lp->name = "L";
        curves = {hp, lp};
        const peqDesignFn kinds[] = {peakingCoeffs, highShelfCoeffs, lowShelfCoeffs, notchCoeffs, bandPassCoeffs};
        for (int i = 9; i >= 0; --i) { // band 1 added last: it is current and dragged
            auto b = std::make_shared<peq_curve>();
            b->designer = i == 0 ? peakingCoeffs : kinds[i % 5];
            b->freq = 40.0 * (i + 1) * (i + 1);
            b->gain = i % 2 == 0 ? 4.0 : -3.0;
            b->q = 1.2;
            b->name = QString::number(i + 1);
            curves.push_back(b);
        }
        for (const auto& c : curves)
            view.addCurve(c);
        repaint();
        const QPointF at(view.xOfFreq(curves.back()->freq), view.yOfDb(curves.back()->gain));
        send(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    }

    void send(QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        QMouseEvent e(type, at, at, button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(&view, &e);
    }

    void repaint() { view.render(&image); }
};

void BM_CurveViewDragStep(benchmark::State& state)
{
    Scene scene(true);
    int step = 0;
    for (auto _ : state) {
        const QPointF to(200.0 + step % 200, 150.0 + step % 50);
        ++step;
        scene.send(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
        scene.repaint();
        benchmark::DoNotOptimize(scene.image.constBits());
    }
    if (!scene.view.isDragging() || scene.copies.size() != 12)
        state.SkipWithError("the drag did not reach every curve");
}
BENCHMARK(BM_CurveViewDragStep)->Unit(benchmark::kMillisecond);

void BM_CurveViewEmptyRepaint(benchmark::State& state)
{
    Scene scene(false);
    for (auto _ : state) {
        scene.repaint();
        benchmark::DoNotOptimize(scene.image.constBits());
    }
}
BENCHMARK(BM_CurveViewEmptyRepaint)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
