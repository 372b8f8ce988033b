// The streams brael has reported, keyed by devaddr, at most a fixed number. When it is full the
// stream not seen the longest gives way, taken first from the streams seen only once: a stream
// that keeps announcing outlives any flood of one-off announcements.
#pragma once

#include <cstddef>
#include <list>
#include <string>
#include <unordered_map>

#include "common/kyv/aes67_ds.h"

class stream_table
{
public:
    static constexpr std::size_t kDefaultCapacity = 4096;

    struct seen {
        bool is_new = false;       // stored now: report it
        bool first_repeat = false; // known, and announced again for the first time
        kyv::aes67ptr evicted;     // the stream that gave way for it, when the table was full
    };

    explicit stream_table(std::size_t capacity = kDefaultCapacity);

    // One announcement of the stream: stores it when new (the stored record of a known stream
    // is kept as it was), and marks it seen now.
    seen see(const kyv::aes67ptr& stream);
    bool contains(const std::string& devaddr) const { return m_entries.count(devaddr) != 0; }
    std::size_t size() const { return m_entries.size(); }
    std::size_t capacity() const { return m_capacity; }

private:
    using order = std::list<std::string>; // least recently seen first

    struct entry {
        kyv::aes67ptr stream;
        bool again = false; // in m_again (seen more than once), else in m_once
        order::iterator at;
    };

    std::size_t m_capacity;
    std::unordered_map<std::string, entry> m_entries;
    order m_once;
    order m_again;
};
