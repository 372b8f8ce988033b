// A unit's network-audio receive entry as the stream record the GUI's route table shows.
#include "backends/sevralib/scene/Aes67Stream.h"

#include <algorithm>

namespace sevra {

bool hasStreamEntry(const McastRxInfo& entry)
{
    return !entry.srcIp.empty();
}

kyv::aes67_summary copyMcastRx(const McastRxInfo& entry)
{
    kyv::aes67_summary s;
    s.channelCount = static_cast<uint32_t>(std::max<int32_t>(entry.chNum, 0));
    s.rtpPort = entry.dstPort;
    s.sampleByteNum = entry.sampleByteNum;
    s.mediaclk = entry.rtpTsOffset;
    s.devIp = entry.srcIp;
    s.mcastIp = entry.dstIp;
    return s;
}

kyv::aes67ptr toAes67Stream(const McastRxInfo& entry)
{
    auto stream = kyv::aes67_ds::create();
    stream->assignRoute(copyMcastRx(entry));
    return stream;
}

} // namespace sevra
