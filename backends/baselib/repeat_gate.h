// Rate limit of repeated log lines: under one key, at most a few lines a window are written and the
// rest only counted; the count is handed back once the window has closed. Pure (the caller gives
// the time) and thread-safe.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qimo {

class repeat_gate
{
public:
    using clock = std::chrono::steady_clock;

    struct verdict {
        bool write = false;
        // Lines of this key not written in its window that just closed: report them first.
        uint64_t suppressed = 0;
    };
    struct summary {
        std::string key;
        uint64_t suppressed = 0;
    };

    // Keys past maxKeys are not tracked: their lines are written (the keys in use are few).
    explicit repeat_gate(clock::duration window = std::chrono::seconds(60), std::size_t maxKeys = 256);

    // A line under key at now: written while the key's window has written fewer than burst lines.
    verdict pass(const std::string& key, std::size_t burst, clock::time_point now);
    // The keys whose window has closed with lines suppressed; their counts restart.
    std::vector<summary> due(clock::time_point now);
    // When the next due() has something to hand back; none while nothing is suppressed.
    std::optional<clock::time_point> next_due() const;
    clock::duration window() const { return m_window; }

private:
    struct slot {
        clock::time_point opened;
        std::size_t written = 0;
        uint64_t suppressed = 0;
    };

    const clock::duration m_window;
    const std::size_t m_maxKeys;
    mutable std::mutex m_mutex;
    std::map<std::string, slot> m_slots;
};

} // namespace qimo
