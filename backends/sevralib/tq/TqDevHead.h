// Device heads of the TQ508RW and TQ61W: what a unit tells about itself in its discovery reply.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace sevra {

#pragma pack(push, 1)

// One packed layout for both models, zero-filled before decoding; texts are zero-terminated.
struct DevHeadFields {
    static constexpr size_t kIpSize = 64;
    static constexpr size_t kTextSize = 256;

    uint8_t pid = 0;   // current preset id: not in the reply, set by the session code
    uint16_t port = 0; // the unit's UDP port for network-audio routing commands
    uint32_t sampleRate = 0;
    uint32_t sampleByteNum = 0;
    char ip[kIpSize] = {};
    char devId[kTextSize] = {};
    char name[kTextSize] = {};

    std::string ipText() const { return text(ip, kIpSize); }
    std::string devIdText() const { return text(devId, kTextSize); }
    std::string nameText() const { return text(name, kTextSize); }

    // Copies `s` into a field, cut to the field's size less one byte; the rest of the field becomes 0.
    static void setText(char* field, size_t size, const std::string& s);

private:
    static std::string text(const char* field, size_t size);
};

#pragma pack(pop)

static_assert(sizeof(DevHeadFields) == 587);
static_assert(offsetof(DevHeadFields, port) == 1 && offsetof(DevHeadFields, sampleRate) == 3 &&
              offsetof(DevHeadFields, sampleByteNum) == 7 && offsetof(DevHeadFields, ip) == 11 &&
              offsetof(DevHeadFields, devId) == 75 && offsetof(DevHeadFields, name) == 331);

namespace tq508rw {
struct TQ508DevHead : DevHeadFields {
};
static_assert(sizeof(TQ508DevHead) == sizeof(DevHeadFields));
} // namespace tq508rw

namespace tq61w {
struct TQ61WDevHead : DevHeadFields {
};
static_assert(sizeof(TQ61WDevHead) == sizeof(DevHeadFields));
} // namespace tq61w

} // namespace sevra
