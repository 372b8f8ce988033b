// Binds the TQ61W page's signals to the backend server and the project page: what the TQ508RW
// hooker does, plus the LED, expander, feedback suppressor, noise gate, signal generator, FIR and
// their bypass switches.
#pragma once

#include "orvikview/app/shell/tqPageHooker.h"

class sSevraTQ61WView;

class sevraTQ61WHooker : public tqPageHooker
{
    Q_OBJECT

public:
    sevraTQ61WHooker() = default;
    // Stores the window and connects the 33 signals of its TQ61W page. Called once.
    void bind(MainWnd* wnd);

private:
    void onLed(const tqPageFrame& page, bool on);
    void onExpand(const tqPageFrame& page, int idx, bool isin, const vwData::drc& drc);
    void onFeedback(const tqPageFrame& page, int idx, bool isin, int level);
    void onNoiseGate(const tqPageFrame& page, int idx, bool isin, const vwData::noiseGate& data);
    void onSigGen(const tqPageFrame& page, int idx, bool isin, const vwData::sigGen& data);
    // Each friend keeps its cached FIR record; only the coefficients are replaced.
    void onFir(const tqPageFrame& page, int idx, bool isin, const vwData::firData& data);
};
