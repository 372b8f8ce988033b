// Receive side of one local-link connection.
#include "common/LinkReceiver.h"

#include <utility>

#include <fmt/format.h>

#include "common/BytePreview.h"
#include "common/rtmsg_link.h"

namespace rtmsg {

namespace {

// Cuts a stream of bytes into JSON objects and reports what it finds, bad input included, as
// Received values. feed() appends the chunk to m_buf, passes over blanks and stray bytes between
// objects, lets m_scanner find where an object ends, then offers the text to take or parses it and
// its header. An unfinished object waits at the front of m_buf while m_scanner remembers how far
// it got, so the two must change together, as in clear().
bool isJsonSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

} // namespace

LinkReceiver::LinkReceiver(std::size_t cap) : m_cap(cap) {}

void LinkReceiver::clear()
{
    m_buf.clear();
    m_scanner.reset();
}

std::vector<Received> LinkReceiver::feed(std::string_view chunk)
{
    return feed(chunk, nullptr);
}

std::vector<Received> LinkReceiver::feed(std::string_view chunk, const std::function<bool(std::string_view)>& take)
{
    std::vector<Received> out;
    m_buf.append(chunk.data(), chunk.size());
    // The views below point into m_buf, so it must not change until the loop is done: this is why
    // consumed bytes are only counted in pos and erased once at the end.
    const std::string_view all(m_buf);
    std::size_t pos = 0;

    while (pos < all.size()) {
        // An object left open by an earlier call starts at pos 0, so its bytes must go straight to
        // the scanner and not be judged as the start of a message.
        if (!m_scanner.inObject()) {
            // Blanks between messages carry nothing; skip them whatever the chunking.
            while (pos < all.size() && isJsonSpace(all[pos]))
                ++pos;
            if (pos == all.size())
                break;
            if (all[pos] != '{') {
                // "header error": resynchronise at the next "{".
                std::size_t next = all.find('{', pos);
                if (next == std::string_view::npos)
                    next = all.size();
                Received r;
                r.kind = Received::Kind::HeaderError;
                r.dropped = next - pos;
                r.error = fmt::format("header error: dropped {} bytes before the next \"{{\": {}", r.dropped,
                                      bytePreview(all.substr(pos, r.dropped), 32));
                out.push_back(std::move(r));
                pos = next;
                continue;
            }
        }
        const FrameScanner::State st = m_scanner.scan(all.substr(pos));
        // pos still stands on the object's "{", so the erase below keeps the whole object and the
        // scanner's count goes on matching the buffer.
        if (st == FrameScanner::State::Incomplete)
            break;
        const std::string_view text = all.substr(pos, m_scanner.length());
        // Read before reset(), which clears the flag that tells the two Unbalanced cases apart.
        const bool tooDeep = m_scanner.tooDeep();
        m_scanner.reset();
        pos += text.size();

        // A text over the cap or not properly closed is not offered, so it ends up in the error
        // reports below even when take is set.
        if (take && st == FrameScanner::State::Closed && text.size() <= m_cap && take(text))
            continue;
        Received r;
        std::string why;
        if (text.size() > m_cap) {
            // Arrived whole in one read: still never parsed.
            r.kind = Received::Kind::Overflow;
            r.dropped = text.size();
            r.error = fmt::format("message of {} bytes over the {} byte cap dropped unparsed", text.size(), m_cap);
        } else if (st == FrameScanner::State::Closed && parseFrame(text, r.msg, why)) {
            if (auto h = parseHeader(r.msg, &why)) {
                r.header = std::move(*h);
            } else {
                r.kind = Received::Kind::BadHeader;
                r.error = "bad header, message skipped: " + why;
            }
        } else {
            if (st == FrameScanner::State::Unbalanced)
                why = tooDeep ? "object nested too deep" : "unbalanced brackets";
            r.kind = Received::Kind::BadMessage;
            r.dropped = text.size();
            r.msg = json();
            r.error = fmt::format("bad message, dropped {} bytes: {}", text.size(), why);
        }
        out.push_back(std::move(r));
    }

    // Scanner positions are relative to the open object, which now moves to the front.
    m_buf.erase(0, pos);
    // Checked after the erase, so just the unfinished object counts: a chunk of many complete
    // messages may exceed the cap in total without an overflow.
    if (m_buf.size() > m_cap) {
        Received r;
        r.kind = Received::Kind::Overflow;
        r.dropped = m_buf.size();
        r.error =
            fmt::format("receive buffer over {} bytes: dropped {} bytes of an unfinished message", m_cap, m_buf.size());
        out.push_back(std::move(r));
        clear();
    }
    return out;
}

} // namespace rtmsg
