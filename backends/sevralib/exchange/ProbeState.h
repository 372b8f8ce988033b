// What the TQ61W probe learns about one new unit while its replies come in.
#pragma once

#include "backends/sevralib/exchange/PidFetch.h"
#include "backends/sevralib/exchange/ReplyAssembler.h"
#include "backends/sevralib/exchange/Tq61wConfigFetch.h"
#include "backends/sevralib/exchange/WhoIsCheck.h"
#include "backends/sevralib/scene/TQ61WSceneInfo.h"
#include "backends/sevralib/tq/TqReplies.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace sevra::tq61w {

struct ProbeState {
    std::string path;
    WhoIsCheck check; // its head is set: only checked replies get an entry
    PidReply pid;
    ConfigResult config; // the FIR block and the TCP connection
    std::shared_ptr<TQ61WSceneInfo> scene = std::make_shared<TQ61WSceneInfo>();
    std::vector<std::string> pidNames;
    McastRxInfo mcastRx;
    bool failed = false;
    std::string failText = "succ";
    ReplyAssembler replies; // the unit's datagrams, cut into replies
    bool complete = false;
    bool ownsConnection = false; // the walk opened config.tcpCtx for this probe
};

// Keyed by the unit's IPv4 address text; the map's shape is fixed before the probe threads start.
using ProbeMap = std::map<std::string, ProbeState>;

} // namespace sevra::tq61w
