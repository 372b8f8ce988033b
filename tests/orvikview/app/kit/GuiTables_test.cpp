// GUI constant tables: type-code lookups both ways, button-list styles, fader colours; text bytes.
#include "orvikview/app/kit/GuiTables.h"
#include "orvikview/app/kit/TextBytes.h"

#include <gtest/gtest.h>

namespace {

// The two directions differ: code 2 read as a link code gives view code 5, but read as a view code
// it gives link code 3. Codes above 5 give 0 both ways.
TEST(GuiTables, PeqTypeLookupsBothWays)
{
    struct Case {
        uint8_t code;
        uint8_t forward;
        uint8_t reverse;
    };
    // forward: link code -> view code; reverse: view code -> link code
    const Case cases[] = {{0, 0, 0}, {1, 1, 1}, {2, 5, 3}, {3, 2, 4}, {4, 3, 5},
                          {5, 4, 2}, {6, 0, 0}, {7, 0, 0}, {9, 0, 0}, {255, 0, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(viewCodeOf(peqTypeMap, c.code), c.forward) << int(c.code);
        EXPECT_EQ(linkCodeOf(peqTypeMap, c.code), c.reverse) << int(c.code);
    }
    // Going to the view code and back must return the start, as in 2 to 5 to 2, so no two link
    // codes may share a view code.
    for (uint8_t link = 0; link <= 5; ++link)
        EXPECT_EQ(linkCodeOf(peqTypeMap, viewCodeOf(peqTypeMap, link)), link);
}

TEST(GuiTables, HlpfTypeIsIdentityOnTheTwentyOneCodes)
{
    EXPECT_EQ(hlpfTypeMap.size(), 21);
    for (unsigned c = 0; c <= 20; ++c) {
        EXPECT_EQ(viewCodeOf(hlpfTypeMap, uint8_t(c)), c);
        EXPECT_EQ(linkCodeOf(hlpfTypeMap, uint8_t(c)), c);
    }
    // 21 is the first code past the table; like the peq lookups, it falls back to 0.
    EXPECT_EQ(viewCodeOf(hlpfTypeMap, 21), 0);
    EXPECT_EQ(linkCodeOf(hlpfTypeMap, 21), 0);
    EXPECT_EQ(linkCodeOf(hlpfTypeMap, 25), 0);
}

TEST(GuiTables, ButtonListStylesAndFaderColours)
{
    // The exact lengths catch a changed space that the partial checks below would miss. The
    // selected style is the normal one behind a 26-character border rule, hence 467 + 26 = 493.
    EXPECT_EQ(btnlistNormalStyle.size(), 467);
    EXPECT_EQ(btnlistSelectedStyle.size(), 493);
    EXPECT_TRUE(btnlistSelectedStyle.startsWith("border:2px solid #997030; background-color: qlineargradient("));
    EXPECT_TRUE(btnlistSelectedStyle.endsWith(btnlistNormalStyle));
    EXPECT_TRUE(btnlistNormalStyle.contains("y2:1,        stop:0 rgba(100, 100, 100, 1),"));
    EXPECT_TRUE(btnlistNormalStyle.contains("stop:0.7 rgba(31, 31, 31, 1),        stop:0.7 rgba(30, 30, 30, 1),"));
    EXPECT_TRUE(btnlistNormalStyle.endsWith("stop:1 rgba(100, 100, 100, 1));"));
    // The fourth number is alpha: 0 makes the idle colour fully transparent, while 80 of 255 lets
    // the background show through the selected one.
    EXPECT_EQ(pusherIdleColor, QColor(31, 31, 31, 0));
    EXPECT_EQ(pusherSelectedColor, QColor(255, 147, 7, 80));
}

TEST(TextBytes, NamesTravelAsUtf8BytesBothWays)
{
    // The literal is split because a hex escape takes in every hex digit that follows; joined,
    // \xa3 and 1 would be read as one escape, \xa31.
    const std::string sigma = qstringToStd(QString::fromUtf8("\xce\xa3"
                                                             "1"));
    EXPECT_EQ(sigma, std::string("\xce\xa3"
                                 "1"));
    const QString withNul = QString("a") + QChar(0) + QString("b");
    // The length is given explicitly, since building the expected string from the literal alone
    // would stop at the zero byte.
    EXPECT_EQ(qstringToStd(withNul), std::string("a\0b", 3));
    EXPECT_EQ(qstringFromStd("\xe4\xb8\xad/x"), QString::fromUtf8("\xe4\xb8\xad/x"));
    // The byte 0xFF cannot occur in UTF-8, so it decodes to the replacement character U+FFFD.
    EXPECT_EQ(qstringFromStd(std::string("a\xff", 2)), QString("a") + QChar(0xFFFD));
    EXPECT_EQ(qstringToStd(QString()), "");
}

} // namespace
