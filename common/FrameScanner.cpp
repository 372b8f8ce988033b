// Resumable end-of-object scan over a link buffer.
#include "common/FrameScanner.h"

namespace rtmsg {

void FrameScanner::reset()
{
    *this = FrameScanner();
}

FrameScanner::State FrameScanner::scan(std::string_view data)
{
    // Work on locals: stores to members through a char buffer would be reloaded every byte.
    const char* const p = data.data();
    const std::size_t n = data.size();
    std::size_t i = m_done;
    std::size_t depth = m_depth;
    bool inString = m_inString;
    bool tooDeep = m_tooDeep;
    if (m_escape && i < n) {
        m_escape = false;
        ++i;
    }
    while (i < n) {
        if (inString) {
            // Most bytes of a batch message are string content: skip them in a tight loop.
            while (i < n && p[i] != '"' && p[i] != '\\')
                ++i;
            if (i == n)
                break;
            if (p[i] == '"') {
                inString = false;
                ++i;
            } else if (i + 1 < n) {
                i += 2;
            } else {
                m_escape = true; // the escaped byte is in the next chunk
                i = n;
            }
            continue;
        }
        const char c = p[i++];
        if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            if (++depth > kMaxDepth)
                tooDeep = true;
        } else if (c == '}' || c == ']') {
            if (--depth == 0) {
                m_done = i;
                m_depth = 0;
                m_inString = false;
                m_tooDeep = tooDeep;
                return (c == '}' && !tooDeep) ? State::Closed : State::Unbalanced;
            }
        }
    }
    m_done = n;
    m_depth = depth;
    m_inString = inString;
    m_tooDeep = tooDeep;
    return State::Incomplete;
}

bool parseFrame(std::string_view text, nlohmann::json& out, std::string& why)
{
    try {
        out = nlohmann::json::parse(text.begin(), text.end());
        return true;
    } catch (const nlohmann::json::exception& e) {
        // The library quotes the bytes it read last, which can be a whole string value.
        constexpr std::size_t kMax = 200;
        const std::string_view w = e.what();
        why = std::string(w.substr(0, kMax));
        if (w.size() > kMax)
            why += "...";
        return false;
    }
}

} // namespace rtmsg
