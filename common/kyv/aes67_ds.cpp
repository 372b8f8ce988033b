// One network-audio stream.
#include "common/kyv/aes67_ds.h"

#include <nlohmann/json.hpp>

#include "common/NumberText.h"
#include "common/rtmsg_json.h"

namespace kyv {

// Creates stream records, converts them to and from the unit's shorter description, and maps them
// to JSON. A record filled by assignRoute gets its two key strings computed from the copied
// fields, whereas one read from JSON takes the keys as the message gives them.
aes67ptr aes67_ds::create()
{
    return std::make_shared<aes67_ds>();
}

void aes67_ds::deriveKeys()
{
    usecom = aes67DevIp + ":" + numtext::udec(aes67RtpPort);
    // Builds on the usecom just set, so the order matters: device "A", port 5004 and multicast "M"
    // give "A:5004" and then "A:5004<-F:M".
    devaddr = usecom + "<-F:" + aes67McastIp;
}

// Leaves sampleRate, the names, the keyword and rawText as they were, since the description has no
// such fields.
void aes67_ds::assignRoute(const aes67_summary& s)
{
    aes67ChannelCounts = static_cast<int32_t>(s.channelCount);
    aes67RtpPort = s.rtpPort;
    sampleByteNum = s.sampleByteNum;
    aes67Mediaclk = s.mediaclk;
    aes67DevIp = s.devIp;
    aes67McastIp = s.mcastIp;
    // Has to follow the copies above, or the keys would describe the previous address and port.
    deriveKeys();
}

aes67_summary aes67_ds::toSummary() const
{
    aes67_summary s;
    s.channelCount = static_cast<uint32_t>(aes67ChannelCounts);
    s.rtpPort = aes67RtpPort;
    s.sampleByteNum = sampleByteNum;
    s.mediaclk = aes67Mediaclk;
    s.devIp = aes67DevIp;
    s.mcastIp = aes67McastIp;
    return s;
}

void to_json(nlohmann::json& j, const aes67_ds& s)
{
    // An existing object is kept, so the stream's members join those already in a message; any
    // other value is replaced by an empty object.
    if (!j.is_object())
        j = nlohmann::json::object();
    j["sampleRate"] = s.sampleRate;
    j["sampleByteNum"] = s.sampleByteNum;
    j["devaddr"] = s.devaddr;
    j["devname"] = s.devname;
    j["usecom"] = s.usecom;
    j["aes67DevIp"] = s.aes67DevIp;
    j["aes67McastIp"] = s.aes67McastIp;
    j["aes67RtpPort"] = s.aes67RtpPort;
    j["aes67Mediaclk"] = s.aes67Mediaclk;
    j["aes67ChannelCounts"] = s.aes67ChannelCounts;
    j["aes67Keyword"] = s.aes67Keyword;
    j["aes67SessionName"] = s.aes67SessionName;
}

void from_json(const nlohmann::json& j, aes67_ds& s)
{
    using namespace rtmsg;
    // Fields are assigned one at a time, so a throw part way leaves the earlier ones already
    // overwritten.
    s.sampleRate = readUInt32(member(j, "sampleRate"), "sampleRate");
    s.sampleByteNum = readUInt32(member(j, "sampleByteNum"), "sampleByteNum");
    s.devaddr = readString(member(j, "devaddr"), "devaddr");
    s.devname = readString(member(j, "devname"), "devname");
    s.usecom = readString(member(j, "usecom"), "usecom");
    s.aes67DevIp = readString(member(j, "aes67DevIp"), "aes67DevIp");
    s.aes67McastIp = readString(member(j, "aes67McastIp"), "aes67McastIp");
    s.aes67RtpPort = readUInt32(member(j, "aes67RtpPort"), "aes67RtpPort");
    s.aes67Mediaclk = readUInt64(member(j, "aes67Mediaclk"), "aes67Mediaclk");
    s.aes67ChannelCounts = readInt32(member(j, "aes67ChannelCounts"), "aes67ChannelCounts");
    s.aes67Keyword = readString(member(j, "aes67Keyword"), "aes67Keyword");
    s.aes67SessionName = readString(member(j, "aes67SessionName"), "aes67SessionName");
}

} // namespace kyv
