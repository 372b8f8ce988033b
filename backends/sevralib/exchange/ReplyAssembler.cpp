// Cuts one unit's replies out of the datagrams it sent: whole replies, split ones, and junk.
#include "backends/sevralib/exchange/ReplyAssembler.h"

namespace sevra {

namespace {

// The bytes as one JSON object, or nullopt (no exception: the bytes come from the network).
std::optional<nlohmann::json> objectOf(std::string_view bytes)
{
    nlohmann::json j = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (!j.is_object())
        return std::nullopt;
    return j;
}

} // namespace

ReplyAssembler::Fed ReplyAssembler::feed(std::string_view datagram)
{
    if (!m_pending.empty()) {
        // The next part of a split reply, or a reply of its own that ends the unfinished one.
        if (!datagram.empty() && datagram.front() == '{')
            m_lastStart = m_pending.size();
        m_pending.append(datagram.data(), datagram.size());
        ++m_parts;
        if (auto joined = objectOf(m_pending)) {
            m_ready.push_back(std::move(*joined));
            m_pending.clear();
            return Fed::Reply;
        }
        // Or the unfinished bytes were junk and a reply began with a later datagram.
        if (m_lastStart > 0) {
            if (auto later = objectOf(std::string_view(m_pending).substr(m_lastStart))) {
                m_ready.push_back(std::move(*later));
                m_pending.clear();
                ++m_dropped;
                return Fed::Reply;
            }
        }
        if (m_pending.size() > kMaxPending || m_parts >= kMaxParts) {
            m_pending.clear();
            ++m_dropped;
            return Fed::Dropped;
        }
        return Fed::Pending;
    }
    if (auto whole = objectOf(datagram)) {
        m_ready.push_back(std::move(*whole));
        return Fed::Reply;
    }
    if (!datagram.empty() && datagram.front() == '{' && datagram.size() <= kMaxPending) {
        m_pending.assign(datagram.data(), datagram.size());
        m_lastStart = 0;
        m_parts = 1;
        return Fed::Pending;
    }
    ++m_dropped;
    return Fed::Dropped;
}

std::optional<nlohmann::json> ReplyAssembler::take()
{
    if (m_ready.empty())
        return std::nullopt;
    nlohmann::json j = std::move(m_ready.front());
    m_ready.pop_front();
    return j;
}

} // namespace sevra
