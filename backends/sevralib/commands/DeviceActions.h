// Whole-device commands as pure steps: the stored name of a rename, the virtual unit's header, the
// route request and the check of a parameter file.
#pragma once

#include "backends/sevralib/tq/TqDevHead.h"
#include "common/kyv/aes67_route_info.h"
#include "common/kyv/dev_headers.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sevra::actions {

constexpr const char* kTq508rwWord = "TQ508RW";
constexpr const char* kTq508rwSuffix = "-TQ508RW";
// Bytes a name keeps in the head record (its field less the terminating zero).
constexpr std::size_t kNameBytes = DevHeadFields::kTextSize - 1;

// The name a head stores and the unit is sent: up to the first zero byte, cut to the field.
std::string fieldName(const std::string& requested);
// The same for a TQ508RW, which must keep its model word so that the next search knows the model:
// a name whose stored form lacks "TQ508RW" is cut first so that "-TQ508RW" still fits, then extended.
std::string tq508rwName(const std::string& requested);

// The header of a new virtual unit: type words and address from the path, the address as its name,
// one input, `outputs` outputs, preset 1, state 0, virtual. Null for a path without three parts.
kyv::devheader_ptr virtualHeader(const std::string& path, int32_t outputs);

// The unit's request for a route command: "setMcastRx" for a route, "clrRxCh" for a clear.
struct RouteRequest {
    bool ok = false;
    std::string reason; // why there is none
    std::string text;
};
RouteRequest routeRequest(const kyv::aes67_route_info& route, const std::string& recvPath);

// A parameter file's bytes as the model's scene: exactly the record's size, nothing else.
enum class FileCheck { Ok, Unreadable, WrongSize };
struct SceneFile {
    FileCheck check = FileCheck::Unreadable;
    long long size = -1; // bytes the file holds (up to one past the record), -1 when unreadable
};
// bytesRead: what a read of (record size + 1) bytes gave, -1 when the file did not open.
SceneFile checkSceneFile(long long bytesRead, std::size_t recordSize);

} // namespace sevra::actions
