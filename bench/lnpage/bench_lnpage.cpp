// LN page: one intermediate drag event of an output PEQ band (held, inside the send gate) on an
// LN93 page, for an output alone and for one in a group of all eight outputs. The page copies the
// band to every member and the edited curve into every member's overlay entry (target:
// grouped / ungrouped <= 10).
#include "orvikview/pages/CLnView.h"
#include "orvikview/views/viewPeqHlpf.h"
#include "orvikview/views/viewPushers.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <memory>
#include <set>

namespace {

void BM_OutPeqDragEvent(benchmark::State& state)
{
    const int members = int(state.range(0));
    CLnView page;
    page.resize(1300, 900);
    page.show();
    page.resetPage();
    page.setInputCount(8);
    page.setOutputCount(8);
    std::set<int> group;
    for (int o = 0; o < members; ++o)
        group.insert(o);
    page.setGroup(0, group, false);
    page.strip(false)->setSelected(0, false);
    QApplication::processEvents();

    viewPeqHlpf* view = page.peqView(false);
    vwData::peq band{1, 1000.0f, 0.0f, 1.4f};
    page.groupTimer()->start(1000000); // every event is an intermediate one: the gate stays shut
    int step = 0;
    for (auto _ : state) {
        band.gain = float(step++ % 24) - 12.0f;
        view->setPeq(0, 4, band); // as the view stores the dragged value before it reports it
        emit view->onsigPeqChanged(0, 4, band, true);
    }
    state.SetLabel(members == 1 ? "ungrouped output" : "group of 8 outputs");
}
BENCHMARK(BM_OutPeqDragEvent)->Arg(1)->Arg(8)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
