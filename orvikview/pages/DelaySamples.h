// Delay in milliseconds to the sample count at 48 kHz that every device page sends, and back.
#pragma once

#include <cstdint>

// ms x 48 000 x 0.001 plus 0.025, truncated toward zero. The extra 0.025 samples absorb the
// delay box's three-decimal rounding (at most 0.024 samples), so a count shown as ms and read
// back gives the same count; plain truncation lost one sample for many counts. Not finite: 0;
// values past int32 saturate.
int32_t msToSamples(double ms);

// A sample count at 48 kHz as fractional milliseconds, as the pages show a cached delay: whole ms
// would lose up to a millisecond (100 samples show as 2.083 ms, not 2).
double samplesToMs(uint32_t samples);
