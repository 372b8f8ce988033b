// Payload builders of the LN requests: command, 's'/'r', length and data, ready for buildFrame.
#include "backends/toviklib/ln/LnRequests.h"

#include "backends/toviklib/ln/DeviceInfo.h"

#include <algorithm>
#include <cstring>

namespace tovik::ln {

namespace {

// Builds a payload by chained calls. The length is given up front and not checked against the
// bytes added, so changing a builder's fields means changing its number too: reqGain adds a
// channel byte and a float, hence 5. With a wrong number, splitFrames would look for the end byte
// in the wrong place.
class Payload
{
public:
    Payload(uint8_t cmd, uint8_t rs, uint16_t length)
    {
        m_bytes.push_back(static_cast<char>(cmd));
        m_bytes.push_back(static_cast<char>(rs));
        m_bytes.push_back(static_cast<char>(length >> 8));
        m_bytes.push_back(static_cast<char>(length & 0xFF));
    }
    // Keeps the low 8 bits: 256 would go out as 0.
    Payload& byte(int v)
    {
        m_bytes.push_back(static_cast<char>(v & 0xFF));
        return *this;
    }
    Payload& real(float v)
    {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        // Shifting from the low byte up gives little-endian whatever the host's order: 1.0f, bits
        // 3F800000, goes out as 00 00 80 3F.
        for (int i = 0; i < 4; ++i)
            m_bytes.push_back(static_cast<char>((bits >> (8 * i)) & 0xFF));
        return *this;
    }
    Payload& bigInt32(int32_t v)
    {
        // Made unsigned so that shifting a negative delay brings in no sign bits. The high byte
        // goes first, as parseDelay expects: 256 goes out as 00 00 01 00.
        const auto u = static_cast<uint32_t>(v);
        for (int i = 3; i >= 0; --i)
            m_bytes.push_back(static_cast<char>((u >> (8 * i)) & 0xFF));
        return *this;
    }
    Payload& text(const std::string& s)
    {
        m_bytes += s;
        return *this;
    }
    Payload& dynamics(const Dynamics& d) { return real(d.attack).real(d.release).real(d.threshold).real(d.ratio); }
    std::string str() const { return m_bytes; }

private:
    std::string m_bytes;
};

uint8_t side(const ChannelRef& ref, uint8_t in, uint8_t out)
{
    return ref.output ? out : in;
}

} // namespace

std::string reqGain(const ChannelRef& ref, float gain)
{
    return Payload(side(ref, 1, 2), kSet, 5).byte(ref.channel).real(gain).str();
}

std::string reqPeq(const ChannelRef& ref, uint8_t band, const PeqBand& value)
{
    // Three single bytes and three floats make 15.
    return Payload(side(ref, 3, 4), kSet, 15)
        .byte(ref.channel)
        .byte(band)
        .byte(value.type)
        .real(value.freq)
        .real(value.gain)
        .real(value.q)
        .str();
}

std::string reqDelay(const ChannelRef& ref, int32_t delay)
{
    return Payload(side(ref, 5, 6), kSet, 5).byte(ref.channel).bigInt32(delay).str();
}

std::string reqMute(const ChannelRef& ref, bool mute)
{
    return Payload(side(ref, 7, 8), kSet, 2).byte(ref.channel).byte(mute ? 1 : 0).str();
}

std::string reqRoute(const ChannelRef& ref, const std::vector<float>& row)
{
    // One channel byte and eight floats make 33, whatever the size of row.
    Payload p(9, kSet, 33);
    p.byte(ref.channel);
    for (std::size_t i = 0; i < 8; ++i)
        p.real(i < row.size() ? row[i] : 0.0f);
    return p.str();
}

std::string reqHLpf(const ChannelRef& ref, const HLpfPair& value)
{
    // 1 + 1 + 4 + 1 + 4 = 11, high-pass before low-pass, the order parseHLpf reads.
    return Payload(10, kSet, 11)
        .byte(ref.channel)
        .byte(value.hpType)
        .real(value.hpFreq)
        .byte(value.lpType)
        .real(value.lpFreq)
        .str();
}

std::string reqPresetSave(uint8_t preset)
{
    return Payload(11, kSet, 1).byte(preset).str();
}

std::string reqPresetSaveAs(uint8_t /*source*/, uint8_t target)
{
    // Gives the same bytes as reqPresetSave(target).
    return Payload(11, kSet, 1).byte(target).str();
}

std::string reqScene(uint8_t preset)
{
    return Payload(12, kSet, 1).byte(preset).str();
}

std::string reqPresetRename(uint8_t preset, const std::string& name)
{
    const std::string cut = name.substr(0, kRenameNameMax);
    // The preset byte counts towards the length: a 300-byte name is cut to 254 and gives 255, an
    // empty name gives 1.
    return Payload(13, kSet, static_cast<uint16_t>(cut.size() + 1)).byte(preset).text(cut).str();
}

std::string reqPresetRemove(uint8_t preset)
{
    return Payload(14, kSet, 1).byte(preset).str();
}

std::string reqRename(const std::string& name)
{
    DeviceInfo head;
    head.setName(name);
    // The length is the fixed record size, so head.raw() must hold exactly that many bytes.
    return Payload(15, kSet, DeviceInfo::kSize).text(head.raw()).str();
}

std::string reqHead()
{
    // A read request still carries one zero data byte, so its length is 1.
    return Payload(16, kRead, 1).byte(0).str();
}

std::string reqLevels()
{
    return Payload(17, kRead, 1).byte(0).str();
}

std::string reqComp(const ChannelRef& ref, const Dynamics& value)
{
    // Command 18 already stands for an input, so ref.output is not read.
    return Payload(18, kSet, 17).byte(ref.channel).dynamics(value).str();
}

std::string reqLimit(const ChannelRef& ref, const Dynamics& value)
{
    return Payload(19, kSet, 17).byte(ref.channel).dynamics(value).str();
}

std::string reqLink(const ChannelRef& ref, int group)
{
    return Payload(side(ref, 20, 21), kSet, 2).byte(ref.channel).byte(group).str();
}

std::string reqInv(const ChannelRef& ref, bool inverted)
{
    return Payload(side(ref, 22, 23), kSet, 2).byte(ref.channel).byte(inverted ? 1 : 0).str();
}

std::string reqSolo(const ChannelRef& ref, bool solo)
{
    // The command is 24 whichever side ref names.
    return Payload(24, kSet, 2).byte(ref.channel).byte(solo ? 1 : 0).str();
}

} // namespace tovik::ln
