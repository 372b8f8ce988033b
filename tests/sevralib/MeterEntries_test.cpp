// Meter entries of a level reply: which levels, in which order, as which byte.
#include "backends/sevralib/scene/MeterEntries.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

namespace {

// Only the level of each record is filled in; the first member stays value-initialised.
std::vector<sevra::ProcValue<int32_t>> levels(std::vector<int32_t> values)
{
    std::vector<sevra::ProcValue<int32_t>> out;
    for (auto v : values)
        out.push_back({{}, v});
    return out;
}

// Each entry becomes one string of direction, channel, byte and flag, so a single comparison
// covers every field and the order.
std::vector<std::string> texts(const std::vector<rtmsg::MeterEntry>& entries)
{
    std::vector<std::string> out;
    for (const auto& e : entries)
        out.push_back(fmt::format("{}/{}/{}/{}", e.dir, e.chaidx, e.voltage, e.drcFlag ? 1 : 0));
    return out;
}

TEST(MeterEntries, EachModelTakesItsLevelsAsTwosComplementBytes)
{
    // Eight inputs, then the outputs: records 4, 8 and 9 are the input and outputs 0 and 1.
    const auto reply = levels({-60, -60, -60, -60, -20, -60, -60, -60, -60, 0, -1});
    // A negative level becomes 256 plus its value: -20 gives 236 and -60 gives 196, while 0 stays
    // 0. The last record, -1, would give 255, but neither model takes it.
    const auto e508 = sevra::meterEntriesOf(reply, sevra::tq508rw::meterSlots());
    ASSERT_TRUE(e508);
    EXPECT_EQ(texts(*e508), (std::vector<std::string>{"0/0/236/0", "1/0/196/0"}));
    const auto e61 = sevra::meterEntriesOf(reply, sevra::tq61w::meterSlots());
    ASSERT_TRUE(e61);
    EXPECT_EQ(texts(*e61), (std::vector<std::string>{"0/0/236/0", "1/0/196/0", "1/1/0/0"}));
}

TEST(MeterEntries, AReplyTooShortForTheSlotsGivesNoEntries)
{
    // The highest slot decides: eight records end at index 7, so slot 8 is missing and even the
    // input at index 4 is not returned. Nine records are enough here, while the other model needs
    // ten.
    EXPECT_FALSE(sevra::meterEntriesOf(levels({0, 0, 0, 0, 0, 0, 0, 0}), sevra::tq508rw::meterSlots()));
    EXPECT_TRUE(sevra::meterEntriesOf(levels({0, 0, 0, 0, 0, 0, 0, 0, 0}), sevra::tq508rw::meterSlots()));
    EXPECT_FALSE(sevra::meterEntriesOf(levels({0, 0, 0, 0, 0, 0, 0, 0, 0}), sevra::tq61w::meterSlots()));
    EXPECT_FALSE(sevra::meterEntriesOf({}, sevra::tq61w::meterSlots()));
}

} // namespace
