// Rate limit of repeated log lines.
#include "backends/baselib/repeat_gate.h"

namespace qimo {

// Decides which repeated lines are written by counting them per key in time windows. pass opens a
// slot at a key's first line and, when a line arrives after the window closed, hands back the
// suppressed count and restarts the slot. due does this for keys that have gone quiet, erasing
// their slots, so a count is handed out once, by whichever call comes first.
repeat_gate::repeat_gate(clock::duration window, std::size_t maxKeys) : m_window(window), m_maxKeys(maxKeys) {}

repeat_gate::verdict repeat_gate::pass(const std::string& key, std::size_t burst, clock::time_point now)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_slots.find(key);
    if (it == m_slots.end()) {
        if (m_slots.size() >= m_maxKeys) {
            // Make room from windows that closed with nothing to report.
            for (auto i = m_slots.begin(); i != m_slots.end();)
                i = now - i->second.opened >= m_window && i->second.suppressed == 0 ? m_slots.erase(i) : std::next(i);
            // Slots with an unreported count were kept, so the map can still be full; the line
            // then passes uncounted.
            if (m_slots.size() >= m_maxKeys)
                return {true, 0};
        }
        it = m_slots.emplace(key, slot{now, 0, 0}).first;
    }
    verdict v;
    slot& s = it->second;
    // With burst 1 and a 60 s window, lines at 0, 10 and 20 s give one written and two counted; a
    // line at 65 s is written, returns 2 and opens a window at 65 s.
    if (now - s.opened >= m_window) {
        v.suppressed = s.suppressed;
        s = slot{now, 0, 0};
    }
    if (s.written < burst) {
        ++s.written;
        v.write = true;
    } else {
        ++s.suppressed;
    }
    return v;
}

std::vector<repeat_gate::summary> repeat_gate::due(clock::time_point now)
{
    std::vector<summary> out;
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto it = m_slots.begin(); it != m_slots.end();) {
        if (now - it->second.opened < m_window) {
            ++it;
            continue;
        }
        if (it->second.suppressed > 0)
            out.push_back({it->first, it->second.suppressed});
        // A closed window is forgotten: the key's next line opens a new one and is written.
        it = m_slots.erase(it);
    }
    return out;
}

std::optional<repeat_gate::clock::time_point> repeat_gate::next_due() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::optional<clock::time_point> next;
    for (const auto& [key, s] : m_slots)
        if (s.suppressed > 0 && (!next || s.opened + m_window < *next))
            next = s.opened + m_window;
    return next;
}

} // namespace qimo
