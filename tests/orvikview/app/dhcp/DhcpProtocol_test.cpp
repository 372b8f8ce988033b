/*
 * Feeds hand-built DHCP datagrams to dhcp::handleRequest and checks the reply bytes, where the
 * reply is to be sent, the log lines and the lease table. ServerRun holds the state that lives
 * between calls (configuration, table, last offered address), so a discover followed by a request
 * behaves as one conversation, and a fresh ServerRun starts from nothing. Replies are read by
 * fixed offset: 16 for the address given to the client, 242 for the message type. No socket is
 * involved. The closing tests call the range, mask and address-text helpers directly.
 */
#include <gtest/gtest.h>

#include "DhcpTestRequest.h"
#include "orvikview/app/dhcp/DhcpProtocol.h"

#include <cstring>
#include <string>
#include <vector>

using namespace dhcptest;

namespace {

constexpr std::uint32_t kServer = ip(192, 168, 1, 10);

// A /24 set-up with the range written out by hand; it equals what addressRange gives for this
// address and mask. The host name matters to the drop test, which sends it back as a client's
// name.
dhcp::ServerConfig config24()
{
    dhcp::ServerConfig c;
    c.serverAddress = kServer;
    c.mask = ip(255, 255, 255, 0);
    c.rangeStart = ip(192, 168, 1, 2);
    c.rangeEnd = ip(192, 168, 1, 252);
    c.hostName = "velmora-host";
    return c;
}

dhcp::ServerConfig configFor(std::uint32_t server, std::uint32_t mask)
{
    dhcp::ServerConfig c;
    c.serverAddress = server;
    c.mask = mask;
    const auto r = dhcp::addressRange(server, mask);
    c.rangeStart = r->start;
    c.rangeEnd = r->end;
    return c;
}

// One server run: its configuration, lease table and last offered address.
struct ServerRun {
    // Must stay declared before table, whose initialiser reads config.serverAddress, both here and
    // in the constructor below, where c has already been moved from.
    dhcp::ServerConfig config = config24();
    // Starts with one entry, the server's own address, so the first client lands at index 1 and
    // table sizes are one more than the number of clients.
    std::vector<dhcp::Lease> table = dhcp::newLeaseTable(config.serverAddress);
    std::optional<std::uint32_t> lastOffered;

    ServerRun() = default;
    explicit ServerRun(dhcp::ServerConfig c) : config(std::move(c)), table(dhcp::newLeaseTable(config.serverAddress)) {}

    dhcp::Outcome send(const std::vector<std::uint8_t>& d)
    {
        // The table and the last offered address are handed over to be updated, which is how one
        // call affects the next.
        return dhcp::handleRequest(d.data(), d.size(), config, table, lastOffered);
    }
    dhcp::Outcome send(const Request& r) { return send(r.bytes()); }

    // For discovers that must be answered, as it indexes the reply straight away. Offset 242 is
    // the type: 236 header bytes and 4 cookie bytes, then code 53 and length 1 at 240 and 241.
    std::uint32_t offer(const Request& discover)
    {
        const dhcp::Outcome o = send(discover);
        EXPECT_EQ(o.reply[242], dhcp::Offer);
        return get32(&o.reply[16]);
    }
};

std::uint32_t yiaddr(const dhcp::Outcome& o)
{
    return get32(&o.reply[16]);
}

// Different numbers make different clients, because without option 61 the hardware address is the
// identity.
Request discoverFrom(std::uint8_t mac)
{
    Request r(dhcp::Discover);
    r.mac(mac);
    return r;
}

} // namespace

TEST(DhcpProtocol, DropsWhatIsNotAnAnsweredRequest)
{
    struct Case {
        const char* what;
        std::vector<std::uint8_t> datagram;
    };
    // Returns a copy with no options set, the base for cases that write their option bytes by
    // hand.
    const auto header = [] { return Request().clearOptions(); };
    std::vector<std::uint8_t> exactly240 = header().bytes();
    // Cuts right behind the magic cookie (236 + 4 bytes), leaving no room for a single option.
    exactly240.resize(240);
    std::vector<std::uint8_t> short100 = Request().bytes();
    short100.resize(100);
    Request reply(dhcp::Discover);
    reply.op = 2;
    Request noCookie(dhcp::Discover);
    noCookie.cookie = false;
    Request hostSelf(dhcp::Discover);
    // Differs from the configured "velmora-host" in case only, so the comparison has to ignore
    // case; the next request checks that a trailing NUL is ignored too.
    hostSelf.option(12, {'V', 'e', 'l', 'M', 'O', 'R', 'A', '-', 'h', 'o', 's', 't'});
    Request hostSelfNul(dhcp::Discover);
    hostSelfNul.option(12, {'v', 'e', 'l', 'm', 'o', 'r', 'a', '-', 'h', 'o', 's', 't', 0});
    Request afterEnd = header();
    // A valid discover type placed behind the end code 255, where the option walk has already
    // stopped.
    afterEnd.raw({255, 53, 1, 1});
    Request truncatedType = header();
    truncatedType.end = false;
    // Option 53 claims 4 data bytes and 1 follows. The end option is switched off so that it does
    // not add to the data.
    truncatedType.raw({53, 4, 1});
    Request lengthByteMissing = header();
    lengthByteMissing.end = false;
    // Two pad bytes, then a code as the very last byte: reading its length would step past the
    // datagram.
    lengthByteMissing.raw({0, 0, 53});

    const std::vector<Case> cases = {
        {"240 bytes", exactly240},
        {"100 bytes", short100},
        {"only the end option", header().bytes()},
        {"BOOTREPLY", reply.bytes()},
        {"wrong magic cookie", noCookie.bytes()},
        {"no message type", Request().clearOptions().option(12, {'a'}).bytes()},
        {"message type of length 2", Request().clearOptions().option(53, {1, 1}).bytes()},
        {"message type of length 0", Request().clearOptions().option(53, {}).bytes()},
        {"message type 0", Request(0).bytes()},
        {"message type 9", Request(9).bytes()},
        {"DHCPDECLINE", Request(dhcp::Decline).address(50, ip(192, 168, 1, 2)).bytes()},
        {"DHCPRELEASE", Request(dhcp::Release).bytes()},
        {"DHCPINFORM", Request(dhcp::Inform).bytes()},
        {"DHCPOFFER sent by a client", Request(dhcp::Offer).bytes()},
        {"server's own host name in other case", hostSelf.bytes()},
        {"server's own host name, NUL-terminated", hostSelfNul.bytes()},
        {"message type after the end option", afterEnd.bytes()},
        {"message type whose data runs past the end", truncatedType.bytes()},
        {"option code without its length byte", lengthByteMissing.bytes()},
    };
    for (const Case& c : cases) {
        // A new run per case, so nothing a wrongly accepted datagram left behind can affect the
        // next one.
        ServerRun run;
        const dhcp::Outcome o = run.send(c.datagram);
        EXPECT_EQ(o.destination, dhcp::Destination::None) << c.what;
        EXPECT_TRUE(o.lines.empty()) << c.what;
        EXPECT_FALSE(o.acknowledged) << c.what;
        // Just the server's entry: a dropped datagram must not reserve an address or move the
        // offer position.
        EXPECT_EQ(run.table.size(), 1u) << c.what;
        EXPECT_FALSE(run.lastOffered) << c.what;
    }
}

// The server stays silent on these three messages and also keeps the lease, shown by the table and
// by the same client being offered the same address again.
TEST(DhcpProtocol, DeclineReleaseAndInformLeaveAnExistingLeaseAlone)
{
    ServerRun run;
    const std::uint32_t a = run.offer(discoverFrom(1));
    for (std::uint8_t type : {dhcp::Decline, dhcp::Release, dhcp::Inform}) {
        Request r(type);
        r.mac(1).ciaddr = a;
        EXPECT_EQ(run.send(r).destination, dhcp::Destination::None);
    }
    ASSERT_EQ(run.table.size(), 2u);
    EXPECT_EQ(run.table[1].address, a);
    EXPECT_EQ(yiaddr(run.send(discoverFrom(1))), a);
}

TEST(DhcpProtocol, OfferHasTheFixedReplyLayout)
{
    ServerRun run;
    Request d(dhcp::Discover);
    d.xid = 0xA1B2C3D4;
    d.flags = 0x8000;
    d.option(12, {'d', 'e', 'v'});
    // All 16 bytes differ, so a reply that copied just the 6 hardware-address bytes would fail the
    // comparison at offset 28.
    d.chaddr = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const std::vector<std::uint8_t> in = d.bytes();
    const dhcp::Outcome o = run.send(in);

    ASSERT_EQ(o.destination, dhcp::Destination::Broadcast);
    const auto& r = o.reply;
    // 236 header bytes, 4 for the cookie, 3 for the message type, 6 each for lease time, mask and
    // server identifier, and 1 end byte: 262.
    ASSERT_EQ(r.size(), 262u);
    EXPECT_EQ(r[0], 2);
    EXPECT_EQ(r[1], 1);
    EXPECT_EQ(r[2], 6);
    EXPECT_EQ(r[3], 0);
    EXPECT_EQ(get32(&r[4]), 0xA1B2C3D4u);
    EXPECT_EQ(r[8], 0);
    EXPECT_EQ(r[9], 0);
    EXPECT_EQ(r[10], 0x80);
    EXPECT_EQ(r[11], 0);
    EXPECT_EQ(get32(&r[12]), 0u);
    EXPECT_EQ(get32(&r[16]), ip(192, 168, 1, 2)); // first offer of the process: the range start
    EXPECT_EQ(get32(&r[20]), 0u);
    EXPECT_EQ(get32(&r[24]), 0u);
    EXPECT_EQ(0, std::memcmp(&r[28], &in[28], 16));
    char sname[64] = {};
    std::memcpy(sname, &r[44], 64);
    EXPECT_STREQ(sname, "Velmora DHCP server");
    // The name takes 19 bytes from offset 44, so zeros are expected from 63 up to 235, through the
    // rest of sname and all of file.
    for (std::size_t i = 44 + std::strlen(sname); i < 236; ++i)
        ASSERT_EQ(r[i], 0) << "sname and file are zero after the name, offset " << i;
    const std::vector<std::uint8_t> tail(r.begin() + 236, r.end());
    // Compared as one block, so the order of the options is fixed as well as their values; other
    // tests rely on it when they index into the reply. Numbers are high byte first: 0x0002A300 is
    // 172800.
    const std::vector<std::uint8_t> expected = {99, 130, 83,   99,               // magic cookie
                                                53, 1,   2,                      // DHCPOFFER
                                                51, 4,   0x00, 0x02, 0xA3, 0x00, // 172800 s
                                                1,  4,   255,  255,  255,  0,    // mask
                                                54, 4,   192,  168,  1,    10,   // server identifier
                                                255};
    EXPECT_EQ(tail, expected);
    ASSERT_EQ(o.lines.size(), 1u);
    EXPECT_EQ(o.lines[0].code, 0);
    EXPECT_EQ(o.lines[0].text, "Offering client \"dev\" IP address 192.168.1.2");
}

// A new client gets the next free address after the last one offered, while a known client gets
// its old one back, and that repeat also becomes the last offer.
TEST(DhcpProtocol, OffersWalkTheRangeAndKeepEachClientsAddress)
{
    ServerRun run;
    EXPECT_EQ(run.offer(discoverFrom(1)), ip(192, 168, 1, 2));
    EXPECT_EQ(run.offer(discoverFrom(2)), ip(192, 168, 1, 3));
    // The same client again: same address, no new entry.
    EXPECT_EQ(run.offer(discoverFrom(1)), ip(192, 168, 1, 2));
    // The server's entry and two clients; the repeated discover has added nothing.
    EXPECT_EQ(run.table.size(), 3u);
    // The last offered address is now .2 again, so the next new client gets .3's successor only
    // after skipping the taken .3.
    EXPECT_EQ(run.offer(discoverFrom(3)), ip(192, 168, 1, 4));

    // A new run starts with only the server's entry but continues after the last offer.
    ServerRun next;
    // The new table knows none of the earlier clients, so the offer position alone moves the
    // result on from .4 to .5; without it the offer would be .2 again.
    next.lastOffered = run.lastOffered;
    EXPECT_EQ(next.offer(discoverFrom(9)), ip(192, 168, 1, 5));
}

TEST(DhcpProtocol, NeverOffersTheServersOwnAddress)
{
    // The server sits on .2, the first address of its own range. Its entry in the table marks .2
    // as taken, so the first client gets .3.
    ServerRun run(configFor(ip(192, 168, 1, 2), ip(255, 255, 255, 0)));
    EXPECT_EQ(run.offer(discoverFrom(1)), ip(192, 168, 1, 3));
}

TEST(DhcpProtocol, FullTableGivesNoReplyAndStillServesKnownClients)
{
    struct Case {
        std::uint32_t server;
        std::uint32_t mask;
        std::size_t free;
        std::uint32_t low;
        std::uint32_t high;
    };
    // free is the size of the range, less one if the server lies inside it: .2 to .252 is 251 for
    // server .1 and 250 for server .100; .17 to .30 is 14, less the server's own .17, so 13; .9
    // and .10 leave 1.
    const Case cases[] = {
        {ip(192, 168, 1, 1), ip(255, 255, 255, 0), 251, ip(192, 168, 1, 2), ip(192, 168, 1, 252)},
        {ip(192, 168, 1, 100), ip(255, 255, 255, 0), 250, ip(192, 168, 1, 2), ip(192, 168, 1, 252)},
        {ip(10, 0, 0, 17), ip(255, 255, 255, 240), 13, ip(10, 0, 0, 17), ip(10, 0, 0, 30)},
        {ip(10, 0, 0, 9), ip(255, 255, 255, 252), 1, ip(10, 0, 0, 9), ip(10, 0, 0, 10)},
    };
    for (const Case& c : cases) {
        ServerRun run(configFor(c.server, c.mask));
        std::vector<std::uint32_t> given;
        for (std::size_t i = 0; i < c.free; ++i) {
            Request d(dhcp::Discover);
            // The client number is spread over two hardware-address bytes, which keeps each client
            // distinct even past 255.
            d.chaddr[4] = std::uint8_t(i >> 8);
            d.chaddr[5] = std::uint8_t(i);
            const dhcp::Outcome o = run.send(d);
            ASSERT_EQ(o.reply[242], dhcp::Offer) << "client " << i;
            const std::uint32_t a = yiaddr(o);
            EXPECT_GE(a, c.low);
            EXPECT_LE(a, c.high);
            EXPECT_NE(a, c.server);
            given.push_back(a);
        }
        Request extra(dhcp::Discover);
        // A byte the loop above leaves alone, so this client matches none of those already served.
        extra.chaddr[0] = 0xEE;
        extra.option(12, {'l', 'a', 't', 'e'});
        const dhcp::Outcome full = run.send(extra);
        EXPECT_EQ(full.destination, dhcp::Destination::None);
        ASSERT_EQ(full.lines.size(), 1u);
        // Running out of addresses is logged under its own code, unlike the 0 of a normal offer,
        // and nothing is sent to the client.
        EXPECT_EQ(full.lines[0].code, 725);
        EXPECT_EQ(full.lines[0].text, "No more IP addresses available for client \"late\"");
        // One entry per served client plus the server's; the refused client has not been added.
        EXPECT_EQ(run.table.size(), c.free + 1);

        // Bytes 4 and 5 at zero make this client 0 again. Its lease is found without a free
        // address being needed, so a full table still serves it.
        Request known(dhcp::Discover);
        known.chaddr[4] = 0;
        known.chaddr[5] = 0;
        EXPECT_EQ(yiaddr(run.send(known)), given.front());
    }
}

TEST(DhcpProtocol, LastOfferFromAnotherSubnetRestartsInsideTheNewRange)
{
    const std::uint32_t before[] = {ip(192, 168, 1, 100), ip(10, 0, 0, 252), ip(10, 0, 1, 7), 0, 0xFFFFFFFF};
    for (std::uint32_t last : before) {
        ServerRun run(configFor(ip(10, 0, 0, 1), ip(255, 255, 255, 0)));
        run.lastOffered = last;
        EXPECT_EQ(run.offer(discoverFrom(1)), ip(10, 0, 0, 2)) << dhcp::dottedAddress(last);
    }
}

TEST(DhcpProtocol, ClientIdentity)
{
    // An empty option 61 means no identifier: the hardware address identifies the client.
    ServerRun run;
    Request emptyId = discoverFrom(1);
    emptyId.option(61, {});
    const std::uint32_t a = run.offer(emptyId);
    EXPECT_EQ(run.offer(discoverFrom(1)), a);
    ASSERT_EQ(run.table.size(), 2u);
    // Index 1 is the first client after the server's entry. With no usable identifier the whole
    // 16-byte chaddr field is stored as the identity.
    EXPECT_EQ(run.table[1].clientId.size(), 16u);

    // The same hardware with a real identifier is another client.
    Request withId = discoverFrom(1);
    withId.option(61, {1, 0x02, 0x00, 0x5e, 0x10, 0x20, 0x01});
    EXPECT_NE(run.offer(withId), a);

    // All 16 chaddr bytes count, not only the first six.
    Request tail = discoverFrom(1);
    tail.chaddr[15] = 0x42;
    // The server, the client known by hardware address and the one known by identifier; the
    // discover sent next has to add a fourth.
    EXPECT_EQ(run.table.size(), 3u);
    run.offer(tail);
    EXPECT_EQ(run.table.size(), 4u);

    // An identifier alone identifies, whatever the hardware address says.
    Request moved = discoverFrom(77);
    moved.option(61, {1, 0x02, 0x00, 0x5e, 0x10, 0x20, 0x01});
    // Entries are added in order of first contact, so index 2 is the lease made for withId; the
    // same identifier from other hardware has to find it.
    EXPECT_EQ(run.offer(moved), run.table[2].address);
}

// The answer depends on the lease and on what the client names. Naming this server is enough for
// an Ack if a lease exists, and the Ack carries the leased address even if another was asked for.
// Otherwise the requested address, or else ciaddr, has to equal the lease, or a Nak follows. With
// neither given there is no reply.
TEST(DhcpProtocol, RequestAnswers)
{
    constexpr std::uint32_t kOther = ip(192, 168, 1, 99);
    struct Case {
        const char* what;
        bool offeredBefore;
        std::optional<std::uint32_t> serverId;
        std::optional<std::uint32_t> requested; // the offered address when set to 1
        std::uint32_t ciaddr;                   // the offered address when set to 1
        int answer;                             // 0 no reply
    };
    const Case cases[] = {
        {"selecting this server", true, kServer, 1, 0, dhcp::Ack},
        {"selecting this server, never offered", false, kServer, ip(192, 168, 1, 50), 0, dhcp::Nak},
        {"selecting this server, other address asked", true, kServer, ip(192, 168, 1, 77), 0, dhcp::Ack},
        {"selecting another server, the offered address", true, kOther, 1, 0, dhcp::Ack},
        {"selecting another server, another address", true, kOther, ip(192, 168, 1, 77), 0, dhcp::Nak},
        {"init-reboot with the offered address", true, std::nullopt, 1, 0, dhcp::Ack},
        {"init-reboot with a foreign address", true, std::nullopt, ip(192, 168, 1, 77), 0, dhcp::Nak},
        {"init-reboot, never offered", false, std::nullopt, ip(192, 168, 1, 2), 0, dhcp::Nak},
        {"renewal from the leased address", true, std::nullopt, std::nullopt, 1, dhcp::Ack},
        {"renewal from a foreign address", true, std::nullopt, std::nullopt, ip(192, 168, 1, 77), dhcp::Nak},
        {"renewal, never offered", false, std::nullopt, std::nullopt, ip(192, 168, 1, 2), dhcp::Nak},
        {"nothing asked, no ciaddr", true, std::nullopt, std::nullopt, 0, 0},
        {"nothing asked, another server", true, kOther, std::nullopt, 0, 0},
    };
    for (const Case& c : cases) {
        ServerRun run;
        std::uint32_t offered = 0;
        if (c.offeredBefore)
            offered = run.offer(discoverFrom(1));
        Request r(dhcp::Request);
        r.mac(1).option(12, {'c', 'a', 'm'});
        if (c.serverId)
            r.address(54, *c.serverId);
        if (c.requested)
            r.address(50, *c.requested == 1 ? offered : *c.requested);
        r.ciaddr = c.ciaddr == 1 ? offered : c.ciaddr;
        // Leases are made by discovers; a request, whether granted or refused, must leave the
        // table at the same size.
        const std::size_t tableBefore = run.table.size();
        const dhcp::Outcome o = run.send(r);
        EXPECT_EQ(run.table.size(), tableBefore) << c.what;
        // Nothing was sent, so there are no reply bytes to index and the case ends here.
        if (c.answer == 0) {
            EXPECT_EQ(o.destination, dhcp::Destination::None) << c.what;
            EXPECT_TRUE(o.lines.empty()) << c.what;
            continue;
        }
        ASSERT_NE(o.destination, dhcp::Destination::None) << c.what;
        EXPECT_EQ(o.reply[242], c.answer) << c.what;
        if (c.answer == dhcp::Ack) {
            // Both address fields hold the lease, even when the request came with ciaddr 0.
            EXPECT_EQ(get32(&o.reply[12]), offered) << c.what;
            EXPECT_EQ(get32(&o.reply[16]), offered) << c.what;
            EXPECT_EQ(o.acknowledged, offered) << c.what;
            EXPECT_EQ(o.reply[243], 51) << c.what;
            EXPECT_TRUE(o.lines.empty()) << c.what;
        } else {
            EXPECT_FALSE(o.acknowledged) << c.what;
            EXPECT_EQ(get32(&o.reply[12]), 0u) << c.what;
            EXPECT_EQ(get32(&o.reply[16]), 0u) << c.what;
            // A Nak keeps the length and layout of the other replies, but the lease time (243 to
            // 248) and the mask (249 to 254) are blanked to zero, which reads as padding. The
            // server identifier stays at 255 and the end code at 261.
            for (std::size_t i = 243; i <= 254; ++i)
                EXPECT_EQ(o.reply[i], 0) << c.what << ", offset " << i;
            EXPECT_EQ(o.reply[255], 54) << c.what;
            EXPECT_EQ(o.reply[261], 255) << c.what;
            ASSERT_EQ(o.lines.size(), 1u) << c.what;
            EXPECT_EQ(o.lines[0].text, "Denying client \"cam\" unoffered IP address.") << c.what;
        }
    }
}

TEST(DhcpProtocol, RequestedAddressAndServerIdNeedFourBytes)
{
    ServerRun run;
    const std::uint32_t offered = run.offer(discoverFrom(1));
    Request r(dhcp::Request);
    // Both options are one byte short and are ignored, which leaves a request that asks for
    // nothing.
    r.mac(1).option(54, {192, 168, 1}).option(50, {192, 168, 1});
    EXPECT_EQ(run.send(r).destination, dhcp::Destination::None); // neither counts: no reply
    Request r2(dhcp::Request);
    // The identifier is now one byte too long, but the 4-byte requested address matches the lease,
    // and that is enough for an Ack.
    r2.mac(1)
        .option(54, {192, 168, 1, 10, 0})
        .option(50, {std::uint8_t(offered >> 24), std::uint8_t(offered >> 16), std::uint8_t(offered >> 8),
                     std::uint8_t(offered)});
    EXPECT_EQ(run.send(r2).reply[242], dhcp::Ack);
}

// Pins the order of precedence. A relay address wins over everything, and a Nak without a relay is
// broadcast. After that the request's ciaddr gets a unicast even with the broadcast bit set, then
// its yiaddr does if the bit is clear, and whatever is left is broadcast.
TEST(DhcpProtocol, Destinations)
{
    constexpr std::uint32_t kRelay = ip(10, 9, 8, 7);
    constexpr std::uint32_t kCi = ip(192, 168, 1, 2);
    constexpr std::uint32_t kYi = ip(192, 168, 1, 66);
    struct Case {
        const char* what;
        std::uint8_t type; // Discover, or Request answered with Ack or Nak
        bool nak;
        std::uint32_t giaddr, ciaddr, yiaddr;
        bool broadcastBit;
        dhcp::Destination destination;
        std::uint32_t address;
    };
    using D = dhcp::Destination;
    const Case cases[] = {
        {"offer, plain", dhcp::Discover, false, 0, 0, 0, false, D::Broadcast, 0},
        {"offer, broadcast bit", dhcp::Discover, false, 0, 0, 0, true, D::Broadcast, 0},
        {"offer, ciaddr", dhcp::Discover, false, 0, kCi, 0, true, D::Unicast, kCi},
        {"offer, yiaddr", dhcp::Discover, false, 0, 0, kYi, false, D::Unicast, kYi},
        {"offer, yiaddr with broadcast bit", dhcp::Discover, false, 0, 0, kYi, true, D::Broadcast, 0},
        {"offer, relay", dhcp::Discover, false, kRelay, kCi, kYi, false, D::Relay, kRelay},
        {"ack, renewal", dhcp::Request, false, 0, kCi, 0, false, D::Unicast, kCi},
        {"ack, relay", dhcp::Request, false, kRelay, kCi, 0, false, D::Relay, kRelay},
        {"ack, selecting", dhcp::Request, false, 0, 0, 0, false, D::Broadcast, 0},
        {"ack, selecting, yiaddr", dhcp::Request, false, 0, 0, kYi, false, D::Unicast, kYi},
        {"nak, ciaddr", dhcp::Request, true, 0, ip(192, 168, 1, 77), 0, false, D::Broadcast, 0},
        {"nak, yiaddr", dhcp::Request, true, 0, 0, kYi, false, D::Broadcast, 0},
        {"nak, relay", dhcp::Request, true, kRelay, 0, 0, false, D::Relay, kRelay},
    };
    for (const Case& c : cases) {
        ServerRun run;
        // Gives client 1 the lease on .2, the address the renewal cases use as ciaddr; without it
        // they would be refused.
        ASSERT_EQ(run.offer(discoverFrom(1)), kCi);
        Request r(c.type);
        r.mac(1);
        r.giaddr = c.giaddr;
        r.ciaddr = c.ciaddr;
        r.yiaddr = c.yiaddr;
        // The lowest bit is set in each case to show that the flags are echoed whole and not just
        // the broadcast bit.
        r.flags = c.broadcastBit ? 0x8001 : 0x0001;
        // With no ciaddr the request has to name this server, or it would ask for nothing and get
        // no reply.
        if (c.type == dhcp::Request && c.ciaddr == 0)
            r.address(54, kServer);
        // Switches to a client without a lease, so the same request is refused.
        if (c.nak)
            r.mac(2); // never offered
        const dhcp::Outcome o = run.send(r);
        EXPECT_EQ(o.reply[242], c.type == dhcp::Discover ? dhcp::Offer : (c.nak ? dhcp::Nak : dhcp::Ack)) << c.what;
        EXPECT_EQ(o.destination, c.destination) << c.what;
        // A broadcast has no particular target, so the address is compared only for unicast and
        // relay.
        if (c.destination != D::Broadcast) {
            EXPECT_EQ(o.address, c.address) << c.what;
        }
        // Flags are the request's; a relayed reply also gets the broadcast bit.
        const std::uint8_t expectHigh = std::uint8_t((c.broadcastBit || c.giaddr != 0) ? 0x80 : 0x00);
        // A relayed request with flags 0x0001 is answered with 0x8001: 0x80 here and 0x01 in the
        // next byte.
        EXPECT_EQ(o.reply[10], expectHigh) << c.what;
        EXPECT_EQ(o.reply[11], 0x01) << c.what;
        EXPECT_EQ(get32(&o.reply[24]), c.giaddr) << c.what;
    }
}

// Each request is a discover from a new client on a fresh server, so the address is .2 each time
// and the log line shows which host name the option walk picked up.
TEST(DhcpProtocol, OptionWalk)
{
    struct Case {
        const char* what;
        Request request;
        int answer; // message type of the reply
        std::string line;
    };
    Request padded = Request().clearOptions();
    // Pads stand before the type and between the options; a pad is a single byte with no length,
    // so the walk moves on by one.
    padded.raw({0, 0, 0, 53, 1, 1, 0, 12, 2, 'p', 'd'});
    Request twoTypes(dhcp::Discover);
    // A second message type, 3 for a request, behind the discover's own. The expected offer shows
    // that the first one decides.
    twoTypes.option(53, {3});
    Request truncatedName(dhcp::Discover);
    truncatedName.end = false;
    // The name claims 200 bytes and has 2. It is left out, but the message type read before it
    // still counts, so the client gets an offer.
    truncatedName.raw({12, 200, 'x', 'y'});
    Request nameAfterEnd(dhcp::Discover);
    nameAfterEnd.raw({255, 12, 1, 'z'});
    Request controls(dhcp::Discover);
    // Control bytes appear in the log as \x and two hex digits, so a newline in a client's name
    // cannot split the line; printable characters such as [ stay as they are.
    controls.option(12, {'a', 0x1B, '[', '2', 'J', '\n', 0x7F, 'b'});
    Request nulCut(dhcp::Discover);
    nulCut.option(12, {'d', 'e', 'v', 0, 'x', 'y'});
    Request twoNames(dhcp::Discover);
    twoNames.option(12, {'o', 'n', 'e'}).option(12, {'t', 'w', 'o'});
    Request longName(dhcp::Discover);
    // 255 is the most an option's one-byte length can express.
    longName.optionBytes(12, std::vector<std::uint8_t>(255, 'n'));

    const std::vector<Case> cases = {
        {"pad bytes are skipped", padded, dhcp::Offer, "Offering client \"pd\" IP address 192.168.1.2"},
        {"the first message type counts", twoTypes, dhcp::Offer, "Offering client \"\" IP address 192.168.1.2"},
        {"a host name running past the end is not read", truncatedName, dhcp::Offer,
         "Offering client \"\" IP address 192.168.1.2"},
        {"nothing after the end option is read", nameAfterEnd, dhcp::Offer,
         "Offering client \"\" IP address 192.168.1.2"},
        {"control bytes are escaped", controls, dhcp::Offer,
         "Offering client \"a\\x1B[2J\\x0A\\x7Fb\" IP address 192.168.1.2"},
        {"a NUL ends the name", nulCut, dhcp::Offer, "Offering client \"dev\" IP address 192.168.1.2"},
        {"the first host name counts", twoNames, dhcp::Offer, "Offering client \"one\" IP address 192.168.1.2"},
        {"a 255-byte name is printed whole", longName, dhcp::Offer,
         "Offering client \"" + std::string(255, 'n') + "\" IP address 192.168.1.2"},
    };
    for (const Case& c : cases) {
        ServerRun run;
        const dhcp::Outcome o = run.send(c.request);
        EXPECT_EQ(o.reply[242], c.answer) << c.what;
        ASSERT_EQ(o.lines.size(), 1u) << c.what;
        EXPECT_EQ(o.lines[0].text, c.line) << c.what;
    }
}

TEST(DhcpProtocol, AddressRanges)
{
    struct Case {
        std::uint32_t address, mask;
        std::uint32_t start, end;
    };
    const Case cases[] = {
        {ip(192, 168, 1, 10), ip(255, 255, 255, 0), ip(192, 168, 1, 2), ip(192, 168, 1, 252)},
        {ip(10, 1, 2, 3), ip(255, 0, 0, 0), ip(10, 1, 2, 2), ip(10, 1, 2, 252)},
        {ip(172, 16, 255, 9), ip(255, 255, 0, 0), ip(172, 16, 255, 2), ip(172, 16, 255, 252)},
        {ip(192, 168, 1, 130), ip(255, 255, 255, 128), ip(192, 168, 1, 129), ip(192, 168, 1, 254)},
        {ip(192, 168, 1, 5), ip(255, 255, 255, 128), ip(192, 168, 1, 1), ip(192, 168, 1, 126)},
        {ip(10, 0, 0, 20), ip(255, 255, 255, 240), ip(10, 0, 0, 17), ip(10, 0, 0, 30)},
        {ip(10, 0, 0, 9), ip(255, 255, 255, 252), ip(10, 0, 0, 9), ip(10, 0, 0, 10)},
        {ip(10, 0, 0, 9), ip(255, 255, 255, 254), ip(10, 0, 0, 8), ip(10, 0, 0, 9)},
        {ip(10, 0, 0, 9), ip(255, 255, 255, 255), ip(10, 0, 0, 9), ip(10, 0, 0, 9)},
    };
    for (const Case& c : cases) {
        const auto r = dhcp::addressRange(c.address, c.mask);
        ASSERT_TRUE(r) << dhcp::dottedAddress(c.address) << "/" << dhcp::dottedAddress(c.mask);
        // Compared as text so that a failure prints readable addresses instead of 32-bit numbers.
        EXPECT_EQ(dhcp::dottedAddress(r->start), dhcp::dottedAddress(c.start));
        EXPECT_EQ(dhcp::dottedAddress(r->end), dhcp::dottedAddress(c.end));
    }
    // A mask with a gap in its one bits describes no range, so the result is empty.
    EXPECT_FALSE(dhcp::addressRange(ip(10, 0, 0, 9), ip(255, 0, 255, 0)));

    struct MaskCase {
        std::uint32_t mask;
        int prefix;
    };
    // The prefix length counts the leading one bits; a mask with a one after a zero gives -1. 0 is
    // a valid mask of length 0, while 253 in the last byte is 11111101 and fails.
    const MaskCase masks[] = {{0, 0},  {ip(128, 0, 0, 0), 1},    {ip(255, 255, 255, 0), 24},  {0xFFFFFFFF, 32},
                              {1, -1}, {ip(255, 0, 255, 0), -1}, {ip(255, 255, 255, 253), -1}};
    for (const MaskCase& m : masks)
        EXPECT_EQ(dhcp::maskPrefixLength(m.mask), m.prefix) << dhcp::dottedAddress(m.mask);
}

TEST(DhcpProtocol, AddressText)
{
    struct Case {
        const char* text;
        std::optional<std::uint32_t> value;
    };
    const Case cases[] = {
        {"192.168.1.10", ip(192, 168, 1, 10)},
        {"0.0.0.0", 0u},
        {"255.255.255.255", 0xFFFFFFFFu},
        {"10.1.2", std::nullopt},
        {"10.1.2.3.4", std::nullopt},
        {"256.1.1.1", std::nullopt},
        {"1.2.3.04", std::nullopt},
        {" 1.2.3.4", std::nullopt},
        {"1.2.3.4 ", std::nullopt},
        {"1..3.4", std::nullopt},
        {"", std::nullopt},
        {"localhost", std::nullopt},
        {"1.2.3.1000", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dhcp::parseAddress(c.text), c.value) << c.text;
    EXPECT_EQ(dhcp::dottedAddress(ip(10, 0, 255, 1)), "10.0.255.1");
}
