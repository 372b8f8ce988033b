// Finds where the JSON object at the front of a link buffer ends, in one pass that can be
// resumed when more bytes arrive (string, escape and nesting state are kept).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace rtmsg {

class FrameScanner
{
public:
    // Deeper objects are cut but not parsed: no message of the system nests beyond a few
    // levels, and copying or dumping a very deep value recurses once per level.
    static constexpr std::size_t kMaxDepth = 256;

    enum class State {
        Incomplete, // the object has not closed yet
        Closed,     // the object closed with "}" at length() - 1
        Unbalanced, // "]" closed the object, or it nests deeper than kMaxDepth
    };

    // data starts at the object's "{"; it is the same object as on the previous call with
    // more bytes appended (bytes scanned before are not scanned again).
    State scan(std::string_view data);
    // Length of the object once scan() returned Closed or Unbalanced.
    std::size_t length() const { return m_done; }
    bool tooDeep() const { return m_tooDeep; }
    // True while an object is open (scan() returned Incomplete).
    bool inObject() const { return m_done > 0; }
    void reset();

private:
    std::size_t m_done = 0; // bytes of the object scanned so far
    std::size_t m_depth = 0;
    bool m_inString = false;
    bool m_escape = false;
    bool m_tooDeep = false;
};

// Parses one cut object; false with the reason (kept short for a log line) when it does not.
bool parseFrame(std::string_view text, nlohmann::json& out, std::string& why);

} // namespace rtmsg
