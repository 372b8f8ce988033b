// FIR coefficient text reader over any bytes: never more than 513 values, every value finite,
// a refusal always names a line within the text and leaves no values.
#include "orvikview/views/FirText.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const firtext::Result r = firtext::parseFirText(text);
    if (r.values.size() > firtext::g_maxTaps + 1)
        std::abort();
    for (float v : r.values)
        if (!std::isfinite(v))
            std::abort();
    if (r.error != firtext::Error::None && (!r.values.empty() || r.line == 0 || r.line > size + 1))
        std::abort();
    return 0;
}
