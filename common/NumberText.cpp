// Locale-independent number text.
#include "common/NumberText.h"

#include <charconv>
#include <cmath>
#include <limits>

#include <fmt/format.h>

namespace numtext {

// Writes numbers as text and reads them back independently of the global locale, using {fmt} and
// std::from_chars. The parse functions want the number to fill the text, and their 32-bit forms
// narrow the 64-bit result after a range check. The leading functions share skipLeadIn(), convert
// the longest number prefix and ignore the rest; their failures go through refuse(), which
// separates an out-of-range value from a text without a number.
std::string fixed6(double v)
{
    // {fmt} ignores the global locale unless asked, so this is "%f" of the C locale.
    return fmt::format("{:.6f}", v);
}

std::string dec(long long v)
{
    return fmt::format("{}", v);
}
std::string udec(unsigned long long v)
{
    return fmt::format("{}", v);
}

std::optional<double> parseDouble(std::string_view s)
{
    if (s.empty())
        return std::nullopt;
    // from_chars does not take a leading '+'; strtod does, so accept it for the same texts.
    if (s.front() == '+') {
        s.remove_prefix(1);
        // from_chars takes a '-' itself, so without this test "+-5" would read as -5.
        if (s.empty() || s.front() == '+' || s.front() == '-')
            return std::nullopt;
    }
    double v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
    // from_chars accepts "inf" and "nan" without an error, so the finite test is what refuses
    // them.
    if (ec != std::errc() || p != s.data() + s.size() || !std::isfinite(v))
        return std::nullopt;
    return v;
}

std::optional<long long> parseInt(std::string_view s)
{
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    if (s.empty() || s.front() == '+')
        return std::nullopt;
    long long v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v, 10);
    if (ec != std::errc() || p != s.data() + s.size())
        return std::nullopt;
    return v;
}

// A '-' is refused whatever follows, so "-0" gives nullopt here, while leadingUInt32() reads it as
// 0.
std::optional<unsigned long long> parseUInt(std::string_view s)
{
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    if (s.empty() || s.front() == '+' || s.front() == '-')
        return std::nullopt;
    unsigned long long v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v, 10);
    if (ec != std::errc() || p != s.data() + s.size())
        return std::nullopt;
    return v;
}

std::optional<int32_t> parseInt32(std::string_view s)
{
    auto v = parseInt(s);
    // Compared as long long, before the cast: 2147483648 gives nullopt instead of wrapping to a
    // negative number.
    if (!v || *v < std::numeric_limits<int32_t>::min() || *v > std::numeric_limits<int32_t>::max())
        return std::nullopt;
    return static_cast<int32_t>(*v);
}

std::optional<uint32_t> parseUInt32(std::string_view s)
{
    auto v = parseUInt(s);
    if (!v || *v > std::numeric_limits<uint32_t>::max())
        return std::nullopt;
    return static_cast<uint32_t>(*v);
}

namespace {

bool isCSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Skips leading white space and one '+'; a '-' stays for the number reader. False when no number can follow.
bool skipLeadIn(std::string_view& s)
{
    size_t i = 0;
    while (i < s.size() && isCSpace(s[i]))
        ++i;
    s.remove_prefix(i);
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
        if (!s.empty() && (s.front() == '+' || s.front() == '-'))
            return false;
    }
    // leadingUInt32() calls s.front() right after this, so true must mean that s is not empty.
    return !s.empty();
}

template <class T>
std::optional<T> refuse(bool* outOfRange, bool range)
{
    if (outOfRange)
        *outOfRange = range;
    return std::nullopt;
}

} // namespace

std::optional<int32_t> leadingInt32(std::string_view s, bool* outOfRange)
{
    // A successful read does not pass through refuse(), so the flag is cleared up front.
    if (outOfRange)
        *outOfRange = false;
    if (!skipLeadIn(s))
        return refuse<int32_t>(outOfRange, false);
    long long v = 0;
    // Only the error code is kept. Ignoring where the conversion stopped is what lets "10.5" read
    // as 10.
    auto ec = std::from_chars(s.data(), s.data() + s.size(), v, 10).ec;
    if (ec == std::errc::result_out_of_range)
        return refuse<int32_t>(outOfRange, true);
    if (ec != std::errc())
        return refuse<int32_t>(outOfRange, false);
    // The test above catches values too big for long long; this one catches those that fit there
    // but not in 32 bits, such as 3000000000.
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
        return refuse<int32_t>(outOfRange, true);
    return static_cast<int32_t>(v);
}

std::optional<uint32_t> leadingUInt32(std::string_view s, bool* outOfRange)
{
    if (outOfRange)
        *outOfRange = false;
    if (!skipLeadIn(s))
        return refuse<uint32_t>(outOfRange, false);
    const bool negative = s.front() == '-';
    if (negative)
        s.remove_prefix(1);
    unsigned long long v = 0;
    // from_chars of an unsigned type takes no sign, so "--1" and "-+1" fail here as strtoul does
    auto ec = std::from_chars(s.data(), s.data() + s.size(), v, 10).ec;
    if (ec == std::errc::result_out_of_range)
        return refuse<uint32_t>(outOfRange, true);
    if (ec != std::errc())
        return refuse<uint32_t>(outOfRange, false);
    // The sign was cut off before the conversion, so "-5" arrives as 5 with negative set and
    // counts as out of range, while "-0" passes as 0.
    if (v > std::numeric_limits<uint32_t>::max() || (negative && v != 0))
        return refuse<uint32_t>(outOfRange, true);
    return static_cast<uint32_t>(v);
}

std::optional<float> leadingFloat(std::string_view s, bool* outOfRange)
{
    if (outOfRange)
        *outOfRange = false;
    if (!skipLeadIn(s))
        return refuse<float>(outOfRange, false);
    float v = 0;
    auto ec = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general).ec;
    if (ec == std::errc::result_out_of_range)
        return refuse<float>(outOfRange, true);
    // A text such as "inf" is reported as no number, while "1e50", too large for a float, has
    // already left as out of range.
    if (ec != std::errc() || !std::isfinite(v))
        return refuse<float>(outOfRange, false);
    return v;
}

} // namespace numtext
