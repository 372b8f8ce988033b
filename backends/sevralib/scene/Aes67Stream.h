// A unit's network-audio receive entry as the stream record the GUI's route table shows.
#pragma once

#include "backends/sevralib/tq/TqReplies.h"
#include "common/kyv/aes67_ds.h"
#include "common/kyv/aes67_summary.h"

namespace sevra {

// A unit has a receive entry when the entry names its source address.
bool hasStreamEntry(const McastRxInfo& entry);

// The route part of an entry: channel count, RTP port, bytes per sample, media clock, source and
// multicast addresses. (The reverse way, a route's stream goes to the unit as
// encodeMcastRx(..., stream.toSummary(), true).)
kyv::aes67_summary copyMcastRx(const McastRxInfo& entry);

// A new stream record filled from the entry (keys derived), as reported with AES67Dev.
kyv::aes67ptr toAes67Stream(const McastRxInfo& entry);

} // namespace sevra
