// Cutting one unit's replies out of its datagrams: whole, split, overtaken, and junk.
#include "backends/sevralib/exchange/ReplyAssembler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using sevra::ReplyAssembler;

namespace {

const std::string kLevels = R"({"inArr":["-10"],"ops":"getVolumeDb","outArr":["-20","-30"]})";
const std::string kMute = R"({"inArr":["0"],"ops":"getMute","outArr":["1"]})";

std::vector<std::string> opsOf(ReplyAssembler& a)
{
    std::vector<std::string> out;
    while (const auto r = a.take())
        out.push_back(r->value("ops", std::string("?")));
    return out;
}

} // namespace

TEST(ReplyAssemblerTest, EachDatagramSequenceYieldsTheRepliesInIt)
{
    struct Case {
        const char* why;
        std::vector<std::string> datagrams;
        std::vector<std::string> replies;
        std::size_t dropped;
        bool idleAfter; // nothing left that may still become a reply
    };
    // Cut between two members, so bytes put between the halves break the object.
    const std::string halfLevels = kLevels.substr(0, 17);
    const std::string restLevels = kLevels.substr(17);
    const Case cases[] = {
        {"one reply per datagram, as a unit sends them", {kLevels, kMute}, {"getVolumeDb", "getMute"}, 0, true},
        {"bytes that are no reply", {"garbage", "garbage}", "]", "", "42"}, {}, 5, true},
        {"junk before the reply does not spoil it", {"garbage}", kLevels}, {"getVolumeDb"}, 1, true},
        {"a reply cut into parts is joined",
         {kLevels.substr(0, 10), kLevels.substr(10, 30), kLevels.substr(40)},
         {"getVolumeDb"},
         0,
         true},
        {"an unfinished reply overtaken by a whole one", {"{\"ops\":\"getMute\"", kLevels}, {"getVolumeDb"}, 1, true},
        {"unfinished junk, then a split reply", {"{zz", halfLevels, restLevels}, {"getVolumeDb"}, 1, true},
        {"junk inside a split reply spoils only that reply",
         {halfLevels, "]]]", restLevels, kMute},
         {"getMute"},
         1,
         true},
        {"two objects in one datagram are no reply", {kMute + kMute}, {}, 0, false},
        {"an unfinished reply waits for its rest", {halfLevels}, {}, 0, false},
        {"a JSON value that is not an object", {"[1,2]", "\"ops\""}, {}, 2, true},
    };
    for (const auto& c : cases) {
        ReplyAssembler a;
        for (const auto& d : c.datagrams)
            a.feed(d);
        EXPECT_EQ(opsOf(a), c.replies) << c.why;
        EXPECT_EQ(a.dropped(), c.dropped) << c.why;
        EXPECT_EQ(a.idle(), c.idleAfter) << c.why;
    }
}

TEST(ReplyAssemblerTest, AnUnfinishedReplyIsDroppedPastItsLimits)
{
    // Too many parts: a stream of pieces that never closes is let go after kMaxParts datagrams.
    ReplyAssembler parts;
    EXPECT_EQ(parts.feed("{\"ops\":\"x"), ReplyAssembler::Fed::Pending);
    for (int i = 1; i < ReplyAssembler::kMaxParts - 1; ++i)
        EXPECT_EQ(parts.feed("x"), ReplyAssembler::Fed::Pending) << i;
    EXPECT_EQ(parts.feed("x"), ReplyAssembler::Fed::Dropped);
    EXPECT_TRUE(parts.idle());
    EXPECT_EQ(parts.feed(kMute), ReplyAssembler::Fed::Reply);

    // Too many bytes: one datagram past the cap never starts a reply; a chain past it is dropped.
    ReplyAssembler bytes;
    EXPECT_EQ(bytes.feed("{" + std::string(ReplyAssembler::kMaxPending, 'x')), ReplyAssembler::Fed::Dropped);
    EXPECT_EQ(bytes.feed("{\"a\":\"" + std::string(ReplyAssembler::kMaxPending / 2, 'x')), ReplyAssembler::Fed::Pending);
    EXPECT_EQ(bytes.feed(std::string(ReplyAssembler::kMaxPending / 2, 'x')), ReplyAssembler::Fed::Dropped);
    EXPECT_TRUE(bytes.idle());
    EXPECT_EQ(bytes.dropped(), 2u);
}
