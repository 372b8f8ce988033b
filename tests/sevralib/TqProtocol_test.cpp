// Reply framing, reply names, code tables and the full-fetch lists of the TQ device protocol.
#include <gtest/gtest.h>

#include <random>

#include <nlohmann/json.hpp>

#include "backends/sevralib/tq/TqProtocol.h"
#include "backends/sevralib/tq/TqRequests.h"

using namespace sevra;
using nlohmann::json;

namespace {

// The plain way to cut a reply: try a parse at every "}" until one yields an object.
// Returns whether an object was cut; `buffer` and `reply` as after the cut.
bool referenceTake(std::string& buffer, json& reply)
{
    // A "}" that closes an inner object or stands inside a string gives a text that does not
    // parse, and the loop moves on. For {"a":{}} the brace at index 6 fails and the one at index 7
    // succeeds. Each try parses from the start again, which is slow but simple enough to check the
    // real framing against.
    for (size_t i = 0; i < buffer.size(); ++i) {
        if (buffer[i] != '}')
            continue;
        // The false argument turns exceptions off. A failed parse yields a discarded value, for
        // which is_object() is false.
        json j = json::parse(buffer.substr(0, i + 1), nullptr, false);
        if (j.is_object()) {
            reply = j;
            buffer.erase(0, i + 1);
            return true;
        }
    }
    return false;
}

} // namespace

TEST(TqFraming, CutsOneReplyAndReportsTheOtherStates)
{
    // Code and text together give the state. Code 1 means a reply was cut, and -1 means the buffer
    // does not begin with an object. Code 0 with an empty text means more data is needed, while 0
    // with "bad object" means the object is closed but does not parse.
    struct Case {
        const char* what;
        std::string buffer;
        int code;
        const char* text;
        const char* rest;     // buffer afterwards
        const char* replyOps; // "ops" of the cut reply, nullptr when nothing is cut
    };
    // The string cases test when a brace counts. In "a\"}" the escaped quote leaves the string
    // open, so the brace after it is text. In "a\\" the backslash itself is escaped, so the next
    // quote does end the string. White space before the object is a header error too.
    const Case cases[] = {
        {"one reply", R"({"ops":"getMute"})", 1, "succ", "", "getMute"},
        {"empty buffer", "", 0, "", "", nullptr},
        {"not an object first", R"(]{"ops":"x"})", -1, "header error", R"(]{"ops":"x"})", nullptr},
        {"garbage first", R"(xx{"ops":"x"})", -1, "header error", R"(xx{"ops":"x"})", nullptr},
        {"white space first", R"( {"ops":"x"})", -1, "header error", R"( {"ops":"x"})", nullptr},
        {"brace in a name", R"({"name":"a}b","ops":"iAmVantris"})", 1, "succ", "", "iAmVantris"},
        {"escaped quote before a brace", R"({"name":"a\"}","ops":"x"})", 1, "succ", "", "x"},
        {"escaped backslash ends the string", R"({"name":"a\\","ops":"y"}tail)", 1, "succ", "tail", "y"},
        {"nested objects and arrays", R"({"obj":{"arr":["}","{"]},"ops":"z"}{"ops":"w"})", 1, "succ", R"({"ops":"w"})",
         "z"},
        {"two replies, the second stays", R"({"ops":"a"}{"ops":"b"})", 1, "succ", R"({"ops":"b"})", "a"},
        {"incomplete", R"({"ops":"getMu)", 0, "", R"({"ops":"getMu)", nullptr},
        {"incomplete after an inner close", R"({"obj":{"a":"1"})", 0, "", R"({"obj":{"a":"1"})", nullptr},
        {"complete but not JSON", R"({"a":}{"ops":"x"})", 0, "bad object", R"({"a":}{"ops":"x"})", nullptr},
        {"stray bracket", R"({"a":1]})", 0, "bad object", R"({"a":1]})", nullptr},
        {"invalid UTF-8 inside", "{\"name\":\"\xFF\"}", 0, "bad object", "{\"name\":\"\xFF\"}", nullptr},
    };
    for (const auto& c : cases) {
        std::string buffer = c.buffer;
        // The marker shows whether the call wrote to the reply at all. It must survive an
        // incomplete buffer and a header error, while "bad object" replaces it with a discarded
        // value.
        json reply = "untouched";
        const qimo::IoResult r = takeDeviceReply(buffer, reply);
        EXPECT_EQ(r.code, c.code) << c.what;
        EXPECT_EQ(r.text, c.text) << c.what;
        // Only a successful cut shortens the buffer. After "bad object" the broken text stays in
        // front, even when a good reply follows it, so calling again with the same buffer makes no
        // progress.
        EXPECT_EQ(buffer, c.rest) << c.what;
        if (c.replyOps) {
            EXPECT_EQ(opsOf(reply), c.replyOps) << c.what;
        } else if (r.text == "bad object") {
            EXPECT_TRUE(reply.is_discarded()) << c.what;
        } else {
            EXPECT_EQ(reply, "untouched") << c.what;
        }
    }
}

TEST(TqFraming, SplitReplyIsCutOnceComplete)
{
    const std::string whole = R"({"inArr":["-12","-inf"],"ops":"getVolumeDb","outArr":["-3"]})";
    std::string buffer;
    json reply;
    // The bound leaves out the last character, which is the only closing brace of the text. Each
    // shorter prefix must therefore ask for more data, and the final character completes the
    // reply.
    for (size_t i = 0; i + 1 < whole.size(); ++i) {
        buffer += whole[i];
        ASSERT_EQ(takeDeviceReply(buffer, reply).code, 0) << i;
    }
    buffer += whole.back();
    EXPECT_EQ(takeDeviceReply(buffer, reply).code, 1);
    EXPECT_EQ(reply, json::parse(whole));
    EXPECT_TRUE(buffer.empty());
}

TEST(TqFraming, MatchesTheParseAtEveryBraceOnWellFormedInput)
{
    const std::vector<std::string> objects = {
        R"({})",
        R"({"ops":"a"})",
        R"({"name":"}{}}","ops":"iAmVantris"})",
        R"({"a":{"b":{"c":[{},{"d":"}"}]}}})",
        R"({"s":"\\\"}\\"})",
        R"({ "spaced" : [ 1 , 2 ] , "x" : null })",
        R"({"u":"\u007d"})",
    };
    // The fixed seed gives the same 500 texts on each run, so a failure can be repeated.
    std::mt19937 rng(5);
    for (int round = 0; round < 500; ++round) {
        std::string text;
        const int n = 1 + static_cast<int>(rng() % 3);
        for (int k = 0; k < n; ++k)
            text += objects[rng() % objects.size()];
        // every prefix too: the cut must agree while the data arrives piece by piece
        for (size_t len = 1; len <= text.size(); ++len) {
            // Both functions change their buffer, so each gets its own copy. Once the prefix
            // reaches beyond the first object, the cut must leave the same remainder in both.
            std::string mine = text.substr(0, len);
            std::string theirs = mine;
            json a = "none";
            json b = "none";
            // Code 0 and negative codes both count as not cut, since the reference knows only cut
            // or not cut.
            const bool cut = takeDeviceReply(mine, a).code > 0;
            ASSERT_EQ(cut, referenceTake(theirs, b)) << text.substr(0, len);
            ASSERT_EQ(mine, theirs);
            if (cut) {
                ASSERT_EQ(a, b);
            }
        }
    }
}

TEST(TqFraming, DeepNestingIsOneLinearPass)
{
    // At this depth a scan that recursed once per level could exhaust the stack, and one that
    // parsed again at each closing bracket would take far too long.
    const size_t depth = 200000;
    std::string buffer = std::string(depth, '[');
    buffer.insert(0, "{\"a\":");
    json reply;
    EXPECT_EQ(takeDeviceReply(buffer, reply).code, 0); // never closed: nothing to cut, no parse
    // The buffer still holds the whole opening part, because the call before cut nothing. The
    // brackets now close in mirrored order, the array levels first and the object last.
    buffer += std::string(depth, ']') + "}";
    EXPECT_EQ(takeDeviceReply(buffer, reply).code, 1);
}

TEST(TqProtocol, OpsOfReadsOnlyAStringOps)
{
    EXPECT_EQ(opsOf(json::parse(R"({"ops":"getMute"})")), "getMute");
    EXPECT_EQ(opsOf(json::parse(R"({"ops":1})")), "");
    EXPECT_EQ(opsOf(json::parse(R"({"op":"x"})")), "");
    EXPECT_EQ(opsOf(json::parse(R"(["ops"])")), "");
    // A discarded value is what takeDeviceReply() leaves behind on "bad object", so opsOf() must
    // answer it with an empty text and not throw.
    EXPECT_EQ(opsOf(json(json::value_t::discarded)), "");
}

TEST(TqProtocol, Tq508rwNameTest)
{
    struct Case {
        const char* reply;
        bool is508;
    };
    // The model may stand anywhere in the name, but only in all capitals or all small letters, so
    // "Tq508Rw" is refused. A name that is no string, a missing name and a reply that is no object
    // give false and no exception.
    const Case cases[] = {
        {R"({"name":"Hall TQ508RW left"})", true},
        {R"({"name":"tq508rw-12"})", true},
        {R"({"name":"TQ508RW"})", true},
        {R"({"name":"Tq508Rw"})", false},
        {R"({"name":"TQ61W stage"})", false},
        {R"({"name":""})", false},
        {R"({"name":508})", false},
        {R"({"ip":"10.0.0.1"})", false},
        {R"("TQ508RW")", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isTq508rwName(json::parse(c.reply)), c.is508) << c.reply;
}

TEST(TqProtocol, FixedTexts)
{
    // These are 1300 characters '0', not zero bytes.
    EXPECT_EQ(zeroText(), std::string(1300, '0'));
    // The prefix is the length in four bytes, lowest byte first: 300 is 0x12C and gives 2C 01 00
    // 00, and 70000 is 0x11170 and gives 70 11 01 00. The expected strings are built with an
    // explicit size, because without it they would end at the first zero byte.
    EXPECT_EQ(tcpLengthPrefix(std::string(300, 'x')), std::string("\x2C\x01\x00\x00", 4));
    EXPECT_EQ(tcpLengthPrefix(std::string(70000, 'x')), std::string("\x70\x11\x01\x00", 4));
    EXPECT_EQ(tcpLengthPrefix(""), std::string(4, '\0'));
}

TEST(TqProtocol, CodeTablesKnowOnlyTheDeviceCodes)
{
    struct Hlpf {
        uint8_t link;
        uint32_t dev;
    };
    // The link codes have gaps, and link 0 stands for device code 255, so neither direction can be
    // computed from the other by a formula. Each pair is checked both ways.
    const Hlpf pairs[] = {{0, 255}, {1, 1},  {2, 2},  {4, 3},  {6, 4},  {8, 5},
                          {10, 6},  {12, 7}, {14, 8}, {17, 9}, {18, 10}};
    for (const auto& p : pairs) {
        EXPECT_EQ(hlpfToDev(p.link), p.dev) << int(p.link);
        EXPECT_EQ(hlpfFromDev(p.dev), p.link) << p.dev;
    }
    // The pairs above are eleven, so these sizes show that neither table holds a further entry.
    EXPECT_EQ(hlpfCodeToDev().size(), 11u);
    EXPECT_EQ(hlpfCodeFromDev().size(), 11u);
    for (uint8_t link : {3, 5, 7, 9, 11, 13, 15, 16, 19, 20, 255})
        EXPECT_FALSE(hlpfToDev(link)) << int(link);
    // These are the neighbours of the valid device codes: 0 and 11 around 1 to 10, and 254 and 256
    // around 255.
    for (uint32_t dev : {0u, 11u, 254u, 256u})
        EXPECT_FALSE(hlpfFromDev(dev)) << dev;

    EXPECT_EQ(peqToDev(0), 7u);
    // Device code 0 is a real result, so a caller has to ask whether there is a code before using
    // its value. A test for zero would lose link type 1.
    EXPECT_EQ(peqToDev(1), 0u);
    EXPECT_EQ(peqToDev(3), 2u);
    EXPECT_EQ(peqToDev(4), 1u);
    EXPECT_EQ(peqFromDev(7), 0);
    EXPECT_EQ(peqFromDev(0), 1);
    EXPECT_EQ(peqFromDev(2), 3);
    EXPECT_EQ(peqFromDev(1), 4);
    // notch and band-pass have no device type: a caller must refuse them, not send a peaking band
    EXPECT_FALSE(peqToDev(2));
    EXPECT_FALSE(peqToDev(5));
    EXPECT_FALSE(peqFromDev(3));

    // Comparing addresses shows that the combined tables refer to the very same maps, so the two
    // ways of reaching a table cannot drift apart.
    EXPECT_EQ(&peqTypeTable().toDev, &peqTypeToDev());
    EXPECT_EQ(&filterTypeTable().fromDev, &hlpfCodeFromDev());
}

TEST(TqProtocol, BlockAddresses)
{
    // Output 1 high-pass and the input high-pass of a TQ61W.
    EXPECT_EQ(encodeHpf("2", outputAddr(1), 20, 1, false),
              R"({"nodeId":"2","ops":"getBorderProc","portIndex":"1","procIndex":"2"})");
    // With false as the last argument the encoder writes a query, and frequency and code do not
    // appear in it. The input side is node 0, port 4, while output 1 above is node 2, port 1.
    EXPECT_EQ(encodeHpf("1", inputAddr(), 20, 1, false),
              R"({"nodeId":"0","ops":"getBorderProc","portIndex":"4","procIndex":"1"})");
}

namespace {

// "ops node/port/proc eqIndex" of a request, for comparing fetch lists.
std::string shape(const std::string& text)
{
    // Reduces a request to one readable line, such as "getBorderEq 2/0/1 eq3", by adding the
    // members that are present in a fixed order. A request without "ops" throws and so fails the
    // test.
    const json j = json::parse(text);
    std::string s = j.at("ops").get<std::string>();
    // A request with nodeId must have portIndex and procIndex as well, since operator[] on a
    // constant object needs the key to exist.
    if (j.contains("nodeId"))
        s += " " + j["nodeId"].get<std::string>() + "/" + j["portIndex"].get<std::string>() + "/" +
             j["procIndex"].get<std::string>();
    if (j.contains("eqIndex"))
        s += " eq" + j["eqIndex"].get<std::string>();
    if (j.contains("val"))
        s += " val" + j["val"].get<std::string>();
    if (j.contains("inArr"))
        s += j["inArr"].is_null() ? " inArr=null" : " inArr";
    if (j.contains("idStart"))
        s += " id" + j["idStart"].get<std::string>();
    return s;
}

std::vector<std::string> shapes(const std::vector<std::string>& list)
{
    std::vector<std::string> r;
    for (const auto& t : list)
        r.push_back(shape(t));
    return r;
}

} // namespace

TEST(TqProtocol, Tq508rwFetchList)
{
    // The lists are compared as vectors, so the order of the requests counts as well as their
    // content. A query that is added or moved has to be changed here too.
    const std::vector<std::string> expected = {
        "getAllMcastRx id0",         "getMute inArr=null",        "getInverse inArr=null",
        "getGainDb inArr=null",      "getBorderEq 0/4/0 eq0",     "getBorderEq 0/4/0 eq1",
        "getBorderEq 0/4/0 eq2",     "getBorderEq 0/4/0 eq3",     "getBorderProc 0/4/1",
        "getBorderProc 0/4/2",       "getBorderProcBypass 0/4/0", "getBorderProcBypass 0/4/1",
        "getBorderProcBypass 0/4/2", "getBorderProc 2/0/0",       "getBorderEq 2/0/1 eq0",
        "getBorderEq 2/0/1 eq1",     "getBorderEq 2/0/1 eq2",     "getBorderEq 2/0/1 eq3",
        "getBorderEq 2/0/1 eq4",     "getBorderEq 2/0/1 eq5",     "getBorderProc 2/0/2",
        "getBorderProc 2/0/3",       "getBorderProc 2/0/4",       "getBorderProc 2/0/5",
        "getBorderProcBypass 2/0/0", "getBorderProcBypass 2/0/1", "getBorderProcBypass 2/0/2",
        "getBorderProcBypass 2/0/3", "getBorderProcBypass 2/0/4", "getBorderProcBypass 2/0/5",
        "getConfigNameArr",
    };
    const auto list = tq508rw::buildQueryList();
    EXPECT_EQ(list.size(), 31u);
    EXPECT_EQ(shapes(list), expected);
    EXPECT_EQ(list.front(), R"({"idStart":"0","ops":"getAllMcastRx"})");
    EXPECT_EQ(list[1], R"({"inArr":null,"ops":"getMute"})");
    EXPECT_EQ(list.back(), R"({"ops":"getConfigNameArr"})");
}

TEST(TqProtocol, Tq61wFetchList)
{
    // The first entry is a write, not a query: fetching from a TQ61W sets the bypass value of
    // input block 9 to 1 before anything is read.
    std::vector<std::string> expected = {
        "setBorderProcBypass 0/4/9 val1", "getAllMcastRx id0",    "getMute inArr=null",
        "getInverse inArr=null",          "getGainDb inArr=null",
    };
    for (int b = 0; b < 16; ++b)
        expected.push_back("getBorderEq 0/4/0 eq" + std::to_string(b));
    // The blocks are not in numerical order, with 6 and 7 before 4, and the comparison below
    // insists on that.
    for (const char* p : {"1", "2", "3", "6", "7", "4", "8", "9"})
        expected.push_back(std::string("getBorderProc 0/4/") + p);
    // Blocks 0 and 5 have a bypass query but no block query. Block 0 is the equalizer, read band
    // by band above, and block 5 is the one whose set request carries the FIR.
    for (const char* p : {"0", "1", "2", "3", "6", "7", "4", "8", "9", "5"})
        expected.push_back(std::string("getBorderProcBypass 0/4/") + p);
    for (const char* n : {"0", "1"}) {
        const std::string o = std::string(" 2/") + n + "/";
        expected.push_back("getBorderProc" + o + "0");
        for (int b = 0; b < 7; ++b)
            expected.push_back("getBorderEq" + o + "1 eq" + std::to_string(b));
        for (const char* p : {"2", "3", "4", "5"})
            expected.push_back("getBorderProc" + o + p);
        for (const char* p : {"0", "1", "2", "3", "4", "5"})
            expected.push_back("getBorderProcBypass" + o + p);
    }
    expected.push_back("getConfigNameArr");

    const auto list = tq61w::buildQueryList();
    // The count adds up as 5 opening requests, 16 bands, 8 blocks and 10 bypasses, then 1 + 7 + 4
    // + 6 = 18 for each of two outputs, and the preset names: 39 + 36 + 1 = 76.
    EXPECT_EQ(list.size(), 76u);
    EXPECT_EQ(shapes(list), expected);
    EXPECT_EQ(list.front(), R"({"nodeId":"0","ops":"setBorderProcBypass","portIndex":"4","procIndex":"9","val":"1"})");
}
