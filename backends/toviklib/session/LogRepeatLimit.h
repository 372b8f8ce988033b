// Rate limit of log lines that repeat: the first of a run is written, the rest are counted, and
// the count goes out with the next one let through.
#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>

namespace tovik {

// Lines are told apart by a key the caller picks (the line's kind and its sender, say). Safe to
// call from any thread.
class LogRepeatLimit
{
public:
    using Clock = std::chrono::steady_clock;

    struct Verdict {
        bool write = false;
        // Lines of the key held back since the last one written (only set when write is true).
        std::size_t suppressed = 0;
    };

    // At most one line per key and window; at most maxKeys keys are remembered (the one quiet
    // for longest gives way), so a flood of distinct senders costs bounded memory.
    explicit LogRepeatLimit(Clock::duration window = std::chrono::seconds(10), std::size_t maxKeys = 256);

    Verdict hit(const std::string& key, Clock::time_point now = Clock::now());

private:
    struct Entry {
        Clock::time_point written;
        Clock::time_point seen;
        std::size_t suppressed = 0;
    };

    const Clock::duration m_window;
    const std::size_t m_maxKeys;
    std::mutex m_mutex;
    std::map<std::string, Entry> m_entries;
};

} // namespace tovik
