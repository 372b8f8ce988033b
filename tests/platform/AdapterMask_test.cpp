/*
 * Looks up network cards by IPv4 address, given as a number with the first octet highest: loopback
 * must be found with its name, index and /8 mask, other addresses must not.
 */
#include <gtest/gtest.h>

#include "platform/AdapterMask.h"

#include <net/if.h>

TEST(AdapterMask, FindsTheLoopbackCardWithItsMask)
{
    const auto card = platform::findAdapterAddress(0x7F000001); // 127.0.0.1
    ASSERT_TRUE(card);
    EXPECT_EQ(card->name, "lo");
    EXPECT_EQ(card->index, if_nametoindex("lo"));
    EXPECT_EQ(card->address, 0x7F000001u);
    ASSERT_TRUE(card->mask);
    EXPECT_EQ(*card->mask, 0xFF000000u);
}

TEST(AdapterMask, AnAddressNoCardCarriesFindsNothing)
{
    // Inside lo's subnet but not an address of any card.
    EXPECT_FALSE(platform::findAdapterAddress(0x7F0000FE));
    EXPECT_FALSE(platform::findAdapterAddress(0));
}
