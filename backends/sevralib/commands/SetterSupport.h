// Small pieces both models' setters share: the payload of a command and the filter half it changes.
#pragma once

#include "backends/sevralib/commands/CommandPlan.h"
#include "backends/sevralib/scene/RecordConverters.h"

#include <fmt/format.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace sevra::setters {

inline CommandPlan accepted(std::string logText, int holdOffMs, std::vector<std::string> requests)
{
    CommandPlan p;
    p.accepted = true;
    p.logText = std::move(logText);
    p.holdOffMs = holdOffMs;
    p.requests = std::move(requests);
    return p;
}

// The payload of the command as T; null when the command carries another kind.
template <typename T>
const T* payload(const SetterCommand& cmd)
{
    return std::get_if<T>(&cmd.value);
}

// One half of a filter pair as a command sets it: the device code, the corner and the bypass flag
// (1 when the link type is 0, the link's "off").
struct FilterHalf {
    uint8_t code = 1;
    float freq = 0.0f;
    uint8_t bypass = 0;
};

// nullopt when the link type has no device code.
inline std::optional<FilterHalf> filterHalf(const rtmsg::HlpfParam& p, bool highPass)
{
    const auto pair = toSceneFilter(p, highPass);
    if (!pair)
        return std::nullopt;
    FilterHalf h;
    h.code = highPass ? pair->hpfCode : pair->lpfCode;
    h.freq = highPass ? pair->hpfFreq : pair->lpfFreq;
    h.bypass = p.type == 0 ? 1 : 0;
    return h;
}

inline void storeHalf(HlpfPair& pair, const FilterHalf& h, bool highPass)
{
    if (highPass) {
        pair.hpfCode = h.code;
        pair.hpfFreq = h.freq;
    } else {
        pair.lpfCode = h.code;
        pair.lpfFreq = h.freq;
    }
}

inline std::string noDeviceCode(const char* what, unsigned type)
{
    return fmt::format("{} type {} has no device code", what, type);
}

} // namespace sevra::setters
