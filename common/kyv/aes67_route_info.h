// One routing of a stream channel to a receiver channel.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "common/kyv/aes67_ds.h"

namespace kyv {

struct aes67_route_info {
    bool is_route = false; // true to route, false to clear
    int32_t s_ch = -1;     // channel of the stream
    int32_t r_ch = -1;     // receiver channel
    aes67ptr stream;       // its members sit at the top level of the same object
    std::string recv_addr; // device address of the receiving device
};

// "recv_addr", "r_ch", "s_ch", "is_route" and the stream's members; an unset stream is written
// as a default stream record.
void to_json(nlohmann::json& j, const aes67_route_info& r);
// Reads into a new stream record; throws on a missing member or a wrong type.
void from_json(const nlohmann::json& j, aes67_route_info& r);

} // namespace kyv
