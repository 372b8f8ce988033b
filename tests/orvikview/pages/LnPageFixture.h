// Helpers for the LN page tests: a page sized as one of the three units, and a log of every
// signal it emits, in order, as short texts ("db 2 in -6").
#pragma once

#include "orvikview/app/kit/dlgProgress.h"
#include "orvikview/pages/CLnView.h"
#include "tests/orvikview/GuiTestApp.h"
#include "tests/orvikview/pages/PageFlows.h"

#include <QStringList>

#include <memory>

namespace lntest {

// Sets up an LN page of a chosen size and turns what it emits into text a test can compare.
// makePage runs the binding steps and hands over the page; a SignalLog built on it records from
// then on, so signals sent during binding are not in it. Structured payloads go to side vectors in
// order of arrival. progressRun serves flows that open the progress dialog.
struct Unit {
    const char* name;
    int inputs;
    int outputs;
};
inline const Unit kLn31{"LN31", 2, 6};
inline const Unit kLn57{"LN57", 4, 8};
inline const Unit kLn93{"LN93", 8, 8};

inline QString side(bool isin)
{
    return isin ? QStringLiteral("in") : QStringLiteral("out");
}

// Every signal of the page as one line, in the order they came.
struct SignalLog {
    QStringList lines;
    // The values behind the "peq" lines, matched by position among those lines: the second such
    // line goes with peqs[1].
    std::vector<vwData::peq> peqs;
    // Filled by both the compressor and the limiter signal, so the "comp" and "limit" lines,
    // counted together, tell which entry is which.
    std::vector<vwData::drc> drcs;
    std::vector<std::vector<float>> routes;

    // The connections name no receiver object, so they last until the page is destroyed. The
    // lambdas hold this log's address: it must not be copied or moved while in use, and must be
    // alive whenever the page emits.
    explicit SignalLog(CLnView* p)
    {
        auto add = [this](const QString& s) { lines << s; };
        QObject::connect(p, &CLnView::onsigReturn, [add] { add(QStringLiteral("return")); });
        QObject::connect(p, &CLnView::onsigSaveToPc, [add](QString f) { add(QStringLiteral("export ") + f); });
        QObject::connect(p, &CLnView::onsigLoadFromPc, [add](QString f) { add(QStringLiteral("import ") + f); });
        QObject::connect(p, &CLnView::onsigDeviceRename, [add](QString n) { add(QStringLiteral("devname ") + n); });
        QObject::connect(p, &CLnView::onsigPresetSave, [add](int n) { add(QStringLiteral("store %1").arg(n)); });
        QObject::connect(p, &CLnView::onsigPresetCall, [add](int n) { add(QStringLiteral("recall %1").arg(n)); });
        QObject::connect(p, &CLnView::onsigPresetRemove, [add](int n) { add(QStringLiteral("delete %1").arg(n)); });
        QObject::connect(p, &CLnView::onsigPresetSaveas,
                         [add](int s, int d) { add(QStringLiteral("saveas %1 %2").arg(s).arg(d)); });
        // The text goes in last, so a percent sign and digit inside it are not taken for a place
        // marker.
        QObject::connect(p, &CLnView::onsigPresetRename,
                         [add](int n, QString t) { add(QStringLiteral("rename %1 %2").arg(n).arg(t)); });
        QObject::connect(p, &CLnView::onsigGroup, [add](int i, bool in, int o, int n) {
            add(QStringLiteral("group %1 %2 %3 %4").arg(i).arg(side(in)).arg(o).arg(n));
        });
        QObject::connect(p, &CLnView::onsigMute, [add](int i, bool in, bool v) {
            add(QStringLiteral("mute %1 %2 %3").arg(i).arg(side(in)).arg(v));
        });
        QObject::connect(p, &CLnView::onsigSolo, [add](int i, bool in, bool v) {
            add(QStringLiteral("solo %1 %2 %3").arg(i).arg(side(in)).arg(v));
        });
        QObject::connect(p, &CLnView::onsigInverse, [add](int i, bool in, bool v) {
            add(QStringLiteral("inv %1 %2 %3").arg(i).arg(side(in)).arg(v));
        });
        // arg writes a double with up to six significant digits and no trailing zeros, so -6.0
        // logs as -6.
        QObject::connect(p, &CLnView::onsigDb, [add](int i, bool in, double v) {
            add(QStringLiteral("db %1 %2 %3").arg(i).arg(side(in)).arg(v));
        });
        QObject::connect(p, &CLnView::onsigDelay, [add](int i, bool in, vwData::delay d) {
            add(QStringLiteral("delay %1 %2 %3 %4").arg(i).arg(side(in)).arg(d.flag).arg(d.samples));
        });
        QObject::connect(p, &CLnView::onsigCompress, [this, add](int i, bool in, vwData::drc d) {
            drcs.push_back(d);
            add(QStringLiteral("comp %1 %2").arg(i).arg(side(in)));
        });
        QObject::connect(p, &CLnView::onsigLimit, [this, add](int i, bool in, vwData::drc d) {
            drcs.push_back(d);
            add(QStringLiteral("limit %1 %2").arg(i).arg(side(in)));
        });
        QObject::connect(p, &CLnView::onsigPeq, [this, add](int i, bool in, int b, vwData::peq e) {
            peqs.push_back(e);
            add(QStringLiteral("peq %1 %2 %3").arg(i).arg(side(in)).arg(b));
        });
        QObject::connect(p, &CLnView::onsigHpf, [add](int i, bool in, vwData::hlpf_pair f) {
            add(QStringLiteral("hpf %1 %2 %3 %4").arg(i).arg(side(in)).arg(f.type).arg(f.freq));
        });
        QObject::connect(p, &CLnView::onsigLpf, [add](int i, bool in, vwData::hlpf_pair f) {
            add(QStringLiteral("lpf %1 %2 %3 %4").arg(i).arg(side(in)).arg(f.type).arg(f.freq));
        });
        QObject::connect(p, &CLnView::onsigRouteChanged, [this, add](int32_t o, std::vector<float> row) {
            routes.push_back(row);
            add(QStringLiteral("route %1").arg(o));
        });
    }
    // All four are emptied together; clearing only the lines would leave old payloads at the front
    // and break the match by position.
    void clear()
    {
        lines.clear();
        peqs.clear();
        drcs.clear();
        routes.clear();
    }
};

// A shown page bound to a unit of that size, with the binding steps a loader runs.
inline std::unique_ptr<CLnView> makePage(const Unit& u)
{
    // The application object has to exist before the first widget is built.
    guiTestApp();
    auto page = std::make_unique<CLnView>();
    page->resize(849, 508);
    page->show();
    page->resetPage();
    page->setInputCount(u.inputs);
    page->setOutputCount(u.outputs);
    page->setPresetList({QStringLiteral("Alpha"), QStringLiteral("Beta"), QStringLiteral("Gamma"),
                         QStringLiteral("NULL"), QStringLiteral("NULL")});
    page->setDeviceName("Stage Left");
    page->setCurrentPreset(2);
    page->clearPresetAlarm();
    page->selectFirstChannel();
    return page;
}

// A modal step that records the progress dialog's run time and closes it.
inline pagetest::Step progressRun(std::shared_ptr<int> ms)
{
    // The step keeps its own share of the int, so the target is still valid when the modal window
    // opens later.
    return [ms](QWidget* w) {
        auto* d = qobject_cast<dlgProgress*>(w);
        // A failed assertion leaves only this lambda: the int keeps its old value and finish() is
        // not called.
        ASSERT_NE(d, nullptr) << "expected the progress dialog";
        *ms = d->tickMs * 100;
        // The run time stored above is 100 ticks, worked out and not waited for: a tick of 20 ms
        // gives 2000.
        d->finish();
    };
}

} // namespace lntest
