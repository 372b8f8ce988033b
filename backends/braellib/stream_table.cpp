// The streams brael has reported.
#include "backends/braellib/stream_table.h"

// Finds a stream by devaddr and keeps it in one of two recency lists; each map entry holds its
// list position, so refreshing and evicting need no scan.
stream_table::stream_table(std::size_t capacity) : m_capacity(capacity == 0 ? 1 : capacity) {}

stream_table::seen stream_table::see(const kyv::aes67ptr& stream)
{
    seen r;
    const auto known = m_entries.find(stream->devaddr);
    if (known != m_entries.end()) {
        entry& e = known->second;
        r.first_repeat = !e.again;
        // splice moves the node without copying, so e.at stays valid. It needs the list that holds
        // the node now, hence again is set only afterwards.
        m_again.splice(m_again.end(), e.again ? m_again : m_once, e.at);
        e.again = true;
        return r;
    }
    if (m_entries.size() >= m_capacity) {
        order& from = m_once.empty() ? m_again : m_once;
        const auto victim = m_entries.find(from.front());
        r.evicted = victim->second.stream;
        m_entries.erase(victim);
        from.pop_front();
    }
    m_once.push_back(stream->devaddr);
    m_entries.emplace(stream->devaddr, entry{stream, false, std::prev(m_once.end())});
    r.is_new = true;
    return r;
}
