// Header of every local-link message.
#include "common/RtHeader.h"

#include <utility>

// Builds headers from the in-class defaults, overriding at most address, channel, direction and
// count; fid stays 0.
RtHeader::RtHeader() = default;

RtHeader::RtHeader(std::string address) : composeAddr(std::move(address)) {}

RtHeader::RtHeader(std::string address, int channelIndex, bool isin, int count_)
    : count(count_), dir(isin ? 0 : 1), index(channelIndex), composeAddr(std::move(address))
{
}
