// Reader of FIR coefficient text files: one number per line, Qt-free so it can be fuzzed.
//
// Each line (ended by a line feed; a carriage return before it is dropped) is cut before its last
// comma, so "0.25," and "1,2,3" read their first number; empty lines are skipped; the rest must
// start with a number in the C locale ("0.5" everywhere, "0,5" reads 0). A line that does not,
// a nan/inf, a value beyond a float's range or a line longer than g_maxLineBytes rejects the
// whole file. Reading stops once g_maxTaps + 1 values are in, so a caller can tell "too many".
#pragma once

#include <cstddef>
#include <istream>
#include <string_view>
#include <vector>

namespace firtext {

constexpr std::size_t g_maxTaps = 512;
constexpr std::size_t g_maxLineBytes = 4096;

enum class Error { None, NotANumber, OutOfRange, LineTooLong };

struct Result {
    std::vector<float> values; // in file order; empty when rejected
    Error error = Error::None;
    std::size_t line = 0; // 1-based line of the error
};

// Reads until the end of the stream, an error, or the (g_maxTaps + 1)-th value.
Result readFirText(std::istream& in);
Result parseFirText(std::string_view text);

const char* errorText(Error e);

} // namespace firtext
