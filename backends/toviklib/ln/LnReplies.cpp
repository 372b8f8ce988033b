// Parsers of the LN replies: one whole frame in, a record starting with its ChannelRef out.
#include "backends/toviklib/ln/LnReplies.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tovik::ln {

namespace {

// The frame holds every byte up to lastOffset plus its sum and end bytes.
bool covers(const std::string& frame, std::size_t lastOffset)
{
    // In a gain reply the last float byte is at 14, so 14 + 3 = 17 bytes are needed: the overhead
    // of 12 plus N = 5. Longer frames pass too.
    return frame.size() >= lastOffset + 3;
}

uint8_t byteAt(const std::string& f, std::size_t i)
{
    return static_cast<uint8_t>(f[i]);
}

// A little-endian float at the offset; nothing when it is not finite. Values are copied into
// the packed records by assignment (a reference into them may be misaligned).
std::optional<float> realAt(const std::string& f, std::size_t i)
{
    const float v = toFloat(f.data() + i, false);
    return std::isfinite(v) ? std::optional<float>(v) : std::nullopt;
}

// The four floats of a dynamics record from offset 11.
std::optional<Dynamics> dynamicsAt(const std::string& f)
{
    // Attack, release, threshold, ratio, the order Payload::dynamics writes. The caller checks the
    // size first, as realAt does not.
    const auto a = realAt(f, 11), r = realAt(f, 15), t = realAt(f, 19), q = realAt(f, 23);
    if (!a || !r || !t || !q)
        return std::nullopt;
    Dynamics d;
    d.attack = *a;
    d.release = *r;
    d.threshold = *t;
    d.ratio = *q;
    return d;
}

ChannelRef refOf(const std::string& f, bool output)
{
    // Offset 10 is the first data byte, after header, command and length. The channel is passed on
    // as read, 0 to 255.
    return ChannelRef{byteAt(f, 10), output, deviceId(f)};
}

bool commandIs(const std::string& f, uint8_t cmd)
{
    // Tells output from input: the second command of a pair means output and whatever else counts
    // as input, so the caller must choose the parser by command beforehand.
    return byteAt(f, 6) == cmd;
}

std::optional<DynamicsReply> dynamicsOf(const std::string& f, bool output)
{
    if (!covers(f, 26))
        return std::nullopt;
    const auto d = dynamicsAt(f);
    if (!d)
        return std::nullopt;
    return DynamicsReply{refOf(f, output), *d};
}

} // namespace

std::optional<GainReply> parseGain(const std::string& f)
{
    if (!covers(f, 14))
        return std::nullopt;
    const auto gain = realAt(f, 11);
    if (!gain)
        return std::nullopt;
    return GainReply{refOf(f, commandIs(f, 2)), *gain};
}

std::optional<PeqReply> parsePeq(const std::string& f)
{
    // The data is channel, band and type, then the floats at 13, 17 and 21, so the last byte is at
    // 24.
    if (!covers(f, 24))
        return std::nullopt;
    PeqReply r{refOf(f, commandIs(f, 4)), byteAt(f, 11), PeqBand{1, 0.0f, 0.0f, 0.7f}};
    r.value.type = byteAt(f, 12);
    const auto freq = realAt(f, 13), gain = realAt(f, 17), q = realAt(f, 21);
    if (!freq || !gain || !q)
        return std::nullopt;
    r.value.freq = *freq;
    r.value.gain = *gain;
    r.value.q = *q;
    return r;
}

std::optional<DelayReply> parseDelay(const std::string& f)
{
    if (!covers(f, 14))
        return std::nullopt;
    // Big-endian, unlike the floats. The bytes are widened before shifting so that the top one
    // cannot overflow an int; FF FF FF FF becomes -1.
    const uint32_t v =
        uint32_t(byteAt(f, 11)) << 24 | uint32_t(byteAt(f, 12)) << 16 | uint32_t(byteAt(f, 13)) << 8 | byteAt(f, 14);
    return DelayReply{refOf(f, commandIs(f, 6)), static_cast<int32_t>(v)};
}

std::optional<SwitchReply> parseMute(const std::string& f)
{
    if (!covers(f, 11))
        return std::nullopt;
    return SwitchReply{refOf(f, commandIs(f, 8)), byteAt(f, 11) != 0};
}

std::optional<RouteReply> parseRoute(const std::string& f)
{
    if (!covers(f, 42))
        return std::nullopt;
    RouteReply r{refOf(f, true), {}};
    for (std::size_t i = 0; i < r.values.size(); ++i) {
        const auto v = realAt(f, 11 + 4 * i);
        if (!v)
            return std::nullopt;
        // 0.5 becomes 0.0 and 2.0 becomes 1.0. One non-finite value rejects the whole row.
        r.values[i] = *v >= 1.0f ? 1.0f : 0.0f;
    }
    return r;
}

std::optional<HLpfReply> parseHLpf(const std::string& f)
{
    if (!covers(f, 20))
        return std::nullopt;
    HLpfReply r{refOf(f, true), {}};
    r.value.hpType = byteAt(f, 11);
    r.value.lpType = byteAt(f, 16);
    const auto hp = realAt(f, 12), lp = realAt(f, 17);
    if (!hp || !lp)
        return std::nullopt;
    r.value.hpFreq = *hp;
    r.value.lpFreq = *lp;
    return r;
}

std::optional<HeadReply> parseHead(const std::string& f)
{
    if (f.size() < kFrameOverhead)
        return std::nullopt;
    auto head = std::make_shared<DeviceInfo>();
    const std::size_t claimed = toUint16(f.data() + 8, true);
    // Takes the smallest of three limits: the claimed length, so bytes after the data stay out;
    // the bytes present, so a false claim cannot read past the end; and the record size, so the
    // copy fits. The size check above keeps the subtraction from wrapping. Bytes that were not
    // received keep the values DeviceInfo starts with.
    const std::size_t n = std::min({claimed, f.size() - kFrameOverhead, DeviceInfo::kSize});
    std::memcpy(head->bytes.data(), f.data() + 10, n);
    head->setName(head->name() + "-" + std::to_string(head->number()));
    return HeadReply{ChannelRef{0, false, deviceId(f)}, std::move(head)};
}

LevelsReply parseLevels(const std::string& f, int inputs, int outputs)
{
    LevelsReply r;
    if (f.size() != kLevelsFrameSize)
        return r;
    r.ref = ChannelRef{0, false, deviceId(f)};
    // Input levels are at 10 to 17 with their flags at 18, output levels at 19 to 30 with their
    // flags at 31; sum and end byte make 34. Flags 0x05 mark channels 0 and 2. The clamps below
    // keep the indexes inside these blocks.
    const uint8_t inFlags = byteAt(f, 18);
    const uint8_t outFlags = byteAt(f, 31);
    for (int i = 0; i < std::clamp(inputs, 0, 8); ++i)
        r.entries.push_back(LevelEntry{static_cast<uint8_t>(inFlags >> i & 1), byteAt(f, 10 + i), i, false});
    for (int j = 0; j < std::clamp(outputs, 0, 12); ++j) {
        // The flag byte has room for eight outputs, so outputs 8 to 11 get 0.
        const uint8_t flag = j < 8 ? static_cast<uint8_t>(outFlags >> j & 1) : 0;
        r.entries.push_back(LevelEntry{flag, byteAt(f, 19 + j), j, true});
    }
    return r;
}

std::optional<DynamicsReply> parseComp(const std::string& f)
{
    return dynamicsOf(f, false);
}

std::optional<DynamicsReply> parseLimit(const std::string& f)
{
    return dynamicsOf(f, true);
}

std::optional<LinkReply> parseLink(const std::string& f)
{
    if (!covers(f, 11))
        return std::nullopt;
    return LinkReply{refOf(f, commandIs(f, 21)), byteAt(f, 11)};
}

std::optional<SwitchReply> parseInv(const std::string& f)
{
    if (!covers(f, 11))
        return std::nullopt;
    return SwitchReply{refOf(f, commandIs(f, 23)), byteAt(f, 11) != 0};
}

std::optional<SceneReply> parseScene(const std::string& f)
{
    if (!covers(f, 32))
        return std::nullopt;
    // The name field is the 20 bytes from 13 to 32 and need not end in a zero. strnlen stops at
    // the field's end, so the sum and end bytes stay out of the name.
    const char* name = f.data() + 13;
    return SceneReply{ChannelRef{0, false, deviceId(f)}, byteAt(f, 10), byteAt(f, 11),
                      std::string(name, strnlen(name, 20))};
}

} // namespace tovik::ln
