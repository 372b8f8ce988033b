// Delay in milliseconds to the sample count at 48 kHz that every device page sends, and back.
#include "orvikview/pages/DelaySamples.h"

#include <cmath>
#include <limits>

int32_t msToSamples(double ms)
{
    const double samples = ms * 48000.0 * 0.001 + 0.025;
    if (!std::isfinite(samples))
        return 0;
    if (samples >= double(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (samples <= double(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(samples);
}

double samplesToMs(uint32_t samples)
{
    return double(samples) / 48.0;
}
