// What writing one unit reply into a scene did, and the reads the scene writers share.
#pragma once

#include "backends/sevralib/tq/TqReplies.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sevra {

// applied: the reply changed the scene. error: the reply was meant for the scene but did not decode
// (logged by the caller). Neither: a reply for a block the scene does not hold, ignored.
struct ApplyResult {
    bool applied = false;
    std::string error;

    static ApplyResult done() { return ApplyResult{true, {}}; }
    static ApplyResult ignored() { return ApplyResult{}; }
    static ApplyResult failed(std::string why) { return ApplyResult{false, std::move(why)}; }
};

// A top-level text member of a reply, exactly as sent; empty when absent or not a string.
inline std::string replyMember(const nlohmann::json& reply, const char* key)
{
    if (!reply.is_object())
        return {};
    auto it = reply.find(key);
    return it != reply.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The decoded value of one port of a port-array reply ("inArr" port n, or "outArr" port n).
template <typename V>
std::optional<V> portValue(const std::vector<ProcValue<V>>& values, bool output, int32_t port)
{
    for (const auto& v : values)
        if (v.head.isOutput == output && v.head.portIndex == port)
            return v.value;
    return std::nullopt;
}

} // namespace sevra
