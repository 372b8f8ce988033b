// Receive side of one local-link connection: bytes in as they arrive, complete messages out,
// with one recovery for every receiver (GUI server and backend link alike).
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/FrameScanner.h"
#include "common/RtHeader.h"
#include "common/rtmsg_json.h"

namespace rtmsg {

// One thing a chunk completed, in stream order.
struct Received {
    enum class Kind {
        Message,     // msg and header are set
        HeaderError, // bytes before the next "{" were dropped
        BadMessage,  // a complete object that does not parse was dropped
        BadHeader,   // msg parsed but its header did not; msg is set, skip it
        Overflow,    // the buffer passed its cap and was dropped
    };
    Kind kind = Kind::Message;
    json msg;
    RtHeader header;
    std::string error;       // one line for the receiver's log (all kinds but Message)
    std::size_t dropped = 0; // bytes dropped (HeaderError, BadMessage, Overflow)

    bool ok() const { return kind == Kind::Message; }
};

// Use, per connection:
//     for (auto& r : m_rx.feed(chunk)) {
//         if (r.ok()) dispatch(r.header, r.msg);  // catch std::exception from payload readers
//         else log(r.error);                      // and carry on
//     }
class LinkReceiver
{
public:
    static constexpr std::size_t kDefaultCap = 16u * 1024u * 1024u;

    explicit LinkReceiver(std::size_t cap = kDefaultCap);

    // Appends one chunk and returns everything it completes. All of it has left the buffer
    // before the call returns, so a handler may feed this receiver again (nested event loop).
    // Not thread-safe: one receiver per connection, fed from the thread that reads it.
    std::vector<Received> feed(std::string_view chunk);
    // The same, but each complete message text is first offered to take(text): one it takes
    // (returns true) is neither parsed nor returned. take must not feed this receiver.
    std::vector<Received> feed(std::string_view chunk, const std::function<bool(std::string_view text)>& take);

    // Bytes waiting for the rest of a message.
    std::size_t buffered() const { return m_buf.size(); }
    std::size_t cap() const { return m_cap; }
    void clear();

private:
    std::size_t m_cap;
    std::string m_buf;      // unconsumed bytes; an open object starts at index 0
    FrameScanner m_scanner; // state of the open object, so each byte is scanned once
};

} // namespace rtmsg
