// Header of one device as a backend reports it.
#include "common/kyv/dev_headers.h"

#include <nlohmann/json.hpp>

#include "common/kyv/DeviceKey.h"
#include "common/rtmsg_json.h"

namespace kyv {

// Creates device headers, forms their link address through DeviceKey, and converts them to and
// from JSON members. Writing adds to an object that already holds message members, and reading
// picks the same names out of the whole message.
devheader_ptr dev_headers::create()
{
    return std::make_shared<dev_headers>();
}

std::string dev_headers::composeAddr() const
{
    return DeviceKey{ty1, ty2, addr}.text();
}

void to_json(nlohmann::json& j, const dev_headers& h)
{
    // Keeps an object that already carries the message header; only a value of another kind is
    // discarded.
    if (!j.is_object())
        j = nlohmann::json::object();
    j["ic"] = h.ic;
    j["oc"] = h.oc;
    j["stat"] = h.stat;
    j["ty1"] = h.ty1;
    j["ty2"] = h.ty2;
    j["addr"] = h.addr;
    j["vir"] = h.vir;
    j["pid"] = h.pid;
    j["coms"] = h.coms;
    j["name"] = rtmsg::toByteArray(h.name);
}

void from_json(const nlohmann::json& j, dev_headers& h)
{
    using namespace rtmsg;
    h.ic = readInt32(member(j, "ic"), "ic");
    h.oc = readInt32(member(j, "oc"), "oc");
    h.stat = readLowByte(member(j, "stat"), "stat");
    h.ty1 = readString(member(j, "ty1"), "ty1");
    h.ty2 = readString(member(j, "ty2"), "ty2");
    h.addr = readString(member(j, "addr"), "addr");
    h.vir = readBool(member(j, "vir"), "vir");
    h.pid = readLowByte(member(j, "pid"), "pid");
    const auto coms = readArray(member(j, "coms"), "coms", [](const json& c) { return readString(c, "coms"); });
    // The set drops duplicates and sorts, so "b", "a", "b" is held as "a", "b" and the received
    // order is lost.
    h.coms = {coms.begin(), coms.end()};
    h.name = fromByteArray(member(j, "name"));
}

} // namespace kyv
