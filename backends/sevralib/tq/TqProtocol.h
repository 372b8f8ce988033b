// TQ508RW / TQ61W protocol basics: ports, block addresses, filter code tables, reply framing, fetch lists.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "backends/qimo/IoResult.h"

namespace sevra {

// Ports and addresses fixed by the devices.
constexpr const char* kDiscoveryGroup = "239.255.255.255";
constexpr uint16_t kDiscoveryPort = 9996;
constexpr uint16_t kTq508LocalPort = 58888;
constexpr uint16_t kTq61LocalPort = 59999;
constexpr uint16_t kDevicePort = 8999; // settings, gets, presets, level poll (UDP); config and FIR (TCP)
constexpr uint16_t kRenamePort = 9995;
constexpr uint16_t kLedKeepAlivePort = 7999;
constexpr size_t kZeroTextLength = 1300;
// "portIndex" of the input side: both models process their input as one port with index 4.
constexpr int32_t kInputPortIndex = 4;

// Address of one processing block (or of one port for the port-array requests).
struct ProcAddr {
    std::string devPath; // the device's address on the local link; not sent
    std::string tag;     // always empty
    int32_t spare = 0;
    int32_t portIndex = 0;
    bool isOutput = false; // false: "nodeId" "0" / "inArr"; true: "nodeId" "2" / "outArr"
};

// Input side address ("nodeId" "0", "portIndex" "4") and output n ("nodeId" "2", "portIndex" n).
ProcAddr inputAddr();
ProcAddr outputAddr(int32_t output);

// Filter type tables between the link codes and the device codes. The maps hold exactly the pairs the
// devices know; the lookups give nullopt for any other code, so a caller can refuse it rather than
// send some other filter.
const std::map<uint8_t, uint32_t>& hlpfCodeToDev();
const std::map<uint32_t, uint8_t>& hlpfCodeFromDev();
const std::map<uint8_t, uint32_t>& peqTypeToDev();
const std::map<uint32_t, uint8_t>& peqTypeFromDev();
std::optional<uint32_t> hlpfToDev(uint8_t linkCode);
std::optional<uint8_t> hlpfFromDev(uint32_t devCode);
std::optional<uint32_t> peqToDev(uint8_t linkType);
std::optional<uint8_t> peqFromDev(uint32_t devType);

// The same tables under the names the scene converters use: GUI (link) code to unit code and back.
struct TypeTable {
    const std::map<uint8_t, uint32_t>& toDev;
    const std::map<uint32_t, uint8_t>& fromDev;
};
const TypeTable& peqTypeTable();
const TypeTable& filterTypeTable();

// Cuts the first complete JSON object off the front of `buffer` into `reply`:
//  {1, "succ"}          an object was cut; `reply` holds it;
//  {0, ""}              empty buffer, or no complete object yet; both untouched;
//  {0, "bad object"}    the first object is complete but not valid JSON; buffer untouched, `reply` discarded;
//  {-1, "header error"} the buffer does not start with "{"; both untouched, the caller drops the buffer.
// One linear pass: a string-aware brace scan finds the object's end, then one parse.
qimo::IoResult takeDeviceReply(std::string& buffer, nlohmann::json& reply);

// The reply's "ops" text; empty when the reply is not an object or has no string "ops".
std::string opsOf(const nlohmann::json& reply);

// 1300 ASCII "0": the TQ61W LED keep-alive datagram.
std::string zeroText();

// True when the reply's "name" text holds "TQ508RW" or "tq508rw" (exactly that case) anywhere.
bool isTq508rwName(const nlohmann::json& reply);

// The 4-byte length, least significant byte first, that goes in front of every TCP request.
std::string tcpLengthPrefix(const std::string& text);

namespace tq508rw {
// The 31 requests of one full parameter fetch, in fetch order.
std::vector<std::string> buildQueryList();
} // namespace tq508rw

namespace tq61w {
// The 76 requests of one full parameter fetch, in fetch order (the first switches the signal generator
// to bypass).
std::vector<std::string> buildQueryList();
} // namespace tq61w

} // namespace sevra
