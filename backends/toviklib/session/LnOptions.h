// Where tovik finds the GUI, where its network search goes and which serial ports it walks.
#pragma once

#include "backends/qimo/LinkEndpoint.h"
#include "backends/qimo/UnitTargets.h"
#include "backends/toviklib/ln/LnFrame.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tovik {

struct LnOptions {
    // Process-level tests aim the searches at their fakes with these, so no test broadcasts
    // off the machine or opens the machine's real serial ports.
    static constexpr const char* kDiscoveryVariable = "VELMORA_LN_DISCOVERY";
    static constexpr const char* kBindVariable = "VELMORA_LN_BIND_IP";
    static constexpr const char* kSerialVariable = "VELMORA_LN_SERIAL_PORTS";
    static constexpr uint16_t kDevicePort = ln::kDevicePort;
    static constexpr uint16_t kLocalPort = 10001;

    qimo::LinkEndpoint link;
    // nullopt: the broadcast address of the GUI's card; set: these targets instead (an invalid
    // list leaves it empty, so no search goes out at all).
    std::optional<std::vector<qimo::DiscoveryTarget>> discovery;
    // Local address of the UDP port; empty: the address the GUI chose.
    std::string bindIp;
    // nullopt: the system's port list; set: these paths instead.
    std::optional<std::vector<std::string>> serialPorts;
    std::string logFolder = "./logs";

    static LnOptions fromEnvironment();
    // "a,b,c" -> the non-empty entries.
    static std::vector<std::string> parsePortList(const std::string& text);
};

} // namespace tovik
