// Header of one device, physical or virtual, as a backend reports it.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace kyv {

struct dev_headers;
using devheader_ptr = std::shared_ptr<dev_headers>;

struct dev_headers {
    uint8_t stat = 0;           // device state, updated by the online report
    uint8_t pid = 0;            // current preset
    uint8_t flag = 1;           // not carried
    bool vir = true;            // created by the GUI rather than found
    std::string ty1;            // type word of the device line
    std::string ty2;            // model
    std::string addr;           // address within the line
    std::string name;           // bytes, not necessarily UTF-8
    int32_t ic = 0;             // input channels
    int32_t oc = 0;             // output channels
    std::set<std::string> coms; // communication paths

    // A default record, to be filled.
    static devheader_ptr create();
    // The link's device address "<ty1>/<ty2>/<addr>".
    std::string composeAddr() const;
};

// The carried members; "name" as a byte array.
void to_json(nlohmann::json& j, const dev_headers& h);
// Reads the carried members; throws on a missing member or a wrong type.
void from_json(const nlohmann::json& j, dev_headers& h);

} // namespace kyv
