// Builder of DHCP request datagrams for the DHCP server tests.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace dhcptest {

// Writes network byte order, high byte first: 0x11223344 becomes 11 22 33 44. The vector is not
// grown, so it must already hold at least at + 4 bytes.
inline void put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v)
{
    b[at] = std::uint8_t(v >> 24);
    b[at + 1] = std::uint8_t(v >> 16);
    b[at + 2] = std::uint8_t(v >> 8);
    b[at + 3] = std::uint8_t(v);
}

// The inverse of put32; p must point to four readable bytes.
inline std::uint32_t get32(const std::uint8_t* p)
{
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

// Gives the address as a number with the first octet on top, so ip(10, 1, 2, 3) is 0x0A010203.
// Each part must be 0 to 255, or it runs into its neighbour.
constexpr std::uint32_t ip(unsigned a, unsigned b, unsigned c, unsigned d)
{
    return (a << 24) | (b << 16) | (c << 8) | d;
}

// A BOOTREQUEST with a chosen message type and options; fields default to a plain client.
struct Request {
    std::uint8_t op = 1;
    std::uint32_t xid = 0x11223344;
    std::uint16_t flags = 0;
    std::uint32_t ciaddr = 0;
    std::uint32_t yiaddr = 0;
    std::uint32_t giaddr = 0;
    std::array<std::uint8_t, 16> chaddr{0x02, 0x00, 0x5e, 0x10, 0x20, 0x30};
    bool cookie = true;
    bool end = true;
    std::vector<std::uint8_t> options;

    // The message type goes in first, so it precedes whatever options are chained on later.
    explicit Request(std::uint8_t type = 1) { option(53, {type}); }

    // The length field is one byte, so data may hold at most 255 bytes.
    Request& option(std::uint8_t code, std::initializer_list<std::uint8_t> data)
    {
        options.push_back(code);
        options.push_back(std::uint8_t(data.size()));
        options.insert(options.end(), data.begin(), data.end());
        return *this;
    }
    Request& optionBytes(std::uint8_t code, const std::vector<std::uint8_t>& data)
    {
        options.push_back(code);
        options.push_back(std::uint8_t(data.size()));
        options.insert(options.end(), data.begin(), data.end());
        return *this;
    }
    Request& address(std::uint8_t code, std::uint32_t a)
    {
        return option(code, {std::uint8_t(a >> 24), std::uint8_t(a >> 16), std::uint8_t(a >> 8), std::uint8_t(a)});
    }
    // Appends bytes without code or length, which allows option lists that option() cannot form.
    Request& raw(std::initializer_list<std::uint8_t> data)
    {
        options.insert(options.end(), data.begin(), data.end());
        return *this;
    }
    // This removes the message type set by the constructor as well.
    Request& clearOptions()
    {
        options.clear();
        return *this;
    }
    Request& mac(std::uint8_t last)
    {
        chaddr[5] = last;
        return *this;
    }

    std::vector<std::uint8_t> bytes() const
    {
        // 236 bytes of fixed fields plus 4 for the cookie. Fields not written below stay zero.
        std::vector<std::uint8_t> b(240, 0);
        b[0] = op;
        b[1] = 1; // Ethernet
        b[2] = 6;
        put32(b, 4, xid);
        b[10] = std::uint8_t(flags >> 8);
        b[11] = std::uint8_t(flags);
        put32(b, 12, ciaddr);
        put32(b, 16, yiaddr);
        put32(b, 24, giaddr);
        for (std::size_t i = 0; i < 16; ++i)
            b[28 + i] = chaddr[i];
        // Without the cookie its four bytes remain zero, so the options still begin at 240.
        if (cookie) {
            b[236] = 99;
            b[237] = 130;
            b[238] = 83;
            b[239] = 99;
        }
        b.insert(b.end(), options.begin(), options.end());
        if (end)
            b.push_back(255);
        return b;
    }
};

} // namespace dhcptest
