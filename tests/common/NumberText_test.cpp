/*
 * Pins down how numtext turns numbers into text and back. The parse functions accept a number only
 * if it fills the whole text; the leading functions skip white space, read the longest number at
 * the start and ignore the rest. Both report failure as an empty optional, and the leading ones
 * also set a flag that tells a number out of range from no number at all. Several tests change the
 * process-wide C locale and must put it back for the tests after them.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <locale>
#include <optional>

#include "common/NumberText.h"

TEST(NumberText, FixedSixMatchesCFormat)
{
    struct Case {
        double v;
        const char* text;
    };
    // 1.41f is not exactly 1.41 once widened to double, but the error disappears at six decimals.
    // 0.0000004 is less than half of the last decimal and rounds to zero.
    const Case cases[] = {
        {-48.0, "-48.000000"}, {0.0, "0.000000"},       {1.41f, "1.410000"},       {1000.0, "1000.000000"},
        {-3.5, "-3.500000"},   {0.0000004, "0.000000"}, {20000.0, "20000.000000"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(numtext::fixed6(c.v), c.text) << c.v;
}

TEST(NumberText, UnaffectedByCommaDecimalLocale)
{
    const std::string before = numtext::fixed6(-3.5);
    const char* set = std::setlocale(LC_ALL, "de_DE.UTF-8");
    // setlocale returns null for a locale that is not installed. If neither is there, the checks
    // run in the locale already set.
    if (!set)
        set = std::setlocale(LC_NUMERIC, "fr_FR.UTF-8");
    EXPECT_EQ(numtext::fixed6(-3.5), before);
    EXPECT_EQ(numtext::parseDouble("1.5"), 1.5);
    std::setlocale(LC_ALL, "C");
}

TEST(NumberText, ParsesWholeTextOnly)
{
    EXPECT_EQ(numtext::parseDouble("1e3"), 1000.0);
    EXPECT_EQ(numtext::parseDouble("+2.5"), 2.5);
    EXPECT_FALSE(numtext::parseDouble(""));
    EXPECT_FALSE(numtext::parseDouble("1.0x"));
    EXPECT_FALSE(numtext::parseDouble("nan"));
    EXPECT_FALSE(numtext::parseDouble("inf"));
    // Beyond the largest double, about 1.8e308, so it is refused and not turned into infinity.
    EXPECT_FALSE(numtext::parseDouble("1e999"));
    EXPECT_EQ(numtext::parseInt32("-1"), -1);
    EXPECT_FALSE(numtext::parseInt32("2147483648"));
    EXPECT_EQ(numtext::parseUInt32("4294967295"), 4294967295u);
    EXPECT_FALSE(numtext::parseUInt32("4294967296"));
    EXPECT_FALSE(numtext::parseUInt32("-1"));
    // Even one leading blank is refused here, while leadingInt32 skips it.
    EXPECT_FALSE(numtext::parseInt(" 1"));
}

TEST(NumberText, LeadingReadsFollowTheStandardConversions)
{
    // Like std::stoi / stoul / stof: white space skipped, longest number prefix, rest ignored.
    struct IntCase {
        const char* text;
        std::optional<int32_t> value;
        bool range;
    };
    // "0x10" gives 0 because reading is decimal and stops at the x. One sign is allowed, directly
    // before the digits.
    const IntCase ints[] = {
        {"10.000000", 10, false},
        {"12abc", 12, false},
        {"  \t-7", -7, false},
        {"+5", 5, false},
        {"-2147483648", INT32_MIN, false},
        {"2147483647", INT32_MAX, false},
        {"2147483648", std::nullopt, true},
        {"-2147483649", std::nullopt, true},
        {"99999999999999999999999", std::nullopt, true},
        {"", std::nullopt, false},
        {"abc", std::nullopt, false},
        {"-", std::nullopt, false},
        {"+-5", std::nullopt, false},
        {"--5", std::nullopt, false},
        {"- 5", std::nullopt, false},
        {"0x10", 0, false},
        {"nan", std::nullopt, false},
    };
    for (const auto& c : ints) {
        // Starts as the opposite of the expected flag, so the check passes only if the reader
        // really writes it, for false as well as true.
        bool range = !c.range;
        EXPECT_EQ(numtext::leadingInt32(c.text, &range), c.value) << c.text;
        EXPECT_EQ(range, c.range) << c.text;
    }

    struct UIntCase {
        const char* text;
        std::optional<uint32_t> value;
        bool range;
    };
    // "-1" is out of range and does not wrap to 4294967295 as std::stoul could do; "-0" is simply
    // 0.
    const UIntCase uints[] = {
        {"4294967295", 4294967295u, false},
        {"4294967296", std::nullopt, true},
        {"-1", std::nullopt, true},
        {"-0", 0u, false},
        {" 80Hz", 80u, false},
        {"+1", 1u, false},
        {"+-1", std::nullopt, false},
        {"-+1", std::nullopt, false},
        {"x1", std::nullopt, false},
    };
    for (const auto& c : uints) {
        bool range = !c.range;
        EXPECT_EQ(numtext::leadingUInt32(c.text, &range), c.value) << c.text;
        EXPECT_EQ(range, c.range) << c.text;
    }

    struct FloatCase {
        const char* text;
        std::optional<float> value;
        bool range;
    };
    // 1e39 is above the largest float, about 3.4e38. The words nan and inf count as no number, so
    // their range flag stays false.
    const FloatCase floats[] = {
        {"-3.500000", -3.5f, false},  {" 1.5e2x", 150.0f, false},    {".5", 0.5f, false},
        {"+2", 2.0f, false},          {"1e39", std::nullopt, true},  {"nan", std::nullopt, false},
        {"inf", std::nullopt, false}, {"-inf", std::nullopt, false}, {"infinity", std::nullopt, false},
        {"", std::nullopt, false},    {"+-1", std::nullopt, false},  {"e5", std::nullopt, false},
    };
    for (const auto& c : floats) {
        bool range = !c.range;
        EXPECT_EQ(numtext::leadingFloat(c.text, &range), c.value) << c.text;
        EXPECT_EQ(range, c.range) << c.text;
    }
}

TEST(NumberText, LeadingFloatIgnoresTheCommaLocale)
{
    const char* set = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    EXPECT_EQ(numtext::leadingFloat("1.25"), 1.25f);
    // The comma ends the number even where the locale uses it as the decimal sign, so 1 is read
    // and ",25" ignored.
    EXPECT_EQ(numtext::leadingFloat("1,25"), 1.0f);
    if (set)
        std::setlocale(LC_NUMERIC, "C");
}
