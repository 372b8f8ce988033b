// Cuts one unit's replies out of the datagrams it sent: whole replies, split ones, and junk.
#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace sevra {

// A unit sends each reply as one datagram; one cut into several is joined again. A datagram that
// is neither (bytes that do not parse) is dropped, and so are unfinished bytes that a later reply
// overtakes: nothing of them can still be a reply. Each datagram is parsed at most three times
// with what is pending, and an unfinished reply spans at most kMaxParts datagrams, so the work
// stays linear in the bytes fed.
class ReplyAssembler
{
public:
    // An unfinished reply longer than this, or in more datagrams, is no reply: it is dropped.
    static constexpr std::size_t kMaxPending = 64 * 1024;
    static constexpr int kMaxParts = 16;

    enum class Fed { Reply, Pending, Dropped };

    // One datagram of the unit.
    Fed feed(std::string_view datagram);

    bool hasReply() const { return !m_ready.empty(); }
    // The oldest reply not yet taken.
    std::optional<nlohmann::json> take();
    // Nothing came that is or may become a reply.
    bool idle() const { return m_ready.empty() && m_pending.empty(); }
    // Datagrams (and unfinished replies) dropped so far.
    std::size_t dropped() const { return m_dropped; }

private:
    std::deque<nlohmann::json> m_ready;
    std::string m_pending;
    // Where the latest datagram that opened an object begins in m_pending (0: only the first).
    std::size_t m_lastStart = 0;
    int m_parts = 0; // datagrams in m_pending
    std::size_t m_dropped = 0;
};

} // namespace sevra
