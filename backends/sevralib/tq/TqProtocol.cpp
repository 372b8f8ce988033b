// TQ508RW / TQ61W protocol basics: code tables, reply framing and the full-fetch request lists.
#include "backends/sevralib/tq/TqProtocol.h"

#include "backends/sevralib/tq/TqRequests.h"

namespace sevra {

ProcAddr inputAddr()
{
    ProcAddr a;
    a.portIndex = kInputPortIndex;
    a.isOutput = false;
    return a;
}

ProcAddr outputAddr(int32_t output)
{
    ProcAddr a;
    a.portIndex = output;
    a.isOutput = true;
    return a;
}

namespace {

// emplace keeps the first key seen for a value, so two keys sharing one value would lose the
// larger key. The tables below have distinct values, which makes the way back exact; keep that
// when adding a pair.
template <class K, class V>
std::map<V, K> inverted(const std::map<K, V>& m)
{
    std::map<V, K> r;
    for (const auto& [k, v] : m)
        r.emplace(v, k);
    return r;
}

template <class K, class V>
std::optional<V> lookup(const std::map<K, V>& m, K key)
{
    auto it = m.find(key);
    if (it == m.end())
        return std::nullopt;
    return it->second;
}

} // namespace

const std::map<uint8_t, uint32_t>& hlpfCodeToDev()
{
    // The link codes have gaps: 4 becomes unit code 3 and 17 becomes 9, but 3 is absent and
    // hlpfToDev(3) gives nullopt. Link code 0 maps to 255, and 255 maps back to 0.
    static const std::map<uint8_t, uint32_t> table{
        {0, 255}, {1, 1}, {2, 2}, {4, 3}, {6, 4}, {8, 5}, {10, 6}, {12, 7}, {14, 8}, {17, 9}, {18, 10},
    };
    return table;
}

const std::map<uint32_t, uint8_t>& hlpfCodeFromDev()
{
    // Derived from the forward table on first use, so a pair is entered in one place and no
    // start-up order between files matters.
    static const std::map<uint32_t, uint8_t> table = inverted(hlpfCodeToDev());
    return table;
}

const std::map<uint8_t, uint32_t>& peqTypeToDev()
{
    static const std::map<uint8_t, uint32_t> table{{0, 7}, {1, 0}, {3, 2}, {4, 1}};
    return table;
}

const std::map<uint32_t, uint8_t>& peqTypeFromDev()
{
    static const std::map<uint32_t, uint8_t> table = inverted(peqTypeToDev());
    return table;
}

std::optional<uint32_t> hlpfToDev(uint8_t linkCode)
{
    return lookup(hlpfCodeToDev(), linkCode);
}
std::optional<uint8_t> hlpfFromDev(uint32_t devCode)
{
    return lookup(hlpfCodeFromDev(), devCode);
}
std::optional<uint32_t> peqToDev(uint8_t linkType)
{
    return lookup(peqTypeToDev(), linkType);
}
std::optional<uint8_t> peqFromDev(uint32_t devType)
{
    return lookup(peqTypeFromDev(), devType);
}

const TypeTable& peqTypeTable()
{
    // Holds references only. They stay valid because both maps are function-local statics that are
    // never rebuilt.
    static const TypeTable table{peqTypeToDev(), peqTypeFromDev()};
    return table;
}

const TypeTable& filterTypeTable()
{
    static const TypeTable table{hlpfCodeToDev(), hlpfCodeFromDev()};
    return table;
}

namespace {

// Index one past the "}" that closes the object opening at buffer[0], or npos while it is incomplete.
// Strings are skipped with their escapes, so braces inside texts do not count.
size_t objectEnd(const std::string& buffer)
{
    // Braces and brackets share one depth count, and their kinds are not matched; the parse
    // afterwards finds such errors. For {"a":[1]} the depth goes 1, 2, 1, and the last closer at
    // index 8 returns 9.
    size_t depth = 0;
    bool inString = false;
    for (size_t i = 0; i < buffer.size(); ++i) {
        const char c = buffer[i];
        if (inString) {
            // Skips the escaped character, so an escaped quote does not end the string. If the
            // backslash is the last byte so far, the loop simply ends and the object counts as
            // incomplete.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
            continue;
        }
        switch (c) {
            case '"': inString = true; break;
            case '{':
            case '[': ++depth; break;
            case '}':
            case ']':
                // A stray closer ends the top level too; the parse then tells whether it was an object.
                if (depth <= 1)
                    return i + 1;
                --depth;
                break;
            default: break;
        }
    }
    return std::string::npos;
}

} // namespace

qimo::IoResult takeDeviceReply(std::string& buffer, nlohmann::json& reply)
{
    qimo::IoResult r;
    if (buffer.empty())
        return r;
    // Checked before the scan, which relies on an opening brace at index 0. Leading white space is
    // refused as well.
    if (buffer.front() != '{') {
        r.code = -1;
        r.text = "header error";
        return r;
    }
    const size_t end = objectEnd(buffer);
    if (end == std::string::npos)
        return r;
    // The last argument turns parse exceptions off; bad text gives a discarded value, which fails
    // the is_object test below.
    nlohmann::json parsed =
        nlohmann::json::parse(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(end), nullptr, false);
    if (!parsed.is_object()) {
        // The code stays 0, as for an incomplete object, so only the text tells the two apart. The
        // bytes remain in the buffer, and another call on the same buffer gives the same result
        // until the caller removes them.
        reply = nlohmann::json(nlohmann::json::value_t::discarded);
        r.text = "bad object";
        return r;
    }
    reply = std::move(parsed);
    // Only the parsed object is removed. Bytes of a following reply stay at the front for the next
    // call, so a caller can repeat until the code is no longer 1.
    buffer.erase(0, end);
    r.code = 1;
    r.text = "succ";
    return r;
}

std::string opsOf(const nlohmann::json& reply)
{
    if (!reply.is_object())
        return {};
    auto it = reply.find("ops");
    if (it == reply.end() || !it->is_string())
        return {};
    return it->get<std::string>();
}

std::string zeroText()
{
    return std::string(kZeroTextLength, '0');
}

bool isTq508rwName(const nlohmann::json& reply)
{
    if (!reply.is_object())
        return false;
    auto it = reply.find("name");
    if (it == reply.end() || !it->is_string())
        return false;
    const std::string& name = it->get_ref<const std::string&>();
    return name.find("TQ508RW") != std::string::npos || name.find("tq508rw") != std::string::npos;
}

std::string tcpLengthPrefix(const std::string& text)
{
    const auto n = static_cast<uint32_t>(text.size());
    std::string out(4, '\0');
    // Shifting makes the order independent of the host: a text of 300 bytes (0x012C) gets the
    // prefix 2C 01 00 00.
    for (int i = 0; i < 4; ++i)
        out[static_cast<size_t>(i)] = static_cast<char>((n >> (8 * i)) & 0xFFu);
    return out;
}

namespace {

void addProc(std::vector<std::string>& list, const ProcAddr& a, std::initializer_list<const char*> procs)
{
    for (const char* p : procs)
        list.push_back(encodeDelay(p, a, 0, false)); // every block's get form is the same text
}

void addBypass(std::vector<std::string>& list, const ProcAddr& a, std::initializer_list<const char*> procs)
{
    for (const char* p : procs)
        list.push_back(encodeProcBypass(p, a, 0, false));
}

void addBands(std::vector<std::string>& list, const ProcAddr& a, const char* proc, int count)
{
    for (int b = 0; b < count; ++b) {
        PeqBand band;
        // Only the band number is filled in; the other values keep their defaults, since this is
        // the get form.
        band.band = static_cast<uint8_t>(b);
        list.push_back(encodeBorderEq(proc, a, band, false));
    }
}

void addPortArrays(std::vector<std::string>& list)
{
    const ProcAddr in = inputAddr();
    list.push_back(encodeMute(in, 0, false));
    list.push_back(encodeInverse(in, 0, false));
    list.push_back(encodeGainDb(in, 0.0, false));
}

} // namespace

namespace tq508rw {

std::vector<std::string> buildQueryList()
{
    // The list has 1 multicast query, 3 port arrays, 9 input requests, 17 for output 0 and 1 for
    // the preset names, 31 in all. A change here also alters the count given in the header.
    const ProcAddr in = inputAddr();
    const ProcAddr out = outputAddr(0);
    std::vector<std::string> list;
    list.push_back(encodeGetAllMcastRx(0));
    addPortArrays(list);
    addBands(list, in, "0", 4);
    addProc(list, in, {"1", "2"});
    addBypass(list, in, {"0", "1", "2"});
    addProc(list, out, {"0"});
    addBands(list, out, "1", 6);
    addProc(list, out, {"2", "3", "4", "5"});
    addBypass(list, out, {"0", "1", "2", "3", "4", "5"});
    list.push_back(encodeGetConfigNameArr());
    return list;
}

} // namespace tq508rw

namespace tq61w {

std::vector<std::string> buildQueryList()
{
    const ProcAddr in = inputAddr();
    std::vector<std::string> list;
    // The only request here built with true, so it sets a value instead of asking for one. It
    // moves the multicast query to index 1, which fetchDeviceData repeats as announcedIndex.
    list.push_back(encodeProcBypass("9", in, 1, true));
    list.push_back(encodeGetAllMcastRx(0));
    addPortArrays(list);
    addBands(list, in, "0", 16);
    // Block 0 is missing because the 16 band requests above cover it, and block 5 because it is
    // the FIR, which is fetched over TCP. Its bypass is still asked for below.
    addProc(list, in, {"1", "2", "3", "6", "7", "4", "8", "9"});
    addBypass(list, in, {"0", "1", "2", "3", "6", "7", "4", "8", "9", "5"});
    // Each output adds 1 + 7 + 4 + 6 = 18 requests, so the total is 39 + 36 + 1 = 76.
    for (int32_t n = 0; n < 2; ++n) {
        const ProcAddr out = outputAddr(n);
        addProc(list, out, {"0"});
        addBands(list, out, "1", 7);
        addProc(list, out, {"2", "3", "4", "5"});
        addBypass(list, out, {"0", "1", "2", "3", "4", "5"});
    }
    list.push_back(encodeGetConfigNameArr());
    return list;
}

} // namespace tq61w

} // namespace sevra
