// JSON helpers shared by the link codec and the shared records.
#include "common/rtmsg_json.h"

#include <cmath>
#include <limits>

#include <fmt/format.h>

namespace rtmsg {

// Serialising does not throw on bad text: the ignore handler replaces the library's strict
// default, which raises an exception at the first invalid UTF-8 byte.
std::string dump(const json& msg)
{
    return msg.dump(-1, ' ', false, json::error_handler_t::ignore);
}

json toByteArray(std::string_view bytes)
{
    json arr = json::array();
    for (char c : bytes) {
        if (c == '\0')
            break;
        // The step through unsigned char matters where char is signed: byte 0xE9 would otherwise
        // widen to 4294967273 instead of 233, and fromByteArray would refuse it.
        arr.push_back(static_cast<unsigned>(static_cast<unsigned char>(c)));
    }
    return arr;
}

std::string fromByteArray(const json& arr)
{
    if (!arr.is_array())
        throw PayloadError("byte array expected");
    std::string out;
    out.reserve(arr.size());
    for (const auto& b : arr) {
        if (!b.is_number_integer())
            throw PayloadError("byte array holds a non-integer");
        // The library stores integers as either signed or unsigned, so each kind is compared in
        // its own type: 256 fails the first test, -1 the second. What passes fits the cast below.
        if (b.is_number_unsigned() ? b.get<uint64_t>() > 255 : (b.get<int64_t>() < 0 || b.get<int64_t>() > 255))
            throw PayloadError("byte array value out of 0..255");
        out.push_back(static_cast<char>(b.get<int64_t>()));
    }
    return out;
}

// The reference points into msg, so it holds only while msg lives and that member is not removed.
// A member holding null counts as present; the typed readers then reject it.
const json& member(const json& msg, const char* key)
{
    if (!msg.is_object())
        throw PayloadError("message is not an object");
    auto it = msg.find(key);
    if (it == msg.end())
        throw PayloadError(fmt::format("missing member \"{}\"", key));
    return *it;
}

std::string readString(const json& v, const char* what)
{
    if (!v.is_string())
        throw PayloadError(fmt::format("\"{}\" is not a string", what));
    return v.get<std::string>();
}

bool readBool(const json& v, const char* what)
{
    if (!v.is_boolean())
        throw PayloadError(fmt::format("\"{}\" is not a boolean", what));
    return v.get<bool>();
}

namespace {

// The integer as a signed 64-bit value plus whether it is above INT64_MAX.
struct WideInt {
    int64_t value;
    // When set, value holds only the low byte, so a range check must test this flag before
    // trusting value.
    bool huge;
};

WideInt readInteger(const json& v, const char* what)
{
    if (!v.is_number_integer())
        throw PayloadError(fmt::format("\"{}\" is not an integer", what));
    if (v.is_number_unsigned()) {
        const uint64_t u = v.get<uint64_t>();
        // 18446744073709551615 becomes {255, true}: readInt32 refuses it through the flag, while
        // readLowByte returns 255. Without the flag, 255 would pass as a valid small number.
        if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
            return {static_cast<int64_t>(u & 0xFF), true};
        return {static_cast<int64_t>(u), false};
    }
    return {v.get<int64_t>(), false};
}

[[noreturn]] void outOfRange(const char* what)
{
    throw PayloadError(fmt::format("\"{}\" is out of range", what));
}

} // namespace

int32_t readInt32(const json& v, const char* what)
{
    const WideInt w = readInteger(v, what);
    if (w.huge || w.value < std::numeric_limits<int32_t>::min() || w.value > std::numeric_limits<int32_t>::max())
        outOfRange(what);
    return static_cast<int32_t>(w.value);
}

uint32_t readUInt32(const json& v, const char* what)
{
    const WideInt w = readInteger(v, what);
    if (w.huge || w.value < 0 || w.value > static_cast<int64_t>(std::numeric_limits<uint32_t>::max()))
        outOfRange(what);
    return static_cast<uint32_t>(w.value);
}

// Does not go through readInteger, which would cut numbers above INT64_MAX down to one byte.
uint64_t readUInt64(const json& v, const char* what)
{
    if (!v.is_number_integer())
        throw PayloadError(fmt::format("\"{}\" is not an integer", what));
    if (v.is_number_unsigned())
        return v.get<uint64_t>();
    // A non-negative number can also be stored as signed, for instance when the JSON was built
    // from an int, so only negative ones are refused.
    const int64_t i = v.get<int64_t>();
    if (i < 0)
        outOfRange(what);
    return static_cast<uint64_t>(i);
}

// Wraps instead of rejecting: 300 gives 44 and -1 gives 255. Only a non-integer throws.
uint8_t readLowByte(const json& v, const char* what)
{
    // huge values keep their low byte in value already
    return static_cast<uint8_t>(static_cast<uint64_t>(readInteger(v, what).value) & 0xFF);
}

float readFloat(const json& v, const char* what)
{
    if (!v.is_number())
        throw PayloadError(fmt::format("\"{}\" is not a number", what));
    const double d = v.get<double>();
    // The check comes before the cast because converting a double beyond the float range, such as
    // 1e39, is undefined behaviour.
    if (!std::isfinite(d) || std::fabs(d) > static_cast<double>(std::numeric_limits<float>::max()))
        outOfRange(what);
    return static_cast<float>(d);
}

} // namespace rtmsg
