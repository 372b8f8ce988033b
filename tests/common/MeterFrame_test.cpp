// The meter reader that skips the JSON tree: it takes plain meter messages and leaves everything
// else (escapes, odd bytes, other members) to the general path; for each it takes, the general
// path (parse, header, payload) gives the same header and entries.
#include "common/MeterFrame.h"
#include "common/rtmsg.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using rtmsg::json;

// The general path's reading of the text, as the receivers do it.
bool readGenerally(const std::string& text, RtHeader& header, std::vector<rtmsg::MeterEntry>& entries)
{
    // The false argument turns parse exceptions off; bad text gives a discarded value instead,
    // tested on the next line.
    json msg = json::parse(text, nullptr, false);
    if (msg.is_discarded())
        return false;
    const auto h = rtmsg::parseHeader(msg);
    // A header that cannot be read and a message with another code are both refused before the
    // payload is looked at.
    if (!h || h->fid != fidByte(RtFid::Voltage))
        return false;
    // parseVoltage reports a bad payload by throwing; it is turned into false here so the caller
    // has one kind of failure to handle.
    try {
        entries = rtmsg::parseVoltage(msg);
    } catch (const std::exception&) {
        return false;
    }
    // Set last, so the header changes only when the whole message was read.
    header = *h;
    return true;
}

// Order counts, and voltages are compared exactly: both readers start from the same text, so even
// a small difference means that they convert it differently.
bool sameEntries(const std::vector<rtmsg::MeterEntry>& a, const std::vector<rtmsg::MeterEntry>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].dir != b[i].dir || a[i].chaidx != b[i].chaidx || a[i].voltage != b[i].voltage ||
            a[i].drcFlag != b[i].drcFlag)
            return false;
    return true;
}

// The fast reader may decline a message, but it may not read one differently. Each text states
// whether it should be taken; for those that are, the general path must succeed as well and give
// the same values.
TEST(MeterFrame, TakesPlainMeterMessagesOnlyAndReadsThemAsTheGeneralPath)
{
    const std::string addr = "Speaker/TQ61W/10.0.0.5";
    struct Case {
        const char* why;
        std::string text;
        bool taken;
    };
    // A false in the last column means "not read here", not "invalid": an escaped address is good
    // JSON that is left to the general path. An entry needs at least four parts, so "0/0/1" is
    // declined while the fifth part of "0/1/2/3/4" is ignored. Members may come in any order, but
    // each of the four must be there exactly once, with no others. Literals are split after bytes
    // such as \xA3 because a following c would be read as part of the hex escape.
    const Case cases[] = {
        {"as the backends build it", rtmsg::buildVoltage(RtHeader(addr), {{false, 200, 1, 0}, {true, 15, 0, 1}}), true},
        {"no entries", rtmsg::buildVoltage(RtHeader(addr), {}), true},
        {"members in another order, blanks between",
         R"( { "sf" : "0+7", "dt" : ["1/2/300/1"], "ch":"0+0", "dv":"A/B/c+255" } )", true},
        {"extra parts of an entry are ignored", R"({"ch":"0+0","dt":["0/1/2/3/4"],"dv":"a+255","sf":"0+7"})", true},
        {"UTF-8 in the address (an LN model)",
         rtmsg::buildVoltage(RtHeader("Digital Processor/\xCE\xA3"
                                      "c5700/5757"),
                             {{false, 10, 0, 0}}),
         true},
        {"four-byte UTF-8", R"({"ch":"0+0","dt":[],"dv":"a)" "\xF0\x9F\x8E\xB5" R"(+255","sf":"0+7"})", true},
        {"a trailing separator in a member and an entry", R"({"ch":"1+3+","dt":["1/2/3/4/"],"dv":"a+255","sf":"0+7"})",
         true},
        // Left to the general reader, which takes or refuses them itself:
        {"escapes in the address", R"({"ch":"0+0","dt":[],"dv":"a\u00e9\"b+255","sf":"0+7"})", false},
        {"an overlong UTF-8 form", R"({"ch":"0+0","dt":[],"dv":"a)" "\xC0\xAF" R"(+255","sf":"0+7"})", false},
        {"a UTF-16 surrogate in UTF-8", R"({"ch":"0+0","dt":[],"dv":"a)" "\xED\xA0\x80" R"(+255","sf":"0+7"})",
         false},
        {"a cut UTF-8 sequence", R"({"ch":"0+0","dt":[],"dv":"a)" "\xE2\x82" R"(+255","sf":"0+7"})", false},
        {"a control byte", std::string(R"({"ch":"0+0","dt":[],"dv":"a)") + '\x01' + R"(+255","sf":"0+7"})", false},
        {"an empty member", R"({"ch":"","dt":[],"dv":"a+255","sf":"0+7"})", false},
        {"another code", rtmsg::buildMute(RtHeader(addr), true), false},
        {"code 7 with a member more", R"({"ch":"0+0","dt":[],"dv":"a+255","sf":"0+7","x":1})", false},
        {"a member twice", R"({"ch":"0+0","dt":[],"dt":["0/0/1/0"],"dv":"a+255","sf":"0+7"})", false},
        {"a member missing", R"({"ch":"0+0","dt":[],"sf":"0+7"})", false},
        {"dt not an array", R"({"ch":"0+0","dt":"0/0/1/0","dv":"a+255","sf":"0+7"})", false},
        {"an entry not a string", R"({"ch":"0+0","dt":[7],"dv":"a+255","sf":"0+7"})", false},
        {"an array in dt", R"({"ch":"0+0","dt":[["0/0/1/0"]],"dv":"a+255","sf":"0+7"})", false},
        {"an entry of three parts", R"({"ch":"0+0","dt":["0/0/1"],"dv":"a+255","sf":"0+7"})", false},
        {"an entry part not a number", R"({"ch":"0+0","dt":["0/x/1/0"],"dv":"a+255","sf":"0+7"})", false},
        {"a header member not a string", R"({"ch":0,"dt":[],"dv":"a+255","sf":"0+7"})", false},
        {"a header part not a number", R"({"ch":"0+0","dt":[],"dv":"a+x","sf":"0+7"})", false},
        {"an object in a member", R"({"ch":{"a":1},"dt":[],"dv":"a+255","sf":"0+7"})", false},
        {"not an object", R"(["0+7"])", false},
        {"cut short", R"({"ch":"0+0","dt":["0/0/1/0")", false},
        {"text after the object", rtmsg::buildVoltage(RtHeader(addr), {}) + "x", false},
        {"empty", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Declared inside the loop so that no case can pass on values left over from the one
        // before.
        RtHeader fast, general;
        std::vector<rtmsg::MeterEntry> fastEntries, generalEntries;
        const bool taken = rtmsg::readMeterFrame(c.text, fast, fastEntries);
        EXPECT_EQ(taken, c.taken);
        // After a refusal the header and entries are not checked, so callers should not count on
        // what they hold.
        if (!taken)
            continue;
        // This catches a fast reader that is too lenient: a text it takes but the general path
        // refuses fails here. It also covers the message code, which is not compared below, since
        // readGenerally accepts only Voltage.
        ASSERT_TRUE(readGenerally(c.text, general, generalEntries));
        EXPECT_EQ(fast.composeAddr, general.composeAddr);
        EXPECT_EQ(fast.s, general.s);
        EXPECT_EQ(fast.n, general.n);
        EXPECT_EQ(fast.dir, general.dir);
        EXPECT_EQ(fast.index, general.index);
        // The case without entries passes through here too, with two empty lists that must compare
        // equal.
        EXPECT_TRUE(sameEntries(fastEntries, generalEntries));
    }
}

} // namespace
