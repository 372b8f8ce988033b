// The TQ508RW: one input, one output, a 10 ms pause per command, found by its name.
#pragma once

#include "backends/sevralib/model/ModelDescriptor.h"
#include "backends/sevralib/tq/TqProtocol.h"

namespace sevra::tq508rw {

constexpr ModelDescriptor makeDescriptor()
{
    ModelDescriptor d;
    d.typeWord = "Speaker";
    d.modelWord = "TQ508RW";
    d.inputs = 1;
    d.outputs = 1;
    d.localPort = kTq508LocalPort;
    d.hasTcp = false;
    d.commandPauseMs = 10;
    d.recallWaitMs = 1000;
    d.takesReply = &isTq508rwName;
    d.wrongModelText = "not 508rw head";
    d.logName = "508rw.Log";
    d.boxName = "TQ508rwBox";
    d.connectedText = "Connectted to RT (508Box)...";
    d.stopName = "508box";
    d.heartbeatWarn = "[{}] HBTx(MAX:{} / {}";
    d.forgetDevicesOnDisconnect = false; // the TQ508RW session keeps its device set when the link drops
    d.routeLog = "dev route: {}/{}/(c:{}) -> {}(c:{})";
    d.routeClearLog = "dev route clear: {}(c:{})";
    d.createVirLog = "create vir [{}]. {}";
    return d;
}

inline constexpr ModelDescriptor kDescriptor = makeDescriptor();

} // namespace sevra::tq508rw
