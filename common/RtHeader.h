// Header of every local-link message: command code, device address and channel.
#pragma once

#include <cstdint>
#include <string>

struct RtHeader {
    // Address carried by messages that concern no particular device.
    static constexpr const char* kDefaultAddr = "ty1/ty2/1234";

    RtHeader();
    explicit RtHeader(std::string address);
    // As the GUI's senders make it: dir 0 for an input channel, 1 for an output channel.
    RtHeader(std::string address, int channelIndex, bool isin, int count);

    int32_t s = 0;                          // message number, first part of "sf"; read by nobody
    uint8_t fid = 0;                        // command code (RtFid), second part of "sf"
    uint8_t n = 255;                        // second part of "dv"; every sender leaves it at 255
    int32_t count = 1;                      // not carried on the link
    uint8_t dir = 0;                        // 0 input side, 1 output side; first part of "ch"
    uint16_t spare = 0;                     // not carried on the link
    int32_t index = 0;                      // channel, preset or item number; second part of "ch"
    std::string composeAddr = kDefaultAddr; // "<ty1>/<ty2>/<addr>", first part of "dv"
};
