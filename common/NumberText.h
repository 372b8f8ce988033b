// Locale-independent number text: what goes on the wire reads the same under every locale.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace numtext {

// "%f" in the C locale: at least one digit before the point, exactly six after ("-48.000000").
std::string fixed6(double v);

// Plain decimal integers.
std::string dec(long long v);
std::string udec(unsigned long long v);

// Whole-text parses; nullopt on empty text, trailing bytes, overflow or a non-number.
// parseDouble takes the general format ("1000.000000", "1e3", "-3.5") and rejects nan/inf text.
std::optional<double> parseDouble(std::string_view s);
std::optional<long long> parseInt(std::string_view s);
std::optional<unsigned long long> parseUInt(std::string_view s);

// 32-bit reads with the same result on every platform.
std::optional<int32_t> parseInt32(std::string_view s);
std::optional<uint32_t> parseUInt32(std::string_view s);

// Leading-number reads with the rules of std::stoi / std::stoul / std::stof, but in the C locale and
// with the same 32-bit range on every platform: leading white space is skipped, one sign is taken, the
// longest number prefix is converted and the rest ignored ("10.000000" reads as the integer 10).
// nullopt when no number starts the text or the value is out of range; `outOfRange` tells which.
// An unsigned read refuses a negative value (except -0); a float read refuses inf and nan.
std::optional<int32_t> leadingInt32(std::string_view s, bool* outOfRange = nullptr);
std::optional<uint32_t> leadingUInt32(std::string_view s, bool* outOfRange = nullptr);
std::optional<float> leadingFloat(std::string_view s, bool* outOfRange = nullptr);

} // namespace numtext
