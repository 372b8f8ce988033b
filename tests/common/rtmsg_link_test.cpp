/*
 * Checks the message layer below the payloads: cutting a byte stream into JSON objects, the "sf",
 * "dv" and "ch" header strings, joining and splitting on a separator, batches, and the text that
 * dump writes. Received bytes are appended to a buffer, splitMessages moves whole objects from its
 * front to the output list and leaves an unfinished rest for the next call, and parseHeader then
 * reads each object. A reference splitter is run beside the fast one on random chunks.
 */
#include <gtest/gtest.h>

#include <random>

#include "common/rtmsg_link.h"
#include "tests/support/QuadraticSplitter.h"

using rtmsg::json;

namespace {

std::string msgText(int i)
{
    RtHeader h("Speaker/TQ61W/10.0.0." + std::to_string(i % 250));
    json j = rtmsg::buildHeader(h, RtFid::Mute);
    j["dt"] = (i % 2) == 0;
    return rtmsg::dump(j);
}

} // namespace

TEST(SplitMessages, CutsWholeObjectsAndKeepsTheRest)
{
    struct Case {
        const char* name;
        std::string buf;
        int64_t count;
        std::string error;
        std::string rest;
    };
    // The very first byte has to be an opening brace, otherwise the call reports -1 and takes
    // nothing. Behind a finished object the rules are milder: blanks are passed over when another
    // object follows, and anything else simply stays in the buffer. So " {}" is an error, "{}
    // \n{}" gives two messages and "{}x{}" gives one with "x{}" left.
    const Case cases[] = {
        {"empty", "", 0, "", ""},
        {"one", R"({"a":1})", 1, "", ""},
        {"two coalesced", R"({"a":1}{"b":2})", 2, "", ""},
        {"partial tail", R"({"a":1}{"b":)", 1, "", R"({"b":)"},
        {"only partial", R"({"a":{"x":1})", 0, "", R"({"a":{"x":1})"},
        {"brace in string", R"({"a":"}{}"})", 1, "", ""},
        {"escaped quote", R"({"a":"\"}"}{"b":"\\"})", 2, "", ""},
        {"nested", R"({"a":{"b":[{"c":"}"}]}})", 1, "", ""},
        {"blank first", " {}", -1, "header error", " {}"},
        {"newline first", "\n{}", -1, "header error", "\n{}"},
        {"array first", "[{}]", -1, "header error", "[{}]"},
        {"blanks between go with the next", "{} \n{}", 2, "", ""},
        {"trailing blank stays", "{} ", 1, "", " "},
        {"garbage after stays", "{}x{}", 1, "", "x{}"},
        {"stray close stays", "{}}", 1, "", "}"},
    };
    for (const auto& c : cases) {
        // The splitter cuts the buffer in place, so it works on a copy of the constant case.
        std::string buf = c.buf;
        std::vector<json> out;
        auto r = rtmsg::splitMessages(buf, out);
        EXPECT_EQ(r.count, c.count) << c.name;
        EXPECT_EQ(r.error, c.error) << c.name;
        EXPECT_EQ(r.dropped, 0) << c.name;
        EXPECT_EQ(buf, c.rest) << c.name;
        // A count of -1 stands for no messages, hence the lower bound of 0.
        EXPECT_EQ(static_cast<int64_t>(out.size()), std::max<int64_t>(c.count, 0)) << c.name;
    }
}

TEST(SplitMessages, HeaderErrorLeavesOutUntouched)
{
    std::string buf = "x{}";
    // One element is there beforehand, which shows that the error path does not clear the list.
    std::vector<json> out{json::object()};
    auto r = rtmsg::splitMessages(buf, out);
    EXPECT_EQ(r.count, -1);
    EXPECT_EQ(out.size(), 1u);
    EXPECT_EQ(buf, "x{}");
}

TEST(SplitMessages, MessageArrivingInTwoChunks)
{
    const std::string text = msgText(1);
    // Ten characters are {"ch":"0+0, so the cut falls inside a string. The second call has to
    // judge the whole buffer correctly from that state.
    std::string buf = text.substr(0, 10);
    std::vector<json> out;
    auto r = rtmsg::splitMessages(buf, out);
    // An unfinished object is no error: the count is 0 and the bytes stay, so the caller just
    // appends what comes next.
    EXPECT_EQ(r.count, 0);
    EXPECT_EQ(buf, text.substr(0, 10));
    buf += text.substr(10);
    r = rtmsg::splitMessages(buf, out);
    EXPECT_EQ(r.count, 1);
    EXPECT_TRUE(buf.empty());
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(rtmsg::dump(out[0]), text);
}

TEST(SplitMessages, BalancedObjectThatDoesNotParseIsDropped)
{
    struct Case {
        const char* name;
        std::string buf;
        int64_t count;
        std::string rest;
    };
    // Braces and brackets share one depth count. In {"a":[}]{"b":1} the depth goes 1, 2, 1, 0, so
    // {"a":[}] is cut as one object, fails to parse and is dropped, and the next object is still
    // delivered.
    const Case cases[] = {
        {"bad literal", R"({"a":x}{"b":1})", 1, ""},
        {"unbalanced kinds", R"({"a":[}]{"b":1})", 1, ""},
        {"close with bracket", R"({"a":1]{"b":1})", 1, ""},
        {"invalid utf8", "{\"a\":\"\xff\"}{}", 1, ""},
        {"too deep", "{\"a\":" + std::string(300, '[') + std::string(300, ']') + "}{}", 1, ""},
    };
    for (const auto& c : cases) {
        std::string buf = c.buf;
        std::vector<json> out;
        auto r = rtmsg::splitMessages(buf, out);
        EXPECT_EQ(r.count, c.count) << c.name;
        // `count` holds only the messages that parsed. The error text is set as well, so a text
        // beside a count of 0 or more means a loss, not a stop.
        EXPECT_EQ(r.dropped, 1) << c.name;
        EXPECT_NE(r.error.find("bad message"), std::string::npos) << c.name << ": " << r.error;
        EXPECT_EQ(buf, c.rest) << c.name;
    }
}

// On well-formed streams the one-pass splitter must cut exactly what the re-parsing one cuts,
// whatever the chunking.
TEST(SplitMessages, AgreesWithReparsingSplitterOnRandomChunking)
{
    std::string stream;
    for (int i = 0; i < 200; ++i) {
        stream += msgText(i);
        if (i % 7 == 0) {
            // The batch holds messages as quoted strings, so the stream gets escaped quotes and
            // braces that must not move the depth.
            std::vector<std::string> inner{msgText(i), msgText(i + 1)};
            stream += rtmsg::buildSyncPack(inner);
        }
        if (i % 13 == 0)
            stream += R"({"s":"}\"{","n":[1,{"x":"]"}],"e":{}})";
    }
    // A fixed seed makes the chunk sizes the same in each run, so a failure can be repeated.
    std::mt19937 rng(7);
    for (int round = 0; round < 20; ++round) {
        std::string a, b;
        std::vector<json> outA, outB;
        std::size_t pos = 0;
        while (pos < stream.size()) {
            // Between 1 and 300 bytes, limited to what is left, so cuts fall inside strings and
            // escapes, and one chunk may also end several messages.
            const std::size_t n = std::min<std::size_t>(1 + rng() % 300, stream.size() - pos);
            a.append(stream, pos, n);
            b.append(stream, pos, n);
            pos += n;
            auto ra = rtmsg::splitMessages(a, outA);
            auto rb = fakes::quadraticSplit(b, outB);
            ASSERT_EQ(ra.count, rb.count);
            ASSERT_EQ(ra.error, rb.error);
            // The leftovers are compared after each chunk, not just at the end, so the first chunk
            // on which the two disagree stops the test.
            ASSERT_EQ(a, b);
        }
        EXPECT_TRUE(a.empty());
        ASSERT_EQ(outA.size(), outB.size());
        for (std::size_t i = 0; i < outA.size(); ++i)
            EXPECT_EQ(outA[i], outB[i]);
    }
}

TEST(Header, DefaultHeaderWithCommand37)
{
    json j = rtmsg::buildHeader(RtHeader(), 37);
    // Each string joins two values with a plus: "sf" is s and the code, "dv" the address and n,
    // "ch" the direction and the index.
    EXPECT_EQ(rtmsg::dump(j), R"({"ch":"0+0","dv":"ty1/ty2/1234+255","sf":"0+37"})");
}

TEST(Header, BuildUsesArgumentCodeAndSignedIndex)
{
    RtHeader h("Speaker/TQ61W/7", -1, false, 1);
    h.fid = 99; // ignored: the builder's code goes into "sf"
    json j = rtmsg::buildHeader(h, RtFid::Mute);
    EXPECT_EQ(j["sf"], "0+8");
    EXPECT_EQ(j["dv"], "Speaker/TQ61W/7+255");
    // The plus is only the separator and the minus belongs to the number, so index -1 gives
    // "1+-1".
    EXPECT_EQ(j["ch"], "1+-1");
}

TEST(Header, ConstructorsGiveTheDefaults)
{
    RtHeader d;
    EXPECT_EQ(d.s, 0);
    EXPECT_EQ(d.fid, 0);
    EXPECT_EQ(d.n, 255);
    EXPECT_EQ(d.count, 1);
    EXPECT_EQ(d.dir, 0);
    EXPECT_EQ(d.spare, 0);
    EXPECT_EQ(d.index, 0);
    EXPECT_EQ(d.composeAddr, "ty1/ty2/1234");
    RtHeader in("a/b/c", 3, true, 1);
    EXPECT_EQ(in.dir, 0);
    EXPECT_EQ(in.index, 3);
    // The third argument true gives direction 0, false gives direction 1.
    RtHeader outSide("a/b/c", 2, false, 5);
    EXPECT_EQ(outSide.dir, 1);
    EXPECT_EQ(outSide.count, 5);
    EXPECT_EQ(outSide.n, 255);
}

TEST(Header, ParsesMembersAndTheirEdgeCases)
{
    struct Case {
        const char* sf;
        const char* dv;
        const char* ch;
        int32_t s;
        uint8_t fid;
        const char* addr;
        uint8_t n;
        uint8_t dir;
        int32_t index;
    };
    // The code keeps its low 8 bits: 300 - 256 = 44. The first number may use the full unsigned
    // range and wraps, so 4294967295 reads as -1. "0+" splits into the single part "0", which then
    // serves as both direction and index.
    const Case cases[] = {
        {"0+37", "ty1/ty2/1234+255", "0+0", 0, 37, "ty1/ty2/1234", 255, 0, 0},
        {"0+300", "a/b/c+255", "1+-1", 0, 44, "a/b/c", 255, 1, -1},
        {"-5+8", "a/b/c+7", "1+2147483647", -5, 8, "a/b/c", 7, 1, 2147483647},
        {"4294967295+8", "a/b/c+255", "0+-2147483648", -1, 8, "a/b/c", 255, 0, INT32_MIN},
        {"12", "+255", "1", 12, 12, "", 255, 1, 1}, // one part serves both fields
        {"1++9", "x++3", "0+", 1, 9, "x", 3, 0, 0}, // first and last parts
    };
    for (const auto& c : cases) {
        json j{{"sf", c.sf}, {"dv", c.dv}, {"ch", c.ch}};
        std::string why;
        auto h = rtmsg::parseHeader(j, &why);
        ASSERT_TRUE(h) << c.sf << " " << c.dv << " " << c.ch << ": " << why;
        EXPECT_EQ(h->s, c.s) << c.sf;
        EXPECT_EQ(h->fid, c.fid) << c.sf;
        EXPECT_EQ(h->composeAddr, c.addr) << c.dv;
        EXPECT_EQ(h->n, c.n) << c.dv;
        EXPECT_EQ(h->dir, c.dir) << c.ch;
        EXPECT_EQ(h->index, c.index) << c.ch;
        // None of the three strings holds a count, so the reader leaves it at 1.
        EXPECT_EQ(h->count, 1);
    }
}

TEST(Header, MalformedHeadersAreReported)
{
    const json good{{"sf", "0+8"}, {"dv", "a/b/c+255"}, {"ch", "0+0"}};
    struct Case {
        const char* name;
        json msg;
    };
    // Each case spoils one thing in a header that is otherwise good. The limits are one step past
    // the valid range: 2147483648 for the index, 4294967296 for the code. An empty first part is
    // refused in "sf", where a number is needed, but accepted in "dv", where it is text.
    std::vector<Case> cases = {
        {"not an object", json::array()},
        {"missing sf", json{{"dv", "a/b/c+255"}, {"ch", "0+0"}}},
        {"missing ch", json{{"sf", "0+8"}, {"dv", "a/b/c+255"}}},
        {"sf number", json{{"sf", 8}, {"dv", "a/b/c+255"}, {"ch", "0+0"}}},
        {"dv null", json{{"sf", "0+8"}, {"dv", nullptr}, {"ch", "0+0"}}},
        {"empty ch", json{{"sf", "0+8"}, {"dv", "a/b/c+255"}, {"ch", ""}}},
        {"text code", json{{"sf", "0+x"}, {"dv", "a/b/c+255"}, {"ch", "0+0"}}},
        {"no n", json{{"sf", "0+8"}, {"dv", "a/b/c"}, {"ch", "0+0"}}},
        {"negative dir", json{{"sf", "0+8"}, {"dv", "a/b/c+255"}, {"ch", "-1+0"}}},
        {"index overflow", json{{"sf", "0+8"}, {"dv", "a/b/c+255"}, {"ch", "0+2147483648"}}},
        {"code overflow", json{{"sf", "0+4294967296"}, {"dv", "a/b/c+255"}, {"ch", "0+0"}}},
        {"empty first part", json{{"sf", "+8"}, {"dv", "a/b/c+255"}, {"ch", "0+0"}}},
        {"blank in number", json{{"sf", "0+ 8"}, {"dv", "a/b/c+255"}, {"ch", "0+0"}}},
    };
    // Proves that the common base is valid, so the failures below come from the changes alone.
    ASSERT_TRUE(rtmsg::parseHeader(good));
    for (const auto& c : cases) {
        std::string why;
        EXPECT_FALSE(rtmsg::parseHeader(c.msg, &why)) << c.name;
        EXPECT_FALSE(why.empty()) << c.name;
    }
}

TEST(JoinSplit, LineReaderRules)
{
    EXPECT_EQ(rtmsg::join({"1", "2"}, '+'), "1+2");
    EXPECT_EQ(rtmsg::join(std::vector<std::string>{}, '+'), "");
    EXPECT_EQ(rtmsg::join(std::vector<std::string>{"a", "", "b"}, '/'), "a//b");

    struct Case {
        const char* text;
        std::vector<std::string> parts;
    };
    // A separator at the end closes the last part and does not open an empty one: "a+" gives one
    // part, "a++" gives "a" and an empty part, "+" a single empty part. The header reader depends
    // on this.
    const Case cases[] = {
        {"", {}},          {"a", {"a"}},       {"a+b", {"a", "b"}},
        {"a+", {"a"}},     {"+", {""}},        {"a++b", {"a", "", "b"}},
        {"+a", {"", "a"}}, {"a++", {"a", ""}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rtmsg::splitToVector(c.text, '+'), c.parts) << c.text;
        auto l = rtmsg::split(c.text, '+');
        EXPECT_EQ(std::vector<std::string>(l.begin(), l.end()), c.parts) << c.text;
    }
}

TEST(SyncPack, BatchCarriesWholeMessagesAndSplitsBack)
{
    const std::vector<std::string> inner{msgText(1), msgText(2), msgText(3)};
    const std::string batch = rtmsg::buildSyncPack(inner);
    std::string buf = batch;
    std::vector<json> out;
    // The batch is cut as a single object although its messages contain braces, because those
    // stand inside strings.
    ASSERT_EQ(rtmsg::splitMessages(buf, out).count, 1);
    auto h = rtmsg::parseHeader(out[0]);
    ASSERT_TRUE(h);
    EXPECT_EQ(h->fid, fidByte(RtFid::SyncPack));
    EXPECT_EQ(out[0]["sf"], "0+62");
    EXPECT_EQ(out[0]["dv"], "ty1/ty2/1234+255");
    EXPECT_EQ(out[0]["ch"], "0+0");
    EXPECT_EQ(rtmsg::splitSyncList(out[0]), inner);
    // A list that is not an array, an element that is not a string and a missing list all throw,
    // so a caller has to be ready to catch.
    EXPECT_THROW(rtmsg::splitSyncList(json{{"list", "x"}}), std::exception);
    EXPECT_THROW(rtmsg::splitSyncList(json{{"list", {1}}}), std::exception);
    EXPECT_THROW(rtmsg::splitSyncList(json::object()), std::exception);
}

TEST(Dump, CompactSortedRawUtf8AndInvalidBytesDropped)
{
    json j = rtmsg::buildHeader(RtHeader(), RtFid::Mute);
    j["dt"] = std::string("\xc3\xa4x\xffy");
    // The float is widened to double before it is written, which is why 0.1f shows as
    // 0.10000000149011612.
    j["a"] = 0.1f;
    // "a" was added last and comes first, since members are written in name order. The valid
    // two-byte character stays raw and the lone 0xff disappears.
    EXPECT_EQ(rtmsg::dump(j), "{\"a\":0.10000000149011612,\"ch\":\"0+0\",\"dt\":\"\xc3\xa4xy\","
                              "\"dv\":\"ty1/ty2/1234+255\",\"sf\":\"0+8\"}");
}
