// Framing of the local link: cutting messages from the stream, the three header members,
// the batch message and the "+"/"/" join and split on which every payload rests.
// Stateless; safe from any thread.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/RtFid.h"
#include "common/RtHeader.h"
#include "common/rtmsg_json.h"

namespace rtmsg {

struct SplitResult {
    int64_t count = 0;   // objects appended to out, or -1 with "header error"
    std::string error;   // "", "header error", or why the first dropped object was dropped
    int64_t dropped = 0; // complete objects that did not parse and were dropped
};

// Cuts every complete top-level object off the front of buf, in order, into out. An empty
// buffer gives 0; one whose first byte is not "{" gives -1 "header error" and is left as it
// is. An incomplete tail stays in buf for the next call. One pass, one parse per object:
// a balanced object that does not parse is dropped (counted in dropped) instead of
// blocking the link.
SplitResult splitMessages(std::string& buf, std::vector<json>& out);

// The three header members; "sf" carries fid, not the record's own fid field.
json buildHeader(const RtHeader& header, uint8_t fid);
json buildHeader(const RtHeader& header, RtFid fid);

// The header of a received message, or nullopt (with the reason in *error) when "sf", "dv"
// or "ch" is missing, not a string, empty, or has a part that is not a number in range.
std::optional<RtHeader> parseHeader(const json& msg, std::string* error = nullptr);
// The same from the texts of the three members.
std::optional<RtHeader> parseHeaderTexts(const std::string& sf, const std::string& dv, const std::string& ch,
                                         std::string* error = nullptr);

// Parts with the separator between them; an empty list gives "".
std::string join(std::initializer_list<std::string> parts, char sep);
template <class Container>
std::string join(const Container& parts, char sep)
{
    std::string out;
    bool first = true;
    for (const auto& p : parts) {
        if (!first)
            out.push_back(sep);
        out.append(p);
        first = false;
    }
    return out;
}

// Cut at every separator like a line reader with sep as delimiter: "a++b" gives a, "", b;
// a trailing separator adds no empty part ("a+" gives a); "" gives no part.
std::list<std::string> split(std::string_view text, char sep);
std::vector<std::string> splitToVector(std::string_view text, char sep);

// Batch (code 62) of complete message texts, under a default header.
std::string buildSyncPack(const std::vector<std::string>& messages);
// The "list" of a batch.
std::vector<std::string> splitSyncList(const json& msg);

} // namespace rtmsg
