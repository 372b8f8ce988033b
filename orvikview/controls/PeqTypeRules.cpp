// What each PEQ type lets the operator edit.
#include "orvikview/controls/PeqTypeRules.h"

namespace PeqTypeRules {

using G = Gain;

// code, designer, freq, gain, q, Q from the row's list, Q from the curve menu
const Row g_rows[kRowCount] = {
    {0, unityCoeffs, false, G::None, false, std::nullopt, std::nullopt},
    {1, peakingCoeffs, true, G::Free, true, std::nullopt, std::nullopt},
    {2, highShelfCoeffs, true, G::Free, false, 0.7, 0.71},
    {3, lowShelfCoeffs, true, G::Free, false, 0.7, 0.71},
    {4, notchCoeffs, true, G::Zero, true, std::nullopt, std::nullopt},
    {5, bandPassCoeffs, true, G::Zero, true, std::nullopt, std::nullopt},
};

const Row* ofCode(int code)
{
    return code >= 0 && code < kRowCount ? &g_rows[code] : nullptr;
}

const Row& ofDesigner(peqDesignFn designer)
{
    for (const Row& r : g_rows)
        if (r.designer == designer)
            return r;
    return g_rows[1];
}

} // namespace PeqTypeRules
