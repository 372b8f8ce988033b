// Binds the sSevraTQ61WView page's signals to the backend server and the project page: what the
// sevraTQ508RWHooker does, plus the LED, expander, feedback suppressor, noise gate, signal
// generator, FIR and their bypass switches.
#pragma once

#include "orvikview/app/shell/tqPageHooker.h"

class sSevraTQ61WView;

class sevraTQ61WHooker : public tqPageHooker
{
    Q_OBJECT

public:
    sevraTQ61WHooker() = default;
    // Keeps the context and connects the page's 33 signals. Called once.
    void bind(const DevicePageContext& ctx, sSevraTQ61WView* page);

private:
    void onLed(const tqPageFrame& page, bool on);
    void onExpand(const tqPageFrame& page, int idx, bool isin, const vwData::drc& drc);
    void onFeedback(const tqPageFrame& page, int idx, bool isin, int level);
    void onNoiseGate(const tqPageFrame& page, int idx, bool isin, const vwData::noiseGate& data);
    void onSigGen(const tqPageFrame& page, int idx, bool isin, const vwData::sigGen& data);
    // Each friend keeps its cached FIR record; only the coefficients are replaced.
    void onFir(const tqPageFrame& page, int idx, bool isin, const vwData::firData& data);
};
