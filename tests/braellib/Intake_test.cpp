// What brael makes of each announcement datagram: the deletion bit, the bounded stream table and
// the consumption of a sender's buffer.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "backends/braellib/ParseProto.h"
#include "backends/braellib/SapHeader.h"
#include "backends/braellib/announcement_intake.h"
#include "backends/braellib/stream_table.h"
#include "tests/support/TempFolder.h"

namespace {

std::string fixture(const std::string& name)
{
    return fakes::readFile(std::string(VELMORA_SOURCE_DIR) + "/tests/data/sap/" + name);
}

kyv::aes67ptr stream(const std::string& devaddr)
{
    auto s = kyv::aes67_ds::create();
    s->devaddr = devaddr;
    return s;
}

} // namespace

TEST(SapHeaderTest, OnlyAVersion1DeletionIsADeletion)
{
    struct Case {
        std::string datagram;
        bool deletion;
        const char* why;
    };
    const Case cases[] = {
        {std::string("\x20\x00", 2), false, "version 1 announcement"},
        {std::string("\x24\x00", 2), true, "version 1, message-type bit set"},
        {std::string("\x27\x00", 2), true, "other flag bits do not matter"},
        {std::string("\x3b\x00", 2), false, "every bit but the message type"},
        {"v=0\r\n", false, "a bare description: 'v' is 0x76, version 3 with that bit set"},
        {std::string("\x04\x00", 2), false, "version 0 with the bit set"},
        {std::string("\x44\x00", 2), false, "version 2 with the bit set"},
        {"", false, "an empty datagram"},
        {std::string("\x24", 1), true, "one byte is enough to say it"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SapHeader::isDeletion(c.datagram), c.deletion) << c.why;
}

TEST(StreamTableTest, FullTableDropsTheStreamNotSeenTheLongestAndKeepsRepeatedOnes)
{
    // Each case announces streams in order into a table of three; the evictions and what stays
    // come from the rule: least recently seen first, streams seen once before streams seen again.
    struct Case {
        std::vector<std::string> announced;
        std::vector<std::string> evicted;
        std::vector<std::string> kept;
        const char* why;
    };
    const Case cases[] = {
        {{"a", "b", "c"}, {}, {"a", "b", "c"}, "room for three"},
        {{"a", "b", "c", "d"}, {"a"}, {"b", "c", "d"}, "the oldest one-off gives way"},
        {{"a", "b", "c", "b", "d"}, {"a"}, {"b", "c", "d"}, "a repeat does not add"},
        {{"a", "b", "c", "a", "d", "e"}, {"b", "c"}, {"a", "d", "e"}, "a stream seen again outlives one-offs"},
        {{"a", "b", "c", "a", "b", "c", "d"}, {"a"}, {"b", "c", "d"}, "all seen again: the least recent goes"},
        {{"a", "b", "c", "a", "b", "c", "a", "d"}, {"b"}, {"a", "c", "d"}, "a repeat refreshes its place"},
        {{"k", "x1", "k", "x2", "x3", "x4", "x5", "k", "x6"},
         {"x1", "x2", "x3", "x4"},
         {"k", "x5", "x6"},
         "a flood of one-offs never drops the stream that keeps announcing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        stream_table table(3);
        std::vector<std::string> evicted;
        for (const auto& a : c.announced) {
            const auto seen = table.see(stream(a));
            if (seen.evicted)
                evicted.push_back(seen.evicted->devaddr);
        }
        EXPECT_EQ(evicted, c.evicted);
        EXPECT_LE(table.size(), 3u);
        for (const auto& k : c.kept)
            EXPECT_TRUE(table.contains(k)) << k;
    }
}

TEST(StreamTableTest, NewAndFirstRepeatAreToldOnce)
{
    stream_table table(2);
    const auto first = table.see(stream("a"));
    EXPECT_TRUE(first.is_new);
    EXPECT_FALSE(first.first_repeat);
    const auto again = table.see(stream("a"));
    EXPECT_FALSE(again.is_new);
    EXPECT_TRUE(again.first_repeat);
    const auto third = table.see(stream("a"));
    EXPECT_FALSE(third.is_new);
    EXPECT_FALSE(third.first_repeat);

    // The stored record stays the first one.
    auto changed = stream("a");
    changed->devname = "renamed";
    table.see(changed);
    table.see(stream("b"));
    const auto dropped = table.see(stream("c")).evicted; // "b" was seen once: it goes, "a" stays
    ASSERT_TRUE(dropped);
    EXPECT_EQ(dropped->devaddr, "b");
}

TEST(AnnouncementIntakeTest, EachKindOfDatagramLeavesTheSendersBufferAsItShould)
{
    const std::string good = fixture("ok_aes67_crlf.sap");
    const std::string failing = fixture("failed_no_ts_refclk.sap");
    const std::string deletion = fixture("deletion_stage_left.sap");
    using kind = announcement_intake::outcome::kind;
    announcement_intake intake(8);
    qimo::coms::buffer_note note; // one sender's, as its endpoint keeps it

    std::string buffer = failing; // a failure stays for the sender's next datagram
    auto out = intake.take(buffer, failing.size(), note);
    EXPECT_EQ(out.what, kind::failed);
    EXPECT_EQ(buffer, failing);

    buffer += deletion; // a deletion leaves: only its own bytes
    out = intake.take(buffer, deletion.size(), note);
    EXPECT_EQ(out.what, kind::deletion);
    ASSERT_TRUE(out.stream);
    EXPECT_EQ(out.stream->devname, "Stage Left");
    EXPECT_EQ(buffer, failing);
    EXPECT_EQ(intake.table().size(), 0u); // never a stream

    buffer += good; // parsed with what was left, consumed through the last line feed
    out = intake.take(buffer, good.size(), note);
    EXPECT_EQ(out.what, kind::fresh);
    EXPECT_EQ(out.parse.length, failing.size() + good.size());
    EXPECT_TRUE(buffer.empty());
    EXPECT_EQ(out.stream->devaddr, "127.0.0.1:5004<-F:239.69.1.10");
    EXPECT_NE(out.trace.find("L=>s=Stage Left"), std::string::npos);

    buffer = good;
    out = intake.take(buffer, good.size(), note);
    EXPECT_EQ(out.what, kind::known);
    EXPECT_TRUE(out.first_repeat);
    EXPECT_TRUE(buffer.empty());

    buffer = deletion; // a deletion of a known stream removes nothing (streams do not expire)
    out = intake.take(buffer, deletion.size(), note);
    EXPECT_EQ(out.what, kind::deletion);
    EXPECT_TRUE(buffer.empty());
    EXPECT_TRUE(intake.table().contains("127.0.0.1:5004<-F:239.69.1.10"));

    buffer = std::string(1, '\x24'); // a deletion too short to name anything
    out = intake.take(buffer, 1, note);
    EXPECT_EQ(out.what, kind::deletion);
    EXPECT_FALSE(out.stream);
    EXPECT_TRUE(buffer.empty());
}

// A sender whose bytes keep failing is tested on its new bytes (and the reach of a token before
// them) only: the verdict is the parser's on the whole buffer, also for a token that straddles
// two datagrams, and a note that does not fit the bytes is not trusted.
TEST(AnnouncementIntakeTest, IncrementalTokenTestGivesTheWholeBuffersVerdict)
{
    const std::string good = fixture("ok_aes67_crlf.sap");
    const std::string line = "a=ts-refclk:ptp=IEEE1588-2008:00-1D-C1-FF-FE-12-34-56:0\r\n";
    const std::size_t at = good.find(line);
    ASSERT_NE(at, std::string::npos);
    const std::string without = good.substr(0, at) + good.substr(at + line.size());
    using kind = announcement_intake::outcome::kind;

    struct Case {
        std::string first;
        std::string second;
        kind verdict;
        const char* why;
    };
    const Case cases[] = {
        {without + "a=ts-re", "fclk:ptp\r\n", kind::fresh, "the token begins in the first datagram"},
        {without + "a=t", "s-refclk:ptp\r\n", kind::fresh, "three bytes before"},
        {without, "a=ts-refclk:ptp\r\n", kind::fresh, "wholly in the second"},
        {without + "a=ts-re", "f-clk:ptp\r\n", kind::failed, "broken across the two"},
        {without, without, kind::failed, "missing from both"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        announcement_intake intake(8);
        qimo::coms::buffer_note note;
        std::string buffer = c.first;
        EXPECT_EQ(intake.take(buffer, c.first.size(), note).what, kind::failed);
        EXPECT_EQ(note.size, c.first.size());
        buffer += c.second;
        const auto out = intake.take(buffer, c.second.size(), note);
        EXPECT_EQ(out.what, c.verdict);
        if (c.verdict == kind::fresh) {
            EXPECT_TRUE(buffer.empty());
            EXPECT_EQ(note.size, 0u); // the bytes it described are gone
        }
    }

    // A note of other bytes (its size does not fit) is not used: the whole buffer is tested.
    announcement_intake intake(8);
    qimo::coms::buffer_note stale{5, kParseProtoAllTokens};
    std::string buffer = without;
    EXPECT_EQ(intake.take(buffer, without.size() - 20, stale).what, kind::failed); // from "sdp": no deletion
}
