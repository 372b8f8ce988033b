// Stream description that the TQ device protocol exchanges with a unit.
#pragma once

#include <cstdint>
#include <string>

namespace kyv {

struct aes67_summary {
    uint32_t channelCount = 0;
    uint32_t rtpPort = 0;
    uint32_t sampleByteNum = 0;
    uint64_t mediaclk = 0;
    std::string devIp;
    std::string mcastIp;

    // "<devIp>:<rtpPort>"
    std::string endpoint() const;
};

} // namespace kyv
