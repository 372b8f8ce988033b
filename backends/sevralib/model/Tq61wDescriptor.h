// The TQ61W: one input, two outputs, a 1 ms pause per command, configuration and FIR over TCP;
// discovery gives it every reply that is no TQ508RW's.
#pragma once

#include "backends/sevralib/model/ModelDescriptor.h"
#include "backends/sevralib/tq/TqProtocol.h"

namespace sevra::tq61w {

constexpr ModelDescriptor makeDescriptor()
{
    ModelDescriptor d;
    d.typeWord = "Speaker";
    d.modelWord = "TQ61W";
    d.inputs = 1;
    d.outputs = 2;
    d.localPort = kTq61LocalPort;
    d.hasTcp = true;
    d.commandPauseMs = 1;
    d.recallWaitMs = 1500;
    d.takesReply = &takesEveryReply; // the last row of the table
    d.wrongModelText = "not 61w head";
    d.logName = "61w.Log";
    d.boxName = "TQ61wBox";
    d.connectedText = "Connectted to RT (61wBox)...";
    d.stopName = "61wbox";
    d.heartbeatWarn = "[{}] HBTx(Max:{} / {})";
    d.forgetDevicesOnDisconnect = true; // the TQ61W session forgets its device set when the link drops
    d.routeLog = "dev route: [{}]/[{}]/(c:{}) -> [{}](c:{})";
    d.routeClearLog = "dev route clear: [{}](c:{})";
    d.createVirLog = "create 61wVir [{}]. {}";
    return d;
}

inline constexpr ModelDescriptor kDescriptor = makeDescriptor();

} // namespace sevra::tq61w
