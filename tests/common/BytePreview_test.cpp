// Log previews of received bytes: printable as it is, the rest escaped, cut at the limit.
#include "common/BytePreview.h"

#include <gtest/gtest.h>

#include <string>

TEST(BytePreview, EscapesAndCuts)
{
    const struct {
        std::string bytes;
        std::size_t max;
        std::string want;
    } cases[] = {
        {"", 8, ""},
        {"{\"fid\":3}", 32, "{\"fid\":3}"},
        {std::string("a\0b\\\n", 5), 8, "a\\x00b\\x5c\\x0a"},
        {"abcdef", 4, "abcd..."},
        {"abcd", 4, "abcd"},
        {"\xff\x80", 1, "\\xff..."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(bytePreview(c.bytes, c.max), c.want) << c.want;
}
