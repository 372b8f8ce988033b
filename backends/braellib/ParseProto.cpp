// Session-description parser.
#include "backends/braellib/ParseProto.h"

#include <atomic>
#include <iterator>
#include <cstdio>
#include <optional>
#include <string_view>

namespace {

// Reads an SDP text for AES67 audio into an aes67_ds and reports the outcome in a ParseResult.
// Both ParseProto overloads go through parse, which checks for the required tokens and a minimum
// length, hands the lines one by one to interpret, then stores the raw text and derives the keys.
// A failed check leaves the stream untouched. The overloads differ only in the trace target: the
// shared g_trace file or the caller's string.
constexpr std::size_t kShortLimit = 300;

// Atomic so that the target can be changed while other threads parse. A parse loads it once, so
// its lines go to one stream, which must stay open until that parse ends.
std::atomic<std::FILE*> g_trace{stderr};

// Tokens an AES67 audio description has somewhere in it.
constexpr std::string_view kRequired[] = {
    "v=",         "o=",      "s=",        "i=",       "c=",           "t=",         "a=keywds:",
    "a=recvonly", "m=audio", "a=rtpmap:", "a=ptime:", "a=ts-refclk:", "a=mediaclk:"};

constexpr std::size_t longestToken()
{
    std::size_t n = 0;
    for (const auto t : kRequired)
        n = t.size() > n ? t.size() : n;
    return n;
}
// Thirteen tokens take bits 0 to 12, a full mask of 8191; a token added here alone stops the
// build.
static_assert(std::size(kRequired) == 13 && kParseProtoAllTokens == (1u << std::size(kRequired)) - 1,
              "one bit a token");
// The longest is "a=ts-refclk:" with 12 characters.
static_assert(longestToken() == kParseProtoTokenReach, "the reach is the longest token");

bool startsWith(std::string_view s, std::string_view p)
{
    // substr clips at the end of s, so a line shorter than the prefix just compares unequal.
    return s.substr(0, p.size()) == p;
}

// Unsigned decimal after leading blanks, stopping at the first non-digit; nullopt with no digit
// or past 32 bits (the line is then skipped).
std::optional<uint32_t> readUnsigned(std::string_view s)
{
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
        ++i;
    uint64_t v = 0;
    const std::size_t first = i;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        v = v * 10 + static_cast<uint64_t>(s[i] - '0');
        // Tested after each digit, so v stays small enough that the next step cannot overflow 64
        // bits, however long the number.
        if (v > 0xFFFFFFFFull)
            return std::nullopt;
    }
    if (i == first)
        return std::nullopt;
    return static_cast<uint32_t>(v);
}

// As "%d": blanks, an optional sign, digits; nullopt when it does not match or overflows int.
std::optional<int32_t> readInt(std::string_view s)
{
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r'))
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        negative = s[i++] == '-';
    int64_t v = 0;
    const std::size_t first = i;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        v = v * 10 + (s[i] - '0');
        // The bound is one above the largest int so that -2147483648 passes; the same digits
        // without a minus are refused below.
        if (v > 2147483648ll)
            return std::nullopt;
    }
    if (i == first || (!negative && v > 2147483647ll))
        return std::nullopt;
    return static_cast<int32_t>(negative ? -v : v);
}

void interpret(std::string_view line, kyv::aes67_ds& s)
{
    if (startsWith(line, "v=")) {
        return;
    } else if (startsWith(line, "o=")) {
        const auto blank = line.rfind(' ');
        if (blank != std::string_view::npos)
            s.aes67DevIp = std::string(line.substr(blank + 1));
    } else if (startsWith(line, "s=")) {
        s.aes67SessionName = std::string(line.substr(2));
    } else if (startsWith(line, "i=")) {
        // Reading stops at the first non-digit: "i=8 channels" gives 8, while "i=channels" leaves
        // the count as it was.
        if (const auto n = readInt(line.substr(2)))
            s.aes67ChannelCounts = *n;
    } else if (startsWith(line, "c=")) {
        const auto blank = line.rfind(' ');
        if (blank == std::string_view::npos) {
            s.aes67McastIp.clear();
        } else {
            const std::string_view tail = line.substr(blank + 1);
            // "c=IN IP4 group/32" gives "group"; without a slash, find returns npos and the whole
            // tail is taken.
            s.aes67McastIp = std::string(tail.substr(0, tail.find('/')));
        }
    } else if (startsWith(line, "t=") || startsWith(line, "a=recvonly") || startsWith(line, "a=ptime:") ||
               startsWith(line, "a=ts-refclk:")) {
        return;
    } else if (startsWith(line, "a=keywds:")) {
        s.aes67Keyword = std::string(line.substr(9));
    } else if (startsWith(line, "m=audio")) {
        // The port lies between the first two blanks: "m=audio 5004 RTP/AVP 96" gives 5004.
        const auto b1 = line.find(' ');
        const auto b2 = b1 == std::string_view::npos ? b1 : line.find(' ', b1 + 1);
        if (b2 != std::string_view::npos)
            if (const auto n = readUnsigned(line.substr(b1 + 1, b2 - b1 - 1)))
                s.aes67RtpPort = *n;
    } else if (startsWith(line, "a=rtpmap:")) {
        // The rate lies between the first two slashes: "a=rtpmap:96 L24/48000/2" gives 48000.
        const auto s1 = line.find('/');
        const auto s2 = s1 == std::string_view::npos ? s1 : line.find('/', s1 + 1);
        if (s2 != std::string_view::npos)
            if (const auto n = readUnsigned(line.substr(s1 + 1, s2 - s1 - 1)))
                s.sampleRate = *n;
    } else if (startsWith(line, "a=mediaclk:")) {
        // The prefix itself holds the first equals sign, so e1 is found; "a=mediaclk:direct=0"
        // gives 0 from after the second.
        const auto e1 = line.find('=');
        const auto e2 = line.find('=', e1 + 1);
        if (e2 != std::string_view::npos)
            if (const auto n = readUnsigned(line.substr(e2 + 1)))
                s.aes67Mediaclk = *n;
    }
}

// Where the trace lines go: a file, a text, or nowhere.
struct Trace {
    std::FILE* file = nullptr;
    std::string* text = nullptr;

    void put(std::string_view s) const
    {
        if (file)
            std::fwrite(s.data(), 1, s.size(), file);
        if (text)
            text->append(s);
    }
    bool on() const { return file || text; }
};

void parse(kyv::aes67_ds& stream, ParseResult& result, const std::string& buffer, const Trace& trace)
{
    if (ParseProtoTokens(buffer) != kParseProtoAllTokens) {
        result = {false, 0, "failed"};
        return;
    }
    const auto lastLf = buffer.rfind('\n');
    // The offset of the last line feed is measured, not the buffer size: 299 is refused, 300
    // passes with a length of 301.
    if (lastLf != std::string::npos && lastLf < kShortLimit) {
        result = {false, 0, "data pack short..."};
        return;
    }
    const uint64_t length = lastLf == std::string::npos ? 0 : lastLf + 1;

    trace.put("?????????????????????????????????????\n");
    std::string msg = "SDP PACKAGE, LEN:" + std::to_string(length) + "\n";
    // The token check has already found "v=", so find cannot return npos here, which would make
    // substr throw. Bytes before it are skipped.
    const std::string_view text = std::string_view(buffer).substr(buffer.find("v="));
    std::size_t pos = 0;
    while (pos < text.size()) {
        auto end = text.find('\n', pos);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        // Only the CR of a CR LF end goes: a bare LF line keeps its last character.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (trace.on()) {
            trace.put("L=>");
            trace.put(line);
            trace.put("\n");
        }
        msg.append(line.data(), line.size());
        msg.push_back('\n');
        interpret(line, stream);
        // On a last line without a line feed, end is the text size, so pos passes it and the loop
        // ends.
        pos = end + 1;
    }
    trace.put("++++++++++++++++++++++++++++++++++++++\n\n");

    stream.rawText = buffer;
    stream.deriveKeys();
    stream.devname = stream.aes67SessionName;
    result = {true, length, std::move(msg)};
}

} // namespace

void ParseProto(kyv::aes67_ds& stream, ParseResult& result, const std::string& buffer)
{
    parse(stream, result, buffer, Trace{g_trace.load(), nullptr});
}

void ParseProto(kyv::aes67_ds& stream, ParseResult& result, const std::string& buffer, std::string& trace)
{
    parse(stream, result, buffer, Trace{nullptr, &trace});
}

// Sets one bit per token by its place in kRequired: a text holding only "v=" and "o=" gives 3.
// Tokens are searched for anywhere in the text, not just at line starts, and their order does not
// matter.
uint32_t ParseProtoTokens(std::string_view text)
{
    uint32_t bits = 0;
    for (std::size_t i = 0; i < std::size(kRequired); ++i)
        if (text.find(kRequired[i]) != std::string_view::npos)
            bits |= 1u << i;
    return bits;
}

void setParseProtoTrace(std::FILE* out)
{
    // A null stream turns the file trace off for parses that start afterwards.
    g_trace.store(out);
}
