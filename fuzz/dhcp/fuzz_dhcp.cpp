// Feeds a run of datagrams to the DHCP request handler and checks what it must never do.
//
// Input: byte 0 picks the card's mask, byte 1 the last address offered before; then records of a
// 2-byte length (low byte first) and data. A record with the top length bit set is the options
// part of a well-formed request header (its first 6 bytes the hardware address), so the walk
// over the options is reached without first guessing the header.
#include "orvikview/app/dhcp/DhcpProtocol.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

std::uint32_t read32(const std::uint8_t* p)
{
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    dhcp::ServerConfig config;
    config.serverAddress = 0xC0A8010A; // 192.168.1.10
    const int prefix = data[0] % 33;
    config.mask = prefix == 0 ? 0 : ~std::uint32_t(0) << (32 - prefix);
    const std::optional<dhcp::Range> range = dhcp::addressRange(config.serverAddress, config.mask);
    check(range.has_value());
    check(range->start <= range->end);
    config.rangeStart = range->start;
    config.rangeEnd = range->end;
    config.hostName = "fuzz-host";
    const std::uint64_t rangeSize = std::uint64_t(range->end) - range->start + 1;

    std::vector<dhcp::Lease> table = dhcp::newLeaseTable(config.serverAddress);
    std::optional<std::uint32_t> lastOffered;
    if (data[1] & 1)
        lastOffered = 0xC0A80100u + data[1]; // may lie outside the range of a long mask
    if (data[1] & 2)
        lastOffered = 0x0A000000u + data[1]; // another subnet

    std::size_t i = 2;
    std::vector<std::uint8_t> datagram;
    while (i + 2 <= size) {
        const unsigned header = unsigned(data[i]) | (unsigned(data[i + 1]) << 8);
        i += 2;
        const std::size_t length = std::min<std::size_t>(header & 0x7FFF, size - i);
        const std::uint8_t* chunk = data + i;
        i += length;

        datagram.clear();
        if ((header & 0x8000) != 0) {
            datagram.assign(240, 0);
            datagram[0] = 1;
            datagram[1] = 1;
            datagram[2] = 6;
            for (std::size_t k = 0; k < 6 && k < length; ++k)
                datagram[28 + k] = chunk[k];
            datagram[236] = 99;
            datagram[237] = 130;
            datagram[238] = 83;
            datagram[239] = 99;
            if (length > 6)
                datagram.insert(datagram.end(), chunk + 6, chunk + length);
        } else {
            datagram.assign(chunk, chunk + length);
        }

        const std::size_t before = table.size();
        const dhcp::Outcome out = dhcp::handleRequest(datagram.data(), datagram.size(), config, table, lastOffered);
        check(table.size() <= before + 1);
        check(table.size() <= rangeSize + 1);
        if (lastOffered && table.size() > before)
            check(*lastOffered >= config.rangeStart && *lastOffered <= config.rangeEnd);
        if (out.destination != dhcp::Destination::None) {
            const auto& r = out.reply;
            check(r[0] == 2 && r[236] == 99 && r[239] == 99 && r[240] == 53 && r[261] == 255);
            const std::uint8_t type = r[242];
            check(type == dhcp::Offer || type == dhcp::Ack || type == dhcp::Nak);
            if (type == dhcp::Offer) {
                const std::uint32_t offered = read32(&r[16]);
                check(offered >= config.rangeStart && offered <= config.rangeEnd);
                check(offered != config.serverAddress);
            }
        }
        if (out.acknowledged)
            check(*out.acknowledged >= config.rangeStart && *out.acknowledged <= config.rangeEnd);
        for (const dhcp::Line& line : out.lines) {
            for (char c : line.text)
                check(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
        }

        (void)dhcp::parseAddress(std::string(reinterpret_cast<const char*>(chunk), length));
    }
    return 0;
}
