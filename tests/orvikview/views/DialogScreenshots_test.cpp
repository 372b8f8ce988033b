// Pictures of the block-level dialogs for a person to look at: route table collapsed and expanded,
// a TQ61W input bypass table, the group dialog and the EQ overlay with four outputs.
#include "orvikview/controls/ColorPalette.h"
#include "orvikview/controls/q_curve_share_view.h"
#include "orvikview/controls/q_group_table.h"
#include "orvikview/views/dlgBypassRouteTbl.h"
#include "orvikview/views/dlgDevRouteTbl.h"
#include "orvikview/views/dlgGlobal.h"
#include "orvikview/views/dlgGroup.h"
#include "tests/orvikview/GuiTestApp.h"
#include "tests/orvikview/ScreenshotFile.h"
#include "tests/orvikview/controls/ControlEvents.h"

#include <QRadioButton>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The second sender has an empty name and no link, so both pictures also show an unnamed,
// unconnected row. The links repeat the exact id strings of the add calls, so an id changed in one
// place must change in the other.
void fillRouteTable(dlgDevRouteTbl& t)
{
    t.addSender("127.0.0.20:5004<-F:239.69.1.2", "Stage Mix", 2);
    t.addSender("127.0.0.21:5004<-F:239.69.1.3", "", 2);
    t.addSender("127.0.0.22:5004<-F:239.69.1.4", "FOH", 1);
    t.addReceiver("Speaker/TQ61W/192.168.1.50", "LeftTop", 1);
    t.addReceiver("Speaker/TQ61W/192.168.1.51", "扬声器右", 1);
    t.addReceiver("Speaker/TQ508RW/192.168.1.60", "Sub", 1);
    // The first sender goes to two receivers, index 0 to one and index 1 to the other.
    t.setLink("127.0.0.20:5004<-F:239.69.1.2", "Speaker/TQ61W/192.168.1.50", 0, 0, true);
    t.setLink("127.0.0.20:5004<-F:239.69.1.2", "Speaker/TQ61W/192.168.1.51", 1, 0, true);
    t.setLink("127.0.0.22:5004<-F:239.69.1.4", "Speaker/TQ508RW/192.168.1.60", 0, 0, true);
}

TEST(DialogScreenshots, RouteTableCollapsedAndExpanded)
{
    guiTestApp();
    dlgDevRouteTbl t;
    fillRouteTable(t);
    t.resize(620, 520);
    t.show();
    saveScreenshot(t.grab().toImage(), QStringLiteral("dlg_route_collapsed"));
    pressAt(t, t.cornerRect().center());
    // The pointer leaves the corner with no button held, so the second picture shows the table at
    // rest.
    moveTo(t, QPointF(400, 400), Qt::NoButton);
    saveScreenshot(t.grab().toImage(), QStringLiteral("dlg_route_expanded"));
}

TEST(DialogScreenshots, BypassTableOfATq61wInput)
{
    guiTestApp();
    dlgBypassRouteTbl t;
    t.setChannelCount(1);
    t.setInput(true);
    t.setRows({{0, "Expand"},
               {1, "Feedback"},
               {2, "NoiseGate"},
               {3, "SigGen"},
               {4, "PEQ"},
               {5, "Comp"},
               {6, "Limit"},
               {7, "FIR"},
               {8, "Delay"}});
    // The ids run from 0 to 8 in list order, so 2 means NoiseGate both as id and as position.
    t.setCell(0, 2, true);
    t.resize(870, 90);
    t.show();
    saveScreenshot(t.grab().toImage(), QStringLiteral("dlg_bypass_tq61w_in"));
}

TEST(DialogScreenshots, GroupDialog)
{
    guiTestApp();
    dlgGroup d;
    d.setCount(8);
    d.setInMode(true);
    // Of the eight entries, 3, 6 and 7 are in neither list and so appear ungrouped.
    d.slot_group_changed(0, {0, 1, 2});
    d.slot_group_changed(4, {4, 5});
    d.show();
    saveScreenshot(d.grab().toImage(), QStringLiteral("dlg_group"));
}

TEST(DialogScreenshots, OverlayOfFourOutputs)
{
    guiTestApp();
    fillColorPalette(32);
    dlgGlobal d;
    d.resize(900, 460);
    d.show();
    d.setOutputCount(4);
    // A reference to the view's own axis: each response below has one gain per frequency in it.
    const std::vector<double>& f = d.view()->m_freqs;
    // A Gaussian over octaves: with gain 6 and width 0.5 it gives 6 dB at fc and 6 * exp(-2),
    // about 0.8 dB, one octave away.
    auto bell = [&f](double fc, double gain, double width) {
        std::vector<double> g(f.size());
        for (size_t i = 0; i < f.size(); ++i) {
            const double o = std::log2(f[i] / fc);
            g[i] = gain * std::exp(-o * o / width);
        }
        return g;
    };
    // Second-order Butterworth magnitude: -3 dB at fc and about -12.3 dB an octave below. The
    // frequencies must be above zero, as f divides.
    auto highPass = [&f](double fc) {
        std::vector<double> g(f.size());
        for (size_t i = 0; i < f.size(); ++i)
            g[i] = -10.0 * std::log10(1.0 + std::pow(fc / f[i], 4));
        return g;
    };
    // The mirror image of highPass: about -12.3 dB an octave above fc.
    auto lowPass = [&f](double fc) {
        std::vector<double> g(f.size());
        for (size_t i = 0; i < f.size(); ++i)
            g[i] = -10.0 * std::log10(1.0 + std::pow(f[i] / fc, 4));
        return g;
    };
    const double hp[] = {40, 80, 120, 300};
    const double lp[] = {18000, 12000, 2000, 16000};
    for (int out = 0; out < 4; ++out) {
        d.setHpf(out, highPass(hp[out]));
        d.setLpf(out, lowPass(lp[out]));
        // The four outputs get 6, 3, 0 and -3 dB at 250, 500, 750 and 1000 Hz, so their curves can
        // be told apart; the third output's first band is flat.
        d.setPeq(out, 0, bell(250.0 * (out + 1), 6.0 - 3 * out, 0.5));
        d.setPeq(out, 1, bell(4000.0, -4.0 + out, 1.0));
        d.setOutputDb(out, -2.0 * out);
    }
    d.overlayButton()->click();
    saveScreenshot(d.grab().toImage(), QStringLiteral("dlg_global"));
}

} // namespace
