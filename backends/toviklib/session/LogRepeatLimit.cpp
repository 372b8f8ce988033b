// Rate limit of log lines that repeat: the first of a run is written, the rest are counted, and
// the count goes out with the next one let through.
#include "backends/toviklib/session/LogRepeatLimit.h"

#include <algorithm>

namespace tovik {

LogRepeatLimit::LogRepeatLimit(Clock::duration window, std::size_t maxKeys)
    : m_window(window), m_maxKeys(std::max<std::size_t>(maxKeys, 1))
{
}

LogRepeatLimit::Verdict LogRepeatLimit::hit(const std::string& key, Clock::time_point now)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_entries.find(key);
    if (it == m_entries.end()) {
        if (m_entries.size() >= m_maxKeys) {
            const auto quiet = std::min_element(m_entries.begin(), m_entries.end(), [](const auto& a, const auto& b) {
                return a.second.seen < b.second.seen;
            });
            m_entries.erase(quiet);
        }
        m_entries.emplace(key, Entry{now, now, 0});
        return {true, 0};
    }
    Entry& e = it->second;
    e.seen = now;
    if (now - e.written < m_window) {
        ++e.suppressed;
        return {false, 0};
    }
    Verdict v{true, e.suppressed};
    e.written = now;
    e.suppressed = 0;
    return v;
}

} // namespace tovik
