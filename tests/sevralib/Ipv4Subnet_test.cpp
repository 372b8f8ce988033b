// Subnet arithmetic of the discovery check: addresses compared as numbers under the card's mask.
#include "backends/sevralib/exchange/WhoIsCheck.h"
#include "backends/qimo/Ipv4Subnet.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using qimo::effectiveMask;
using qimo::isUnicastHostInSubnet;
using qimo::parseIpv4;

TEST(Ipv4Subnet, ParsesOnlyStrictDottedQuads)
{
    EXPECT_EQ(parseIpv4("192.168.1.20"), 0xC0A80114u);
    EXPECT_EQ(parseIpv4("0.0.0.0"), 0u);
    EXPECT_EQ(parseIpv4("255.255.255.255"), 0xFFFFFFFFu);
    for (const char* bad : {"", "1.2.3", "1.2.3.4.5", "256.1.1.1", "1.2.3.4 ", " 1.2.3.4", "1..2.3", "a.b.c.d",
                            "1.2.3.-4", "1.2.3.0004", "1.2.3.4/24", "192.168.1"}) {
        EXPECT_FALSE(parseIpv4(bad).has_value()) << bad;
    }
}

TEST(Ipv4Subnet, UnitMustBeAUnicastHostOfTheCardsSubnet)
{
    struct Case {
        const char* local;
        std::optional<uint32_t> mask;
        const char* unit;
        bool ok;
    };
    const Case cases[] = {
        {"192.168.1.20", 0xFFFFFF00u, "192.168.1.5", true},
        // A text prefix match is not a subnet: 192.168.10.5 is not on 192.168.1.0/24.
        {"192.168.1.20", 0xFFFFFF00u, "192.168.10.5", false},
        {"192.168.1.20", 0xFFFFFF00u, "192.168.11.5", false},
        {"10.0.0.2", 0xFF000000u, "10.200.3.4", true},
        {"10.0.0.2", 0xFFFFFF00u, "192.168.1.5", false},
        // Network and broadcast addresses, multicast and reserved space are no unit's address.
        {"192.168.1.20", 0xFFFFFF00u, "192.168.1.0", false},
        {"192.168.1.20", 0xFFFFFF00u, "192.168.1.255", false},
        {"192.168.1.20", 0u, "239.255.255.255", false},
        {"192.168.1.20", 0u, "240.0.0.1", false},
        {"192.168.1.20", 0u, "0.0.0.0", false},
        {"192.168.1.20", 0u, "255.255.255.255", false},
        // /31 point-to-point links have two hosts and no broadcast address.
        {"10.1.1.0", 0xFFFFFFFEu, "10.1.1.1", true},
        // Unknown mask: the card's /24.
        {"192.168.1.20", std::nullopt, "192.168.1.77", true},
        {"192.168.1.20", std::nullopt, "192.168.2.77", false},
        // The link-local network is one subnet whatever the card's mask says.
        {"169.254.10.2", 0xFFFFFF00u, "169.254.77.5", true},
        {"169.254.10.2", std::nullopt, "169.254.77.5", true},
        {"169.254.10.2", std::nullopt, "169.253.77.5", false},
        {"127.0.0.1", 0xFF000000u, "127.3.4.5", true},
    };
    for (const auto& c : cases) {
        const uint32_t local = *parseIpv4(c.local);
        const uint32_t unit = *parseIpv4(c.unit);
        EXPECT_EQ(isUnicastHostInSubnet(unit, local, effectiveMask(local, c.mask)), c.ok) << c.local << " " << c.unit;
    }
}

TEST(LocalCard, LoopbackCardHasItsMaskAndUnknownAddressesHaveNone)
{
    EXPECT_EQ(sevra::LocalCard::of("127.0.0.1").mask, 0xFF000000u);
    EXPECT_FALSE(sevra::LocalCard::of("203.0.113.77").mask.has_value());
    EXPECT_FALSE(sevra::LocalCard::of("not an address").mask.has_value());
}
