// What one link may report: the bounds of the system's records, the admission of devices,
// channels and search keys within them, and the refusals' log lines.
#pragma once

#include "common/FileLogger.h"
#include "common/RtFid.h"
#include "common/RtHeader.h"
#include "common/rtmsg_json.h"
#include "orvikview/app/link/LinkRoutes.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class LinkBounds
{
public:
    // What a report of the system can hold; more is refused with a log line.
    static constexpr std::size_t kMaxChannels = 256;        // per side of a device no header describes
    static constexpr std::size_t kMaxDevicesPerLink = 4096; // devices and streams one link may report
    static constexpr std::size_t kMaxAddressBytes = 256;    // a device address ("ty1/ty2/addr")
    static constexpr std::size_t kMaxKeysPerLink = 32;      // distinct search keys of each kind
    // What a record of the system can hold; a longer array in a report is refused whole.
    static constexpr std::size_t kMaxMeterEntries = 2 * kMaxChannels;
    static constexpr std::size_t kMaxPresets = 255;  // preset numbers are one byte
    static constexpr std::size_t kMaxFirTaps = 1024; // the FIR record's maximum taps

    explicit LinkBounds(FileLogger& log) : m_log(log) {}

    // --- payloads (a refused one throws, as a payload that does not read) ---
    static void checkCount(const char* what, std::size_t count, std::size_t limit);
    // Reads the payload of a cached parameter code, so a malformed or oversized report is
    // refused on arrival instead of replacing a good value.
    static void checkParameter(RtFid code, const rtmsg::json& msg);

    // --- what the link reports (each refusal is logged) ---
    bool admitAddress(LinkRoutes::Link& link, const std::string& composeAddr);
    // The link may report this device: known to it already, or within its bound.
    bool admitDevice(LinkRoutes::Link& link, const std::string& composeAddr);
    // The channel lies within the device's side (`channels` of it).
    bool admitChannel(LinkRoutes::Link& link, const RtHeader& header, std::size_t channels);
    // The keys of one announcement that the link may still add (known ones and new ones up to
    // the bound); the excess is refused with one log line.
    std::vector<std::string> admitKeys(LinkRoutes::Link& link, std::vector<std::string> keys, bool net);
    // Logs the first refusal and then at every doubling, so a flood costs few lines.
    void refuse(std::size_t& count, const std::string& text, uint16_t peerPort);

private:
    FileLogger& m_log;
};
