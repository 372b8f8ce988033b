// The card list of the network search and the APIPA check of the DHCP server address.
#include "orvikview/app/shell/NetCardList.h"

#include <gtest/gtest.h>

namespace {

// Drives the card filter with a hand-made card table, where exact results can be expected, then
// runs the real system query, where only properties of each returned address can be checked. The
// link-local check is a separate function of the address text and is walked through a table of
// values on both sides of its range.
TEST(NetCardList, OffersIpv4AddressesOfCardsThatAreUpAndNoLoopback)
{
    const QList<NetCardEntry> system = {
        {"Ethernet 2", true, false, {QHostAddress("192.168.1.10"), QHostAddress("fe80::1"), QHostAddress("10.0.0.5")}},
        {"Ethernet", true, false, {QHostAddress("172.16.0.2")}},
        {"lo", true, true, {QHostAddress("127.0.0.1"), QHostAddress("::1")}},
        {"Wi-Fi", false, false, {QHostAddress("192.168.5.5")}},
        {"IPv6 only", true, false, {QHostAddress("2001:db8::5")}},
        {"No address", true, false, {}},
    };
    const NetCardMap cards = ipv4CardList(system);
    // Keys come out in name order, so "Ethernet 2" is first in the input and second here. A card
    // without an IPv4 address leaves no key at all.
    ASSERT_EQ(cards.keys(), (QStringList{"Ethernet", "Ethernet 2"}));
    EXPECT_EQ(cards["Ethernet 2"], (std::set<QString>{"10.0.0.5", "192.168.1.10"}));
    EXPECT_EQ(cards["Ethernet"], (std::set<QString>{"172.16.0.2"}));
}

TEST(NetCardList, TheSystemListHasNoLoopbackAddress)
{
    const NetCardMap cards = listIpv4Interfaces();
    for (auto it = cards.begin(); it != cards.end(); ++it) {
        for (const QString& ip : it.value()) {
            EXPECT_FALSE(QHostAddress(ip).isLoopback()) << it.key().toStdString();
            EXPECT_EQ(QHostAddress(ip).protocol(), QAbstractSocket::IPv4Protocol);
        }
    }
}

TEST(NetCardList, ApipaIsTheLinkLocalRangeNotASubstring)
{
    struct Case {
        const char* ip;
        bool apipa;
    };
    const Case cases[] = {
        {"169.254.0.1", true},
        {"169.254.10.20", true},
        {"169.254.255.255", true},
        {"169.253.255.255", false},
        {"169.255.0.1", false},
        {"192.168.254.20", false}, // held "168.254" as a substring
        {"10.169.254.1", false},
        {"192.169.254.3", false},
        {"", false},
        {"not an address", false},
        {"fe80::1", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isApipaAddress(c.ip), c.apipa) << c.ip;
}

} // namespace
