// Byte helpers of the LN codec tests: hex text to bytes and back, and whole frames from parts.
#pragma once

#include "backends/toviklib/ln/LnFrame.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace lntest {

// "F5 00 02" -> the three bytes; spaces are ignored.
inline std::string hex(const std::string& text)
{
    std::string out;
    int nibbles = 0, value = 0;
    for (char c : text) {
        int v;
        if (c >= '0' && c <= '9')
            v = c - '0';
        else if (c >= 'A' && c <= 'F')
            v = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f')
            v = c - 'a' + 10;
        else
            continue;
        value = value * 16 + v;
        if (++nibbles == 2) {
            out.push_back(static_cast<char>(value));
            nibbles = value = 0;
        }
    }
    return out;
}

inline std::string toHex(const std::string& bytes)
{
    std::string out;
    char b[4];
    for (unsigned char c : bytes) {
        std::snprintf(b, sizeof b, out.empty() ? "%02X" : " %02X", c);
        out += b;
    }
    return out;
}

inline std::string le(float v)
{
    char b[4];
    std::memcpy(b, &v, 4);
    return std::string(b, 4);
}

// A frame of the command with the data as its payload (length taken from the data).
inline std::string frame(uint8_t cmd, const std::string& data, uint32_t id = 4660, uint8_t rs = 's')
{
    std::string p;
    p.push_back(static_cast<char>(cmd));
    p.push_back(static_cast<char>(rs));
    p.push_back(static_cast<char>(data.size() >> 8));
    p.push_back(static_cast<char>(data.size() & 0xFF));
    return tovik::ln::buildFrame(p + data, 0, 2, id);
}

} // namespace lntest
