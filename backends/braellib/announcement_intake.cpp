// What brael makes of one announcement datagram.
#include "backends/braellib/announcement_intake.h"

#include <algorithm>
#include <string_view>

#include "backends/braellib/SapHeader.h"

announcement_intake::announcement_intake(std::size_t capacity) : m_table(capacity) {}

announcement_intake::outcome announcement_intake::take(std::string& buffer, std::size_t datagram,
                                                       qimo::coms::buffer_note& note)
{
    outcome out;
    datagram = std::min(datagram, buffer.size());
    const std::size_t start = buffer.size() - datagram;
    if (SapHeader::isDeletion(std::string_view(buffer).substr(start))) {
        out.what = outcome::kind::deletion;
        // Only to name it in the log: a deletion that parses says which stream went.
        auto withdrawn = kyv::aes67_ds::create();
        ParseResult parsed;
        std::string trace;
        ParseProto(*withdrawn, parsed, buffer.substr(start), trace);
        if (parsed.ok)
            out.stream = std::move(withdrawn);
        // What the sender left before it stays for its next announcement.
        buffer.erase(start);
        return out;
    }
    // A note made on exactly the bytes before this datagram holds their tokens: only the new bytes
    // (and the end of the old ones, where a token may have begun) are looked at again.
    const std::string_view all(buffer);
    const uint32_t bits = note.size == start && start > 0
                              ? note.bits | ParseProtoTokens(all.substr(start - std::min(start, kParseProtoTokenReach - 1)))
                              : ParseProtoTokens(all);
    note = {buffer.size(), bits};
    if (bits != kParseProtoAllTokens) {
        out.what = outcome::kind::failed;
        out.parse = {false, 0, "failed"};
        return out;
    }
    out.stream = kyv::aes67_ds::create();
    ParseProto(*out.stream, out.parse, buffer, out.trace);
    if (!out.parse.ok) {
        out.what = outcome::kind::failed;
        out.stream.reset();
        return out;
    }
    note = {};
    const stream_table::seen seen = m_table.see(out.stream);
    out.what = seen.is_new ? outcome::kind::fresh : outcome::kind::known;
    out.first_repeat = seen.first_repeat;
    out.evicted = seen.evicted;
    buffer.erase(0, static_cast<std::size_t>(std::min<uint64_t>(out.parse.length, buffer.size())));
    return out;
}
