// DHCP request handling without sockets: one datagram and the lease state in, the reply out.
#include "orvikview/app/dhcp/DhcpProtocol.h"

#include <algorithm>
#include <new>

namespace dhcp {

namespace {

constexpr std::uint8_t kMagicCookie[4] = {99, 130, 83, 99};
constexpr std::size_t kMaxNameLength = 255;

// Option codes read from requests.
enum : std::uint8_t {
    OptPad = 0,
    OptSubnetMask = 1,
    OptHostName = 12,
    OptRequestedAddress = 50,
    OptLeaseTime = 51,
    OptMessageType = 53,
    OptServerId = 54,
    OptClientId = 61,
    OptEnd = 255,
};

// Reads byte by byte, so neither alignment nor the host's byte order matters. The casts come
// before the shifts because a first octet of 128 or more would not fit a signed int.
std::uint32_t read32(const std::uint8_t* p)
{
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | std::uint32_t(p[3]);
}

void write32(std::uint8_t* p, std::uint32_t v)
{
    p[0] = std::uint8_t(v >> 24);
    p[1] = std::uint8_t(v >> 16);
    p[2] = std::uint8_t(v >> 8);
    p[3] = std::uint8_t(v);
}

// Points into the datagram and owns nothing, so it is valid only as long as that buffer. The flag
// tells an empty option from a missing one.
struct Option {
    const std::uint8_t* data = nullptr;
    std::size_t length = 0;
    bool present = false;
};

// First occurrence of every option code, found in one walk. An option whose length byte or data
// would run past the end of the datagram ends the walk: it and what follows are not read.
class Options
{
public:
    Options(const std::uint8_t* data, std::size_t length)
    {
        std::size_t i = kOptionsOffset;
        while (i < length) {
            const std::uint8_t code = data[i];
            if (code == OptPad) {
                ++i;
                continue;
            }
            if (code == OptEnd || i + 1 >= length)
                break;
            const std::size_t optLength = data[i + 1];
            // The test above leaves i + 2 no greater than length, so the subtraction cannot wrap.
            // With length 250 and i 245, three data bytes remain and a stated length of 4 ends the
            // walk.
            if (optLength > length - (i + 2))
                break;
            Option& o = m_options[code];
            if (!o.present)
                o = Option{data + i + 2, optLength, true};
            i += 2 + optLength;
        }
    }

    // Needs no range check: an 8-bit code always falls within the 256 slots.
    const Option& operator[](std::uint8_t code) const { return m_options[code]; }

    // An option of the wrong length counts as missing, so callers handle one case for both.
    std::optional<std::uint32_t> address(std::uint8_t code) const
    {
        const Option& o = m_options[code];
        if (!o.present || o.length != 4)
            return std::nullopt;
        return read32(o.data);
    }

private:
    std::array<Option, 256> m_options{};
};

bool sameNameIgnoringCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    // Folds ASCII letters only, so the result does not depend on the locale.
    auto lower = [](unsigned char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : char(c); };
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(static_cast<unsigned char>(a[i])) != lower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

std::string quoted(const std::string& name)
{
    return "\"" + name + "\"";
}

// The reply every answer starts from; per case only the type, ciaddr, yiaddr and flags change.
std::array<std::uint8_t, kReplySize> baseReply(const std::uint8_t* request, const ServerConfig& config)
{
    // Starts from zeros, so ciaddr, yiaddr and other fields not written here stay 0. Byte 242, the
    // value of the message type option, is left for handleRequest to fill in.
    std::array<std::uint8_t, kReplySize> r{};
    r[0] = 2; // BOOTREPLY
    r[1] = request[1];
    r[2] = request[2];
    std::copy(request + 4, request + 8, r.begin() + 4);    // xid
    std::copy(request + 10, request + 12, r.begin() + 10); // flags
    std::copy(request + 24, request + 44, r.begin() + 24); // giaddr, chaddr
    std::copy(std::begin(kServerName), std::end(kServerName) - 1, r.begin() + 44);
    std::copy(std::begin(kMagicCookie), std::end(kMagicCookie), r.begin() + 236);
    r[240] = OptMessageType;
    r[241] = 1;
    r[243] = OptLeaseTime;
    r[244] = 4;
    write32(&r[245], config.leaseSeconds);
    r[249] = OptSubnetMask;
    r[250] = 4;
    write32(&r[251], config.mask);
    r[255] = OptServerId;
    r[256] = 4;
    write32(&r[257], config.serverAddress);
    r[261] = OptEnd;
    return r;
}

bool held(const std::vector<Lease>& table, std::uint32_t address)
{
    return std::any_of(table.begin(), table.end(), [&](const Lease& l) { return l.address == address; });
}

// Next free address after the last one offered, going round the range once at most.
std::optional<std::uint32_t> findFree(const std::vector<Lease>& table, const ServerConfig& config,
                                      std::uint32_t lastOffered)
{
    // Also keeps the size computed below from wrapping.
    if (config.rangeEnd < config.rangeStart)
        return std::nullopt;
    std::uint32_t candidate = lastOffered + 1;
    // A last address from another subnet (or the end of this range) starts over at the range start.
    if (candidate < config.rangeStart || candidate > config.rangeEnd)
        candidate = config.rangeStart;
    // Held in 64 bits because a range covering all addresses has 2^32 of them, which 32 bits would
    // turn into 0.
    const std::uint64_t size = std::uint64_t(config.rangeEnd) - config.rangeStart + 1;
    for (std::uint64_t n = 0; n < size; ++n) {
        if (!held(table, candidate))
            return candidate;
        candidate = candidate == config.rangeEnd ? config.rangeStart : candidate + 1;
    }
    return std::nullopt;
}

// The first matching test wins: a relay comes before everything, and a refusal is broadcast even
// if the client gave an address. Fields are read from the request, but the relay branch changes
// out.reply, so the reply must be built before this call.
void setDestination(Outcome& out, const std::uint8_t* request, std::uint8_t type)
{
    const std::uint32_t giaddr = read32(request + 24);
    const std::uint32_t ciaddr = read32(request + 12);
    const std::uint32_t yiaddr = read32(request + 16);
    const bool broadcastBit = (request[10] & 0x80) != 0;
    if (giaddr != 0) {
        out.destination = Destination::Relay;
        out.address = giaddr;
        // Sets the broadcast flag and keeps the other flag bits copied from the request.
        out.reply[10] |= 0x80;
    } else if (type == Nak) {
        out.destination = Destination::Broadcast;
    } else if (ciaddr != 0) {
        out.destination = Destination::Unicast;
        out.address = ciaddr;
    } else if (broadcastBit) {
        out.destination = Destination::Broadcast;
    } else if (yiaddr != 0) {
        out.destination = Destination::Unicast;
        out.address = yiaddr;
    } else {
        out.destination = Destination::Broadcast;
    }
}

} // namespace

// Counts the leading ones, rebuilds the mask from that count and compares. 0xFFFFFF00 gives 24;
// 0xFF00FF00 counts 8, rebuilds 0xFF000000 and so returns -1.
int maskPrefixLength(std::uint32_t mask)
{
    int ones = 0;
    while (ones < 32 && (mask & (0x80000000u >> ones)) != 0)
        ++ones;
    // Zero ones is handled apart because shifting a 32-bit value by 32 is undefined.
    const std::uint32_t expected = ones == 0 ? 0 : ~std::uint32_t(0) << (32 - ones);
    return mask == expected ? ones : -1;
}

std::optional<Range> addressRange(std::uint32_t address, std::uint32_t mask)
{
    const int prefix = maskPrefixLength(mask);
    if (prefix < 0)
        return std::nullopt;
    if (prefix <= 24) {
        const std::uint32_t base = address & 0xFFFFFF00u;
        return Range{base | 2, base | 252};
    }
    const std::uint32_t network = address & mask;
    const std::uint32_t broadcast = network | ~mask;
    if (prefix == 32)
        return Range{address, address};
    if (prefix == 31) // point-to-point: no network or broadcast address to leave out
        return Range{network, broadcast};
    return Range{network + 1, broadcast - 1};
}

std::optional<std::uint32_t> parseAddress(const std::string& text)
{
    std::uint32_t value = 0;
    std::size_t i = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (i >= text.size() || text[i] != '.')
                return std::nullopt;
            ++i;
        }
        const std::size_t begin = i;
        unsigned octet = 0;
        // Stopping at three digits keeps octet at 999 or less. A fourth digit stays unread and
        // fails the next dot test or the final length test.
        while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i - begin < 3) {
            octet = octet * 10 + unsigned(text[i] - '0');
            ++i;
        }
        const std::size_t digits = i - begin;
        // Refuses leading zeros, so "01" fails while "0" passes.
        if (digits == 0 || octet > 255 || (digits > 1 && text[begin] == '0'))
            return std::nullopt;
        value = (value << 8) | octet;
    }
    if (i != text.size())
        return std::nullopt;
    return value;
}

std::string dottedAddress(std::uint32_t address)
{
    return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 0xFF) + "." +
           std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF);
}

// Escapes control bytes so that a client's name cannot break a log line: a newline becomes the
// four characters \x0A. Bytes from 0x80 up pass unchanged.
std::string printableName(const std::uint8_t* data, std::size_t length)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    const std::size_t n = std::min(length, kMaxNameLength);
    for (std::size_t i = 0; i < n && data[i] != 0; ++i) {
        const std::uint8_t c = data[i];
        if (c < 0x20 || c == 0x7F) {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        } else {
            out += char(c);
        }
    }
    return out;
}

// The server's own entry has an empty client identifier, so no client ever matches it, yet its
// address counts as held and is never offered.
std::vector<Lease> newLeaseTable(std::uint32_t serverAddress)
{
    return {Lease{serverAddress, {}}};
}

Outcome handleRequest(const std::uint8_t* data, std::size_t length, const ServerConfig& config,
                      std::vector<Lease>& table, std::optional<std::uint32_t>& lastOffered)
{
    Outcome out;
    // The order matters: null and length are tested before any byte is read. Requests that fail
    // here get the untouched default Outcome.
    if (data == nullptr || length <= kOptionsOffset || data[0] != 1 ||
        !std::equal(std::begin(kMagicCookie), std::end(kMagicCookie), data + 236))
        return out;

    const Options options(data, length);
    const Option& typeOption = options[OptMessageType];
    if (!typeOption.present || typeOption.length != 1 || typeOption.data[0] < Discover || typeOption.data[0] > Inform)
        return out;
    const std::uint8_t type = typeOption.data[0];
    if (type != Discover && type != Request)
        return out;

    // The name as a bounded C string: cut at a NUL, at most 255 bytes.
    std::string rawName;
    if (const Option& o = options[OptHostName]; o.present) {
        const std::size_t n = std::min(o.length, kMaxNameLength);
        const auto* end = std::find(o.data, o.data + n, std::uint8_t(0));
        rawName.assign(reinterpret_cast<const char*>(o.data), std::size_t(end - o.data));
    }
    if (!config.hostName.empty() && sameNameIgnoringCase(config.hostName, rawName))
        return out; // never serve the server's own machine
    const std::string name =
        quoted(printableName(reinterpret_cast<const std::uint8_t*>(rawName.data()), rawName.size()));

    // An empty client identifier identifies nobody: the hardware address does then.
    const std::uint8_t* id = data + 28;
    // The fallback is the whole 16-byte chaddr field at offset 28, padding included.
    std::size_t idLength = 16;
    if (const Option& o = options[OptClientId]; o.present && o.length > 0) {
        id = o.data;
        idLength = o.length;
    }
    // Points into the table, where push_back may move the entries. That is harmless below because
    // a lease is added only when this is null.
    const Lease* seen = nullptr;
    for (const Lease& l : table) {
        // Sizes are compared first so that std::equal never reads past the end of id.
        if (!l.clientId.empty() && l.clientId.size() == idLength &&
            std::equal(l.clientId.begin(), l.clientId.end(), id)) {
            seen = &l;
            break;
        }
    }

    out.reply = baseReply(data, config);

    if (type == Discover) {
        // Starting from the range end makes the first search wrap round to the range start.
        if (!lastOffered)
            lastOffered = config.rangeEnd;
        std::uint32_t chosen = 0;
        if (seen != nullptr) {
            // A known client gets its address again without a second lease.
            chosen = seen->address;
        } else {
            const std::optional<std::uint32_t> free = findFree(table, config, *lastOffered);
            if (!free) {
                out.lines.push_back({725, "No more IP addresses available for client " + name});
                return out;
            }
            std::vector<std::uint8_t> copy;
            // The copy is finished before the table is touched, so running out of memory here or
            // in push_back leaves the table as it was.
            try {
                copy.assign(id, id + idLength);
            } catch (const std::bad_alloc&) {
                out.lines.push_back({720, "Insufficient memory to add client address."});
                return out;
            }
            try {
                table.push_back(Lease{*free, std::move(copy)});
            } catch (const std::bad_alloc&) {
                out.lines.push_back({711, "Insufficient memory to add client address."});
                return out;
            }
            chosen = *free;
        }
        // Repeated offers move this mark too, so the next search starts after the latest offer,
        // not after the newest lease.
        lastOffered = chosen;
        out.reply[242] = Offer;
        write32(&out.reply[16], chosen);
        out.lines.push_back({0, "Offering client " + name + " IP address " + dottedAddress(chosen)});
        setDestination(out, data, Offer);
        return out;
    }

    // DHCPREQUEST
    const std::optional<std::uint32_t> requested = options.address(OptRequestedAddress);
    const std::optional<std::uint32_t> serverId = options.address(OptServerId);
    const std::uint32_t ciaddr = read32(data + 12);
    bool ack = false;
    // A request naming this server needs only an existing lease. Otherwise the lease must match
    // the requested address or ciaddr, and a request giving neither stays unanswered. With a lease
    // on .10, a request for .11 and ciaddr 0 is refused.
    if (serverId && *serverId == config.serverAddress) {
        ack = seen != nullptr;
    } else if (!requested && ciaddr == 0) {
        return out;
    } else {
        ack = seen != nullptr && ((requested && seen->address == *requested) || seen->address == ciaddr);
    }

    if (ack) {
        out.reply[242] = Ack;
        write32(&out.reply[12], seen->address);
        write32(&out.reply[16], seen->address);
        out.acknowledged = seen->address;
    } else {
        out.reply[242] = Nak;
        // Blanks the lease time and mask options, which a refusal does not carry. Zero is the pad
        // code, so a reader steps over these bytes and still finds the server identifier at 255.
        std::fill(out.reply.begin() + 243, out.reply.begin() + 255, std::uint8_t(0));
        out.lines.push_back({0, "Denying client " + name + " unoffered IP address."});
    }
    setDestination(out, data, ack ? Ack : Nak);
    return out;
}

} // namespace dhcp
