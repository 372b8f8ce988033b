// One routing of a stream channel to a receiver channel.
#include "common/kyv/aes67_route_info.h"

#include <nlohmann/json.hpp>

#include "common/rtmsg_json.h"

namespace kyv {

// Writes a routing as one flat object, with the stream's members beside the route's own, and reads
// it back from that layout.
void to_json(nlohmann::json& j, const aes67_route_info& r)
{
    to_json(j, r.stream ? *r.stream : aes67_ds());
    j["recv_addr"] = r.recv_addr;
    j["r_ch"] = r.r_ch;
    j["s_ch"] = r.s_ch;
    j["is_route"] = r.is_route;
}

void from_json(const nlohmann::json& j, aes67_route_info& r)
{
    using namespace rtmsg;
    // Filling a new record leaves other holders of the old shared stream unaffected, and r
    // untouched if the stream's members fail to read.
    auto stream = aes67_ds::create();
    from_json(j, *stream);
    r.stream = std::move(stream);
    r.recv_addr = readString(member(j, "recv_addr"), "recv_addr");
    r.r_ch = readInt32(member(j, "r_ch"), "r_ch");
    r.s_ch = readInt32(member(j, "s_ch"), "s_ch");
    r.is_route = readBool(member(j, "is_route"), "is_route");
}

} // namespace kyv
