// What brael makes of one announcement datagram, given the bytes its sender left unconsumed:
// a deletion is only noted, a description is parsed and looked up in the stream table. Pure (no
// sockets, no logging): the service's reader applies the outcome.
#pragma once

#include <cstddef>
#include <string>

#include "backends/baselib/communicator.h"
#include "backends/braellib/ParseProto.h"
#include "backends/braellib/stream_table.h"
#include "common/kyv/aes67_ds.h"

class announcement_intake
{
public:
    struct outcome {
        enum class kind {
            deletion, // the datagram withdraws a session: never a stream, its bytes are dropped
            failed,   // no complete description yet: the bytes stay for the sender's next datagram
            known,    // a stream already reported
            fresh,    // a new stream, stored: report it
        };
        kind what = kind::failed;
        ParseResult parse;
        // known, fresh: the announced record; deletion: the withdrawn one when its text parses.
        kyv::aes67ptr stream;
        bool first_repeat = false; // known: the first announcement after the one reported
        kyv::aes67ptr evicted;     // fresh: the stream that gave way for it
        std::string trace;         // known, fresh: the parser's trace lines
    };

    explicit announcement_intake(std::size_t capacity = stream_table::kDefaultCapacity);

    // buffer holds the sender's unconsumed bytes with the new datagram (datagram bytes) last;
    // what the outcome used leaves it. note is the buffer's note: a sender whose bytes keep
    // failing is tested on its new bytes only, so a failing datagram costs its own size.
    outcome take(std::string& buffer, std::size_t datagram, qimo::coms::buffer_note& note);
    const stream_table& table() const { return m_table; }

private:
    stream_table m_table;
};
