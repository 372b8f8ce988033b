// What one TQ model is, written once: its words, channels, pauses, the texts of its session and
// how discovery knows its reply. The session frame and discovery read this record; the commands
// and a model's own session take it through the model's binding in commands/ (Tq508rwModel.h,
// Tq61wModel.h), which adds the record types and the command set that must stay compile-time.
//
// A new model: its descriptor beside Tq508rwDescriptor.h, its row in ModelTable.cpp, its binding
// in commands/ and its session class in session/.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <string>

namespace sevra {

struct ModelDescriptor {
    // --- the model on the link ---
    const char* typeWord = "";  // "Speaker": first part of its device paths, announced with the model word
    const char* modelWord = ""; // "TQ508RW": second part of its paths, its type word and search key
    int32_t inputs = 0;         // channels the header of a found or virtual unit gives
    int32_t outputs = 0;        // (the scene record of the binding has as many)

    // --- its units ---
    uint16_t localPort = 0; // the session's UDP port: discovery and every datagram to its units
    bool hasTcp = false;    // configuration and FIR over a TCP connection per unit
    int commandPauseMs = 0; // after each datagram of a GUI command
    int recallWaitMs = 0;   // after a preset recall, before the unit is read again

    // --- discovery ---
    // Whether a discovery reply is one of this model's units; rows are asked in the order of
    // modelTable() and the first that takes the reply owns it.
    bool (*takesReply)(const nlohmann::json& reply) = nullptr;
    const char* wrongModelText = ""; // the check's text for a reply another row owns

    // --- session texts ---
    const char* logName = "";       // "508rw.Log"
    const char* boxName = "";       // "TQ508rwBox": "<boxName> start..."
    const char* connectedText = ""; // "Connectted to RT (508Box)..."
    const char* stopName = "";      // "508box": "<stopName> stop1..."
    const char* heartbeatWarn = ""; // WARN text of a missed poll: name, limit, count
    bool forgetDevicesOnDisconnect = false;

    // --- command log texts ---
    const char* routeLog = "";      // device address and name of the stream, its channel, unit name, channel
    const char* routeClearLog = ""; // unit name, channel
    const char* createVirLog = "";  // unit name, path

    // "<typeWord>/<modelWord>/<devId>": the path of a unit of this model.
    std::string devicePath(const std::string& devId) const;
};

// The match of a last row: every reply that no row before it took.
bool takesEveryReply(const nlohmann::json& reply);

} // namespace sevra
