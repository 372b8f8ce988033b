// Session-description parser: the unconsumed bytes of one announcement sender in, one stream
// record out, with how much of the buffer was a complete description.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "common/kyv/aes67_ds.h"

struct ParseResult {
    bool ok = false;
    uint64_t length = 0; // bytes up to and including the last line feed; 0 without one
    std::string msg;     // the parsed lines, or "failed" / "data pack short..."
};

// Fills the record from the buffer. Linear in the buffer's size; any bytes are safe. Traces to
// the error output.
void ParseProto(kyv::aes67_ds& stream, ParseResult& result, const std::string& buffer);
// The same, with the trace lines appended to trace in place of the trace output: the caller
// prints them only when the description is news.
void ParseProto(kyv::aes67_ds& stream, ParseResult& result, const std::string& buffer, std::string& trace);

// The tokens a description must hold somewhere (the first test of ParseProto), one bit each:
// which of them occur in text. A token wholly inside one part of a text is found in that part, so
// a growing buffer can be tested by its new bytes and the last kParseProtoTokenReach - 1 before.
uint32_t ParseProtoTokens(std::string_view text);
constexpr uint32_t kParseProtoAllTokens = (1u << 13) - 1;
constexpr std::size_t kParseProtoTokenReach = 12; // the longest token, "a=ts-refclk:"

// Where the trace lines go (the error output by default; nullptr: nowhere). For the fuzzer, whose
// own error output must stay readable for sanitizer reports.
void setParseProtoTrace(std::FILE* out);
