// The 171-byte LN device head as the device sends it in reply to the head request.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace tovik::ln {

// Known fields: name (0-63, NUL-padded), a number appended to the name (88-91, little-endian),
// the current preset (149), the device type (170). Every other byte is carried unchanged.
struct DeviceInfo {
    static constexpr std::size_t kSize = 171;
    static constexpr std::size_t kNameSize = 64;
    static constexpr std::size_t kNumberOffset = 88;
    static constexpr std::size_t kPresetOffset = 149;
    static constexpr std::size_t kTypeOffset = 170;
    // Type byte of a head nobody filled in yet.
    static constexpr uint8_t kUnsetType = 0xCC;

    std::array<uint8_t, kSize> bytes{};

    DeviceInfo() { bytes[kTypeOffset] = kUnsetType; }

    // Bytes 0-63 up to the first NUL.
    std::string name() const;
    // Writes the name cut to 64 bytes, NUL-padded over bytes 0-63.
    void setName(const std::string& name);
    int32_t number() const;
    uint8_t preset() const { return bytes[kPresetOffset]; }
    void setPreset(uint8_t preset) { bytes[kPresetOffset] = preset; }
    uint8_t type() const { return bytes[kTypeOffset]; }
    std::string raw() const { return std::string(reinterpret_cast<const char*>(bytes.data()), kSize); }
};

static_assert(sizeof(DeviceInfo) == DeviceInfo::kSize, "the head is sent as it is stored");

} // namespace tovik::ln
