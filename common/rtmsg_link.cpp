// Framing of the local link.
#include "common/rtmsg_link.h"

#include <utility>

#include <fmt/format.h>

#include "common/FrameScanner.h"
#include "common/NumberText.h"

namespace rtmsg {

namespace {

bool isJsonSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

} // namespace

SplitResult splitMessages(std::string& buf, std::vector<json>& out)
{
    SplitResult r;
    if (buf.empty())
        return r;
    if (buf.front() != '{') {
        r.count = -1;
        r.error = "header error";
        return r;
    }
    // This view and the slices cut from it point into buf, so buf must not change inside the loop.
    // taken counts the bytes used up, and one erase after the loop removes them together.
    const std::string_view all(buf);
    std::size_t taken = 0;
    FrameScanner scanner;
    while (true) {
        // Blanks before an object go with it, as a parse of the text from here would take them.
        std::size_t start = taken;
        while (start < all.size() && isJsonSpace(all[start]))
            ++start;
        // Other text after an object ends the pass without an error. With "{}x" the first call
        // returns count 1 and leaves "x", and the next call answers -1 because "x" is now at the
        // front.
        if (start == all.size() || all[start] != '{')
            break;
        const FrameScanner::State st = scanner.scan(all.substr(start));
        // taken has not moved past this object, so its bytes stay in buf. The scanner is local, so
        // the next call scans the object again from its first byte.
        if (st == FrameScanner::State::Incomplete)
            break;
        const std::string_view text = all.substr(start, scanner.length());
        std::string why;
        json obj;
        if (st == FrameScanner::State::Closed && parseFrame(text, obj, why)) {
            out.push_back(std::move(obj));
            ++r.count;
        } else {
            // parseFrame is skipped for unbalanced text, so why is still empty here and the reason
            // has to come from the scanner.
            if (st == FrameScanner::State::Unbalanced)
                why = scanner.tooDeep() ? "object nested too deep" : "unbalanced brackets";
            // The post-increment lets only the first failure write the error: three bad objects
            // give dropped 3 and the reason of the first.
            if (r.dropped++ == 0)
                r.error = "bad message: " + why;
        }
        // Advances for parsed and dropped objects alike; otherwise a bad object would be met again
        // on the next turn and the loop would not end.
        taken = start + text.size();
        scanner.reset();
    }
    buf.erase(0, taken);
    return r;
}

// Each member packs two values around a "+": s 5 with fid 62 gives "sf" as "5+62". readHeader
// takes the first and last parts, so composeAddr survives the trip only if it contains no "+". An
// empty address is fine, since "+3" splits into "" and "3".
json buildHeader(const RtHeader& h, uint8_t fid)
{
    json j = json::object();
    j["sf"] = numtext::dec(h.s) + "+" + numtext::udec(fid);
    j["dv"] = h.composeAddr + "+" + numtext::udec(h.n);
    j["ch"] = numtext::udec(h.dir) + "+" + numtext::dec(h.index);
    return j;
}

json buildHeader(const RtHeader& h, RtFid fid)
{
    return buildHeader(h, fidByte(fid));
}

namespace {

// The first and last "+" part of a header member's text.
bool headerParts(const std::string& text, const char* key, std::string& first, std::string& last, std::string& why)
{
    const auto parts = splitToVector(text, '+');
    // Only an empty text splits into no parts, and front and back on an empty vector would be
    // undefined.
    if (parts.empty()) {
        why = fmt::format("\"{}\" is empty", key);
        return false;
    }
    // Middle parts are ignored, and a text without "+" serves as both: "7" gives first 7 and last
    // 7.
    first = parts.front();
    last = parts.back();
    return true;
}

// The text of a header member, which must be a string.
const std::string* headerText(const json& msg, const char* key, std::string& why)
{
    auto it = msg.find(key);
    if (it == msg.end()) {
        why = fmt::format("missing \"{}\"", key);
        return nullptr;
    }
    if (!it->is_string()) {
        why = fmt::format("\"{}\" is not a string", key);
        return nullptr;
    }
    // Points at the string inside msg instead of copying it, so msg must outlive the pointer.
    return &it->get_ref<const std::string&>();
}

// An unsigned 32-bit part ("0+300" gives 300; callers keep the low byte).
bool headerUInt(const std::string& part, const char* key, uint32_t& v, std::string& why)
{
    auto r = numtext::parseUInt32(part);
    if (!r) {
        why = fmt::format("\"{}\" part \"{}\" is not a number in range", key, part);
        return false;
    }
    v = *r;
    return true;
}

// The header from the members' texts, each read when its turn comes (text(key, why) gives
// nullptr with the reason when the member is missing or no string).
template <typename Text>
std::optional<RtHeader> readHeader(Text text, std::string* error)
{
    std::string why;
    // Captures why by reference, so every failing step must fill why before calling this.
    auto fail = [&]() -> std::optional<RtHeader> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    RtHeader h;
    std::string first, last;
    uint32_t u = 0;

    const std::string* sf = text("sf", why);
    if (sf == nullptr || !headerParts(*sf, "sf", first, last, why))
        return fail();
    // Written signed, read as unsigned: take both forms of a 32-bit number.
    if (auto si = numtext::parseInt32(first)) {
        h.s = *si;
    } else if (auto su = numtext::parseUInt32(first)) {
        // 4294967295 does not fit the signed form, so it lands here and becomes -1, the same 32
        // bits.
        h.s = static_cast<int32_t>(*su);
    } else {
        why = fmt::format("\"sf\" part \"{}\" is not a number in range", first);
        return fail();
    }
    if (!headerUInt(last, "sf", u, why))
        return fail();
    // Larger numbers wrap rather than fail: 300 is stored as 44. The n and dir fields below follow
    // the same rule.
    h.fid = static_cast<uint8_t>(u & 0xFF);

    const std::string* dv = text("dv", why);
    if (dv == nullptr || !headerParts(*dv, "dv", first, last, why))
        return fail();
    // Copied now because the "ch" step reuses first and last. The address is not checked and may
    // be empty.
    h.composeAddr = first;
    if (!headerUInt(last, "dv", u, why))
        return fail();
    h.n = static_cast<uint8_t>(u & 0xFF);

    const std::string* ch = text("ch", why);
    if (ch == nullptr || !headerParts(*ch, "ch", first, last, why))
        return fail();
    if (!headerUInt(first, "ch", u, why))
        return fail();
    h.dir = static_cast<uint8_t>(u & 0xFF);
    auto idx = numtext::parseInt32(last);
    if (!idx) {
        why = fmt::format("\"ch\" part \"{}\" is not a number in range", last);
        return fail();
    }
    h.index = *idx;
    return h;
}

} // namespace

std::optional<RtHeader> parseHeader(const json& msg, std::string* error)
{
    if (!msg.is_object()) {
        if (error)
            *error = "message is not an object";
        return std::nullopt;
    }
    return readHeader([&](const char* key, std::string& why) { return headerText(msg, key, why); }, error);
}

std::optional<RtHeader> parseHeaderTexts(const std::string& sf, const std::string& dv, const std::string& ch,
                                         std::string* error)
{
    return readHeader(
        [&](const char* key, std::string&) -> const std::string* {
            // The first letter is enough to tell "sf", "dv" and "ch" apart. A further key starting
            // with s or d would get the wrong text. The result is never null, so the reason
            // argument goes unused.
            return key[0] == 's' ? &sf : key[0] == 'd' ? &dv : &ch;
        },
        error);
}

std::string join(std::initializer_list<std::string> parts, char sep)
{
    // The explicit template argument selects the container version in the header. A plain
    // join(parts, sep) would prefer this overload and call itself without end.
    return join<std::initializer_list<std::string>>(parts, sep);
}

namespace {

template <class Out>
void splitInto(std::string_view text, char sep, Out& out)
{
    std::size_t pos = 0;
    // Stopping at the end of the text is what drops a trailing empty part: for "a+" pos becomes 2,
    // the size, and the loop ends after "a". A leading separator still gives an empty first part.
    while (pos < text.size()) {
        const std::size_t next = text.find(sep, pos);
        if (next == std::string_view::npos) {
            out.emplace_back(text.substr(pos));
            break;
        }
        out.emplace_back(text.substr(pos, next - pos));
        pos = next + 1;
    }
}

} // namespace

std::list<std::string> split(std::string_view text, char sep)
{
    std::list<std::string> out;
    splitInto(text, sep, out);
    return out;
}

std::vector<std::string> splitToVector(std::string_view text, char sep)
{
    std::vector<std::string> out;
    splitInto(text, sep, out);
    return out;
}

std::string buildSyncPack(const std::vector<std::string>& messages)
{
    json j = buildHeader(RtHeader(), RtFid::SyncPack);
    // The messages go in as JSON strings, not as nested objects, so dump escapes their quotes and
    // a receiver has to parse each one again after splitSyncList.
    j["list"] = messages;
    return dump(j);
}

std::vector<std::string> splitSyncList(const json& msg)
{
    const json& list = member(msg, "list");
    if (!list.is_array())
        throw PayloadError("\"list\" is not an array");
    std::vector<std::string> out;
    out.reserve(list.size());
    // One entry that is not a string throws and rejects the whole batch, so a caller gets either
    // every text or none. The texts themselves are not parsed here.
    for (const auto& t : list)
        out.push_back(readString(t, "list"));
    return out;
}

} // namespace rtmsg
