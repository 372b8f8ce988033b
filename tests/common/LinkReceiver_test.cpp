/*
 * Feeds LinkReceiver byte chunks as a link might deliver them and checks what each feed() returns:
 * messages in order, mixed with records for bytes it had to drop. An unfinished message stays in
 * the receiver until a later feed() completes it, so the calls on one receiver depend on each
 * other and buffered() shows what is waiting. mute() builds a valid message, and kinds() reduces a
 * result to its sequence of kinds for comparison.
 */
#include <gtest/gtest.h>

#include "common/LinkReceiver.h"
#include "common/rtmsg_link.h"

using rtmsg::json;
using rtmsg::LinkReceiver;
using rtmsg::Received;
using Kind = rtmsg::Received::Kind;

namespace {

// Goes through buildHeader and dump, so the tests hold no hand-written copy of the format. The
// last header argument, 1, is what comes back as header.dir.
std::string mute(const std::string& addr, int index, bool on)
{
    json j = rtmsg::buildHeader(RtHeader(addr, index, false, 1), RtFid::Mute);
    j["dt"] = on;
    return rtmsg::dump(j);
}

std::vector<Kind> kinds(const std::vector<Received>& rs)
{
    std::vector<Kind> k;
    for (const auto& r : rs)
        k.push_back(r.kind);
    return k;
}

} // namespace

TEST(LinkReceiver, CoalescedAndSplitMessagesComeOutInOrder)
{
    LinkReceiver rx;
    const std::string a = mute("a/b/1", 0, true), b = mute("a/b/2", 3, false);
    // One whole message plus the first 5 bytes of the next: the first comes out at once, the 5
    // bytes wait.
    auto rs = rx.feed(a + b.substr(0, 5));
    ASSERT_EQ(kinds(rs), (std::vector<Kind>{Kind::Message}));
    EXPECT_EQ(rs[0].header.composeAddr, "a/b/1");
    EXPECT_EQ(rs[0].header.fid, fidByte(RtFid::Mute));
    EXPECT_EQ(rx.buffered(), 5u);

    rs = rx.feed(b.substr(5));
    ASSERT_EQ(kinds(rs), (std::vector<Kind>{Kind::Message}));
    EXPECT_EQ(rs[0].header.composeAddr, "a/b/2");
    EXPECT_EQ(rs[0].header.index, 3);
    EXPECT_EQ(rs[0].header.dir, 1);
    EXPECT_EQ(rs[0].msg["dt"], false);
    EXPECT_EQ(rx.buffered(), 0u);
}

TEST(LinkReceiver, ByteByByteGivesTheSameMessages)
{
    // The sync pack counts as one message under its own address, ty1/ty2/1234; the receiver does
    // not unpack it, so x/y/2 is not among the results.
    const std::string stream =
        mute("x/y/1", 1, true) + rtmsg::buildSyncPack({mute("x/y/2", 0, false)}) + mute("x/y/3", 2, true);
    LinkReceiver rx;
    std::vector<std::string> addrs;
    for (char c : stream)
        for (auto& r : rx.feed(std::string_view(&c, 1))) {
            ASSERT_TRUE(r.ok()) << r.error;
            addrs.push_back(r.header.composeAddr);
        }
    EXPECT_EQ(addrs, (std::vector<std::string>{"x/y/1", "ty1/ty2/1234", "x/y/3"}));
}

TEST(LinkReceiver, HeaderErrorDropsUpToTheNextBrace)
{
    LinkReceiver rx;
    auto rs = rx.feed("garbage\x01" + mute("a/b/1", 0, true));
    ASSERT_EQ(kinds(rs), (std::vector<Kind>{Kind::HeaderError, Kind::Message}));
    // Seven letters and the \x01 byte make 8. The error text shows that byte as a readable escape.
    EXPECT_EQ(rs[0].dropped, 8u);
    EXPECT_NE(rs[0].error.find("header error"), std::string::npos);
    EXPECT_NE(rs[0].error.find("garbage\\x01"), std::string::npos) << rs[0].error;

    // Garbage with no "{" at all is dropped whole; the link goes on with the next message.
    rs = rx.feed("]]]]");
    ASSERT_EQ(kinds(rs), (std::vector<Kind>{Kind::HeaderError}));
    EXPECT_EQ(rs[0].dropped, 4u);
    EXPECT_EQ(rx.buffered(), 0u);
    rs = rx.feed(mute("a/b/2", 0, true));
    ASSERT_EQ(kinds(rs), (std::vector<Kind>{Kind::Message}));
}

TEST(LinkReceiver, BlanksBetweenMessagesAreSkippedWhateverTheChunking)
{
    LinkReceiver rx;
    auto rs = rx.feed(mute("a/b/1", 0, true) + "\n");
    // The newline waiting from the first feed and the blanks here must not give a HeaderError, so
    // the Message is the only result.
    rs = rx.feed(" \r\n" + mute("a/b/2", 0, true));
    ASSERT_EQ(kinds(rs), (std::vector<Kind>{Kind::Message}));
    EXPECT_EQ(rs[0].header.composeAddr, "a/b/2");
}

TEST(LinkReceiver, BadObjectsAndHeadersAreReportedAndSkipped)
{
    LinkReceiver rx;
    const std::string good = mute("a/b/1", 0, true);
    // In turn: an object that is not JSON, a good message, valid JSON without "ch", mismatched
    // brackets, and a good message. The final ] belongs to the bad object, since no HeaderError is
    // expected for it.
    auto rs = rx.feed(R"({"sf":x})" + good + R"({"sf":"0+8","dv":"a/b/c+255"})" + R"({"a":[}])" + good);
    ASSERT_EQ(kinds(rs),
              (std::vector<Kind>{Kind::BadMessage, Kind::Message, Kind::BadHeader, Kind::BadMessage, Kind::Message}));
    EXPECT_EQ(rs[0].dropped, 8u);
    EXPECT_NE(rs[2].error.find("\"ch\""), std::string::npos) << rs[2].error;
    // With a bad header the parsed message is still handed over, unlike an Overflow, where msg is
    // null.
    EXPECT_TRUE(rs[2].msg.is_object());
    EXPECT_EQ(rx.buffered(), 0u);
}

TEST(LinkReceiver, BufferPastItsCapIsDropped)
{
    LinkReceiver rx(64);
    EXPECT_EQ(LinkReceiver().cap(), 16u * 1024u * 1024u);
    // 7 bytes of opening plus 100 letters is 107, over the cap of 64. The first 50 bytes fit and
    // wait; the second feed passes the cap, and dropped counts both parts.
    std::string big = R"({"dt":")" + std::string(100, 'a');
    auto rs = rx.feed(big.substr(0, 50));
    EXPECT_TRUE(rs.empty());
    rs = rx.feed(big.substr(50));
    ASSERT_EQ(kinds(rs), (std::vector<Kind>{Kind::Overflow}));
    EXPECT_EQ(rs[0].dropped, big.size());
    EXPECT_EQ(rx.buffered(), 0u);
    // The rest of the dropped message is garbage now: resynchronised at the next "{".
    rs = rx.feed(std::string(10, 'a') + "\"}" + mute("a/b/1", 0, true));
    ASSERT_EQ(kinds(rs), (std::vector<Kind>{Kind::HeaderError, Kind::Message}));

    // Complete messages in a chunk larger than the cap still come through.
    std::string many;
    for (int i = 0; i < 10; ++i)
        many += mute("a/b/1", i, true);
    // The cap limits a single message, not the size of a chunk: all ten come out of one feed.
    rs = rx.feed(many);
    EXPECT_EQ(rs.size(), 10u);

    // One complete message over the cap, whole in one chunk: dropped without being parsed.
    const std::string whole = R"({"sf":"0+8","dv":"a/b/1+255","ch":"0+0","pad":")" + std::string(100, 'x') + "\"}";
    rs = rx.feed(whole + mute("a/b/1", 1, true));
    ASSERT_EQ(kinds(rs), (std::vector<Kind>{Kind::Overflow, Kind::Message}));
    EXPECT_EQ(rs[0].dropped, whole.size());
    EXPECT_TRUE(rs[0].msg.is_null());
}

TEST(LinkReceiver, NestedFeedFromAHandlerSeesOnlyNewBytes)
{
    LinkReceiver rx;
    const std::string a = mute("a/b/1", 0, true), b = mute("a/b/2", 0, true);
    auto first = rx.feed(a + b.substr(0, 4));
    ASSERT_EQ(first.size(), 1u);
    // A handler that runs a nested event loop feeds the next read before returning.
    auto nested = rx.feed(b.substr(4));
    ASSERT_EQ(nested.size(), 1u);
    EXPECT_EQ(nested[0].header.composeAddr, "a/b/2");
    EXPECT_EQ(first[0].header.composeAddr, "a/b/1");
}
