// Reads a meter message straight from its text: one pass over the bytes, no allocation but the
// address and the entries. It takes only what it is sure of (no escapes, exactly the four members)
// and leaves everything else to the general path; the link fuzzer checks that both read the same.
#include "common/MeterFrame.h"

#include <string>

#include "common/NumberText.h"
#include "common/RtFid.h"

namespace rtmsg {

namespace {

class Cursor
{
public:
    explicit Cursor(std::string_view text) : m_text(text) {}

    bool atEnd() const { return m_pos == m_text.size(); }
    void skipBlanks()
    {
        while (m_pos < m_text.size() && (m_text[m_pos] == ' ' || m_text[m_pos] == '\t' || m_text[m_pos] == '\n' ||
                                         m_text[m_pos] == '\r'))
            ++m_pos;
    }
    // The next byte after blanks is c: taken.
    bool take(char c)
    {
        skipBlanks();
        if (m_pos < m_text.size() && m_text[m_pos] == c) {
            ++m_pos;
            return true;
        }
        return false;
    }
    bool peek(char c)
    {
        skipBlanks();
        return m_pos < m_text.size() && m_text[m_pos] == c;
    }
    // A string without escapes and with valid UTF-8, as the JSON reader takes it; its bytes
    // between the quotes.
    bool string(std::string_view& out)
    {
        if (!take('"'))
            return false;
        const std::size_t start = m_pos;
        while (m_pos < m_text.size()) {
            const auto c = static_cast<unsigned char>(m_text[m_pos]);
            if (c == '"') {
                out = m_text.substr(start, m_pos - start);
                ++m_pos;
                return true;
            }
            if (c == '\\' || c < 0x20)
                return false; // escapes are the general reader's; control bytes are an error there
            if (c < 0x80) {
                ++m_pos;
                continue;
            }
            if (!utf8Sequence())
                return false;
        }
        return false;
    }

private:
    bool cont(std::size_t at, unsigned char lo = 0x80, unsigned char hi = 0xBF) const
    {
        if (at >= m_text.size())
            return false;
        const auto c = static_cast<unsigned char>(m_text[at]);
        return c >= lo && c <= hi;
    }
    // One multi-byte UTF-8 sequence at m_pos, by the ranges of the Unicode standard (table 3-7).
    bool utf8Sequence()
    {
        const auto c = static_cast<unsigned char>(m_text[m_pos]);
        std::size_t n = 0;
        if (c >= 0xC2 && c <= 0xDF)
            n = cont(m_pos + 1) ? 2 : 0;
        else if (c == 0xE0)
            n = cont(m_pos + 1, 0xA0, 0xBF) && cont(m_pos + 2) ? 3 : 0;
        else if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF)
            n = cont(m_pos + 1) && cont(m_pos + 2) ? 3 : 0;
        else if (c == 0xED)
            n = cont(m_pos + 1, 0x80, 0x9F) && cont(m_pos + 2) ? 3 : 0;
        else if (c == 0xF0)
            n = cont(m_pos + 1, 0x90, 0xBF) && cont(m_pos + 2) && cont(m_pos + 3) ? 4 : 0;
        else if (c >= 0xF1 && c <= 0xF3)
            n = cont(m_pos + 1) && cont(m_pos + 2) && cont(m_pos + 3) ? 4 : 0;
        else if (c == 0xF4)
            n = cont(m_pos + 1, 0x80, 0x8F) && cont(m_pos + 2) && cont(m_pos + 3) ? 4 : 0;
        m_pos += n;
        return n > 0;
    }

    std::string_view m_text;
    std::size_t m_pos = 0;
};

// The parts of a text cut at sep as the link's split reads them (a trailing separator adds no
// empty part, so "a+" has the one part "a"); calls part(text) for each until it returns false.
template <typename Part>
bool eachPart(std::string_view text, char sep, Part part)
{
    if (!text.empty() && text.back() == sep)
        text.remove_suffix(1);
    for (;;) {
        const std::size_t next = text.find(sep);
        if (!part(text.substr(0, next)))
            return false;
        if (next == std::string_view::npos)
            return true;
        text.remove_prefix(next + 1);
    }
}

// First and last part of a header member; false for an empty member (it has no part).
bool firstLast(std::string_view text, std::string_view& first, std::string_view& last)
{
    if (text.empty())
        return false;
    if (text.back() == '+')
        text.remove_suffix(1);
    first = text.substr(0, text.find('+'));
    const std::size_t lastSep = text.rfind('+');
    last = lastSep == std::string_view::npos ? text : text.substr(lastSep + 1);
    return true;
}

bool readHeader(std::string_view sf, std::string_view dv, std::string_view ch, RtHeader& h)
{
    std::string_view first, last;
    if (!firstLast(sf, first, last))
        return false;
    // Written signed, read as unsigned: both forms of a 32-bit number.
    if (auto si = numtext::parseInt32(first))
        h.s = *si;
    else if (auto su = numtext::parseUInt32(first))
        h.s = static_cast<int32_t>(*su);
    else
        return false;
    const auto fid = numtext::parseUInt32(last);
    if (!fid)
        return false;
    h.fid = static_cast<uint8_t>(*fid & 0xFF);

    if (!firstLast(dv, first, last))
        return false;
    const auto n = numtext::parseUInt32(last);
    if (!n)
        return false;
    h.composeAddr.assign(first.data(), first.size());
    h.n = static_cast<uint8_t>(*n & 0xFF);

    if (!firstLast(ch, first, last))
        return false;
    const auto dir = numtext::parseUInt32(first);
    const auto index = numtext::parseInt32(last);
    if (!dir || !index)
        return false;
    h.dir = static_cast<uint8_t>(*dir & 0xFF);
    h.index = *index;
    return true;
}

// "dir/chaidx/voltage/drcFlag", parts past the fourth ignored.
bool readEntry(std::string_view text, MeterEntry& e)
{
    int32_t v[4] = {};
    int i = 0;
    const bool ok = eachPart(text, '/', [&](std::string_view part) {
        if (i == 4)
            return true;
        const auto n = numtext::parseInt32(part);
        if (!n)
            return false;
        v[i++] = *n;
        return true;
    });
    if (!ok || i < 4)
        return false;
    e.dir = v[0];
    e.chaidx = v[1];
    e.voltage = static_cast<uint8_t>(static_cast<uint32_t>(v[2]) & 0xFF);
    e.drcFlag = v[3] != 0;
    return true;
}

} // namespace

bool readMeterFrame(std::string_view text, RtHeader& header, std::vector<MeterEntry>& entries)
{
    Cursor in(text);
    if (!in.take('{'))
        return false;
    std::string_view sf, dv, ch;
    bool seen[4] = {};
    std::vector<MeterEntry> out;
    for (int member = 0; member < 4; ++member) {
        if (member > 0 && !in.take(','))
            return false;
        std::string_view key;
        if (!in.string(key) || !in.take(':'))
            return false;
        const int which = key == "sf" ? 0 : key == "dv" ? 1 : key == "ch" ? 2 : key == "dt" ? 3 : -1;
        // Another member, or one twice (the tree would keep the last): not for this reader.
        if (which < 0 || seen[which])
            return false;
        seen[which] = true;
        if (which < 3) {
            if (!in.string(which == 0 ? sf : which == 1 ? dv : ch))
                return false;
            continue;
        }
        if (!in.take('['))
            return false;
        if (in.take(']'))
            continue;
        do {
            std::string_view entry;
            MeterEntry e;
            if (!in.string(entry) || !readEntry(entry, e))
                return false;
            out.push_back(e);
        } while (in.take(','));
        if (!in.take(']'))
            return false;
    }
    if (!in.take('}'))
        return false;
    in.skipBlanks();
    if (!in.atEnd())
        return false;
    RtHeader h;
    if (!readHeader(sf, dv, ch, h) || h.fid != fidByte(RtFid::Voltage))
        return false;
    header = std::move(h);
    entries = std::move(out);
    return true;
}

} // namespace rtmsg
