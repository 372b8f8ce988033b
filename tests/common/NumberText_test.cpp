#include <gtest/gtest.h>

#include <clocale>
#include <locale>

#include "common/NumberText.h"

TEST(NumberText, FixedSixMatchesCFormat)
{
    struct Case { double v; const char* text; };
    const Case cases[] = {
        {-48.0, "-48.000000"}, {0.0, "0.000000"}, {1.41f, "1.410000"}, {1000.0, "1000.000000"},
        {-3.5, "-3.500000"}, {0.0000004, "0.000000"}, {20000.0, "20000.000000"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(numtext::fixed6(c.v), c.text) << c.v;
}

TEST(NumberText, UnaffectedByCommaDecimalLocale)
{
    const std::string before = numtext::fixed6(-3.5);
    const char* set = std::setlocale(LC_ALL, "de_DE.UTF-8");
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
    EXPECT_FALSE(numtext::parseDouble("1e999"));
    EXPECT_EQ(numtext::parseInt32("-1"), -1);
    EXPECT_FALSE(numtext::parseInt32("2147483648"));
    EXPECT_EQ(numtext::parseUInt32("4294967295"), 4294967295u);
    EXPECT_FALSE(numtext::parseUInt32("4294967296"));
    EXPECT_FALSE(numtext::parseUInt32("-1"));
    EXPECT_FALSE(numtext::parseInt(" 1"));
}
