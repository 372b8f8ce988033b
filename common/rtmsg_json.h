// JSON helpers shared by the link codec and the shared records: compact text, byte arrays,
// and member reads that reject wrong types and out-of-range numbers instead of wrapping.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace rtmsg {

using json = nlohmann::json;

// A payload that is not what its command carries (missing part, non-number, out of range).
// Readers throw it, or the JSON library's own exceptions; a receiver catches std::exception
// per message, logs one line and drops that message.
class PayloadError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The message text: compact, raw UTF-8, members in name order, invalid UTF-8 dropped.
std::string dump(const json& msg);

// Byte array: one number per byte of the text up to its first NUL byte.
json toByteArray(std::string_view bytes);
// Array of integers 0..255 back into the bytes.
std::string fromByteArray(const json& arr);

// Member access that names the member in the error.
const json& member(const json& msg, const char* key);

std::string readString(const json& v, const char* what);
bool readBool(const json& v, const char* what);
int32_t readInt32(const json& v, const char* what);
uint32_t readUInt32(const json& v, const char* what);
uint64_t readUInt64(const json& v, const char* what);
// Any integer, keeping its low 8 bits (the link's byte fields).
uint8_t readLowByte(const json& v, const char* what);
// Any number that fits a float.
float readFloat(const json& v, const char* what);

// Every element of an array through one reader; anything but an array is an error.
template <typename Read>
auto readArray(const json& v, const char* what, Read read) -> std::vector<decltype(read(v))>
{
    if (!v.is_array())
        throw PayloadError(std::string("\"") + what + "\" is not an array");
    std::vector<decltype(read(v))> out;
    out.reserve(v.size());
    for (const auto& e : v)
        out.push_back(read(e));
    return out;
}

} // namespace rtmsg
