// Resumable end-of-object scan over a link buffer.
#include "common/FrameScanner.h"

namespace rtmsg {

void FrameScanner::reset()
{
    *this = FrameScanner();
}

FrameScanner::State FrameScanner::scan(std::string_view data)
{
    const char* p = data.data();
    const std::size_t n = data.size();
    std::size_t i = m_done;
    while (i < n) {
        if (m_inString) {
            if (m_escape) {
                m_escape = false;
                ++i;
                continue;
            }
            // Most bytes of a batch message are string content: skip them in a tight loop.
            while (i < n && p[i] != '"' && p[i] != '\\')
                ++i;
            if (i == n)
                break;
            if (p[i] == '\\')
                m_escape = true;
            else
                m_inString = false;
            ++i;
            continue;
        }
        switch (p[i]) {
        case '"':
            m_inString = true;
            break;
        case '{':
        case '[':
            if (++m_depth > kMaxDepth)
                m_tooDeep = true;
            break;
        case '}':
        case ']':
            if (--m_depth == 0) {
                m_done = i + 1;
                return (p[i] == '}' && !m_tooDeep) ? State::Closed : State::Unbalanced;
            }
            break;
        default:
            break;
        }
        ++i;
    }
    m_done = n;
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
