// Session-description parser: the fixture announcements' verdicts and the line rules.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "backends/braellib/ParseProto.h"
#include "backends/braellib/SapHeader.h"
#include "tests/support/TempFolder.h"

namespace {

// The path starts at the source folder set at build time, so the tests do not depend on the
// working folder.
std::string fixture(const std::string& name)
{
    return fakes::readFile(std::string(VELMORA_SOURCE_DIR) + "/tests/data/sap/" + name);
}

struct Parsed {
    ParseResult result;
    kyv::aes67_ds stream;
};

// Runs the parser on a fresh stream record, so no field carries over from an earlier call. Do not
// call it while stderr is already being captured: googletest allows one capture at a time.
Parsed parse(const std::string& buffer)
{
    Parsed p;
    testing::internal::CaptureStderr(); // the parser's trace lines
    ParseProto(p.stream, p.result, buffer);
    testing::internal::GetCapturedStderr();
    return p;
}

// All thirteen tokens, CR LF ends; the session line and padding are the caller's.
std::string description(const std::string& extra = "", const std::string& rtpmap = "a=rtpmap:98 L24/96000/8")
{
    // These values are the baseline for the line rules: channel count 2, port 5004, media clock 7,
    // rate 96000. The extra lines come last, so a valid one overwrites the baseline and a skipped
    // one leaves it visible.
    return "v=0\r\no=- 1 1 IN IP4 127.0.0.5\r\ns=Desk\r\ni=2\r\nc=IN IP4 239.69.1.10/32\r\nt=0 0\r\n"
           "a=keywds:k\r\nm=audio 5004 RTP/AVP 98\r\n" +
           rtpmap +
           "\r\na=recvonly\r\na=ptime:1\r\n"
           "a=ts-refclk:ptp\r\na=mediaclk:direct=7\r\n" +
           extra;
}

} // namespace

// The prefix of a fixture's name is its expected verdict, so a new file in the folder is tested
// without a change here.
TEST(ParseProtoTest, EveryFixtureFileHasTheVerdictOfItsName)
{
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(std::string(VELMORA_SOURCE_DIR) + "/tests/data/sap")) {
        const std::string name = entry.path().filename().string();
        const Parsed p = parse(fixture(name));
        ++files;
        // Only the deletion files say deletion in their announcement header.
        EXPECT_EQ(SapHeader::isDeletion(fixture(name)), name.rfind("deletion_", 0) == 0) << name;
        if (name.rfind("ok_", 0) == 0) {
            EXPECT_TRUE(p.result.ok) << name << ": " << p.result.msg;
        } else if (name.rfind("deletion_", 0) == 0) {
            EXPECT_TRUE(p.result.ok) << name << ": a deletion names its stream with a whole description";
        } else if (name.rfind("failed_", 0) == 0) {
            EXPECT_EQ(p.result.msg, "failed") << name;
        } else if (name.rfind("short_", 0) == 0) {
            EXPECT_EQ(p.result.msg, "data pack short...") << name;
        } else {
            // An unknown prefix fails instead of being passed over, so a misnamed fixture cannot
            // go untested.
            ADD_FAILURE() << "fixture without a verdict prefix: " << name;
        }
        if (!p.result.ok) {
            // A failure must report no length, since the length says how much of the buffer was
            // used up; failing bytes stay for the sender's next datagram.
            EXPECT_EQ(p.result.length, 0u) << name;
        }
    }
    // Guards against an empty folder, where the loop would pass without testing anything.
    EXPECT_GT(files, 0);
}

TEST(ParseProtoTest, FillsEveryFieldFromAnAnnouncement)
{
    for (const char* name : {"ok_aes67_crlf.sap", "ok_aes67_lf.sap"}) { // bare LF keeps every last character
        const std::string buf = fixture(name);
        const Parsed p = parse(buf);
        ASSERT_TRUE(p.result.ok) << name;
        // The length runs through the last line feed, which here is the final byte of the file.
        EXPECT_EQ(p.result.length, buf.size()) << name;
        EXPECT_EQ(p.stream.aes67DevIp, "127.0.0.1") << name;
        EXPECT_EQ(p.stream.aes67McastIp, "239.69.1.10") << name;
        EXPECT_EQ(p.stream.aes67RtpPort, 5004u) << name;
        EXPECT_EQ(p.stream.aes67ChannelCounts, 8) << name;
        EXPECT_EQ(p.stream.sampleRate, 48000u) << name;
        EXPECT_EQ(p.stream.sampleByteNum, 3u) << name;
        EXPECT_EQ(p.stream.aes67Mediaclk, 963214424u) << name;
        EXPECT_EQ(p.stream.aes67Keyword, "Dante") << name;
        EXPECT_EQ(p.stream.aes67SessionName, "Stage Left") << name;
        EXPECT_EQ(p.stream.devname, "Stage Left") << name;
        EXPECT_EQ(p.stream.usecom, "127.0.0.1:5004") << name;
        // Joins the sender's address and port with the multicast group; the stream table is asked
        // for streams by this text.
        EXPECT_EQ(p.stream.devaddr, "127.0.0.1:5004<-F:239.69.1.10") << name;
        EXPECT_EQ(p.stream.rawText, buf) << name;
        // The number counts the whole buffer, but the text after it begins at the version line and
        // has bare line feeds even for the CR LF file.
        EXPECT_EQ(p.result.msg.rfind("SDP PACKAGE, LEN:" + std::to_string(buf.size()) + "\nv=0\n", 0), 0u) << name;
    }
}

TEST(ParseProtoTest, LastLineFeedBelowIndex300IsShort)
{
    struct Case {
        std::size_t lastLf;
        bool ok;
    };
    for (const Case c : {Case{299, false}, Case{300, true}}) {
        std::string buf = description();
        // Pads the front until the final line feed lands on the wanted index: 300 bytes in all for
        // index 299, 301 for index 300. The description must be shorter than that, or the unsigned
        // subtraction would wrap.
        buf.insert(0, c.lastLf + 1 - buf.size(), 'h'); // announcement header bytes count too
        ASSERT_EQ(buf.rfind('\n'), c.lastLf);
        const Parsed p = parse(buf);
        EXPECT_EQ(p.result.ok, c.ok) << c.lastLf;
        // The length is one more than the index of the last line feed, so index 300 gives 301.
        EXPECT_EQ(p.result.length, c.ok ? c.lastLf + 1 : 0u);
        if (!c.ok) {
            EXPECT_EQ(p.result.msg, "data pack short...");
        }
    }
}

TEST(ParseProtoTest, LineRules)
{
    // Enough blanks to push the last line feed past index 300, so that no case is turned down as
    // short before its line rule is reached.
    const std::string pad(300, ' ');
    struct Case {
        std::string buf;
        std::function<void(const kyv::aes67_ds&)> check;
        const char* why;
    };
    // A skipped line is recognised by the baseline value surviving: 5004 for the port, 7 for the
    // clock, 2 for the channels. 4294967296 is the first number that does not fit 32 bits. The c=
    // line without a blank differs: it clears the address instead of keeping the old one.
    const Case cases[] = {
        {pad + description("", "a=rtpmap:96 L24/96000"), [](auto& s) { EXPECT_EQ(s.sampleRate, 48000u); },
         "no channel part: rate stays"},
        {pad + description(), [](auto& s) { EXPECT_EQ(s.sampleRate, 96000u); }, "rate between the slashes"},
        {pad + description("c=IN IP4 239.1.2.3\r\n"), [](auto& s) { EXPECT_EQ(s.aes67McastIp, "239.1.2.3"); },
         "later line overwrites; no slash keeps the tail"},
        {pad + description("c=nothing\r\n"), [](auto& s) { EXPECT_EQ(s.aes67McastIp, ""); }, "no blank: empty"},
        {pad + description("o=noblank\r\n"), [](auto& s) { EXPECT_EQ(s.aes67DevIp, "127.0.0.5"); },
         "o= without blank skipped"},
        {pad + description("m=audio x RTP/AVP 98\r\n"), [](auto& s) { EXPECT_EQ(s.aes67RtpPort, 5004u); },
         "port without digits skips its line"},
        {pad + description("m=audio 99999999999 RTP\r\n"), [](auto& s) { EXPECT_EQ(s.aes67RtpPort, 5004u); },
         "port beyond 32 bits skips its line"},
        {pad + description("m=audio   6000 RTP\r\n"), [](auto& s) { EXPECT_EQ(s.aes67RtpPort, 5004u); },
         "second blank is right after the first: empty number, skipped"},
        {pad + description("m=audio 6000\r\n"), [](auto& s) { EXPECT_EQ(s.aes67RtpPort, 5004u); },
         "no second blank: skipped"},
        {pad + description("a=mediaclk:direct=4294967296\r\n"), [](auto& s) { EXPECT_EQ(s.aes67Mediaclk, 7u); },
         "media clock past 32 bits skipped"},
        {pad + description("a=mediaclk:sender\r\n"), [](auto& s) { EXPECT_EQ(s.aes67Mediaclk, 7u); },
         "no second '=': skipped"},
        {pad + description("i=many\r\n"), [](auto& s) { EXPECT_EQ(s.aes67ChannelCounts, 2); },
         "i= that is no number leaves the count"},
        {pad + description("i= -3 x\r\n"), [](auto& s) { EXPECT_EQ(s.aes67ChannelCounts, -3); }, "as %d reads it"},
    };
    for (const auto& c : cases) {
        const Parsed p = parse(c.buf);
        // A malformed line does not fail the announcement; only its own field is affected.
        ASSERT_TRUE(p.result.ok) << c.why;
        c.check(p.stream);
    }
}

TEST(ParseProtoTest, TokenInsideAnotherLinePassesButFillsNothing)
{
    // The token test searches the whole buffer, while a field is filled only from a line that
    // begins with its token. With the real i= line removed, the one inside the keyword satisfies
    // the test and the channel count keeps its initial 0.
    std::string buf = std::string(300, ' ') + description();
    buf.replace(buf.find("i=2\r\n"), 5, "");
    buf.replace(buf.find("a=keywds:k"), 10, "a=keywds:ki=9"); // "i=" only inside an attribute
    const Parsed p = parse(buf);
    ASSERT_TRUE(p.result.ok);
    EXPECT_EQ(p.stream.aes67ChannelCounts, 0);
    EXPECT_EQ(p.stream.aes67Keyword, "ki=9");
}

TEST(ParseProtoTest, FailingThenGoodAnnouncementParseTogether)
{
    // This is the state of a sender's buffer when a failed announcement was kept and the next one
    // appended. The missing token is then found in the second description, so the joined text
    // passes.
    const std::string failing = fixture("failed_no_ts_refclk.sap");
    const std::string good = fixture("ok_second_group.sap");
    EXPECT_FALSE(parse(failing).result.ok);
    const Parsed p = parse(failing + good);
    ASSERT_TRUE(p.result.ok);
    EXPECT_EQ(p.result.length, failing.size() + good.size()); // through the last line feed of both
    EXPECT_EQ(p.stream.aes67McastIp, "239.69.1.11");          // the later description wins
}

TEST(ParseProtoTest, NoLineFeedParsesWithLengthZero)
{
    // Without a line feed there is no index to hold against the limit of 300, so the short rule
    // does not apply. A length of 0 therefore does not mean failure; only ok tells that.
    const Parsed p = parse(fixture("ok_no_line_feed.sap"));
    EXPECT_TRUE(p.result.ok);
    EXPECT_EQ(p.result.length, 0u);
}

TEST(ParseProtoTest, AnyBytesAreSafe)
{
    // The fixed seed gives the same 2000 buffers on every run, so a crash can be repeated.
    std::mt19937 rng(31);
    const std::string seed = fixture("ok_aes67_crlf.sap");
    for (int i = 0; i < 2000; ++i) {
        std::string buf = seed;
        for (int k = 0; k < 8; ++k)
            buf[rng() % buf.size()] = static_cast<char>(rng());
        // Cuts to any length from 0 to the full size, the empty buffer included. The cut comes
        // after the byte changes, whose modulo needs a buffer that is not empty.
        buf.resize(rng() % (buf.size() + 1));
        parse(buf); // must not crash or read out of bounds (run under the sanitizers by the fuzzer)
    }
}

TEST(ParseProtoTest, TraceIntoATextHasTheTraceOutputsLines)
{
    const std::string buf = fixture("ok_aes67_crlf.sap");
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    // The trace target is shared by all later parser calls, so it is set back to stderr right
    // after this one; otherwise they would write to a closed file.
    setParseProtoTrace(file);
    Parsed toFile;
    ParseProto(toFile.stream, toFile.result, buf);
    setParseProtoTrace(stderr);
    // Going back to the start also flushes what was written, which stdio requires before reading
    // from the same stream.
    std::rewind(file);
    std::string printed;
    // The int keeps a byte of 0xFF distinct from EOF.
    for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file))
        printed.push_back(static_cast<char>(c));
    std::fclose(file);

    std::string text;
    Parsed toText;
    // Captured to prove that the overload with a text argument writes its trace there and nowhere
    // else.
    testing::internal::CaptureStderr();
    ParseProto(toText.stream, toText.result, buf, text);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), ""); // nothing on the trace output
    EXPECT_EQ(text, printed);
    EXPECT_EQ(text.rfind("?????", 0), 0u);
    EXPECT_NE(text.find("L=>s=Stage Left\n"), std::string::npos);
    // Where the trace goes must not change the outcome of the parse.
    EXPECT_EQ(toText.result.msg, toFile.result.msg);
}
