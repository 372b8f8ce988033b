// The parameter commands both models take on a channel, written once over the channel's fields.
#pragma once

#include "backends/qimo/ChannelFields.h"
#include "backends/sevralib/commands/CommandPlan.h"
#include "backends/sevralib/scene/OutputChannel.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace sevra::setters {

// The fields (the shared channel view) and block numbers of one side of a unit; a null field is
// a block the side lacks; comp with limit are the side's dynamics.
struct Channel : qimo::ChannelFields<PeqBand, DrcValues, HlpfPair> {
    uint8_t* hpfBypass = nullptr;
    uint8_t* lpfBypass = nullptr; // null: the side has no low-pass filter
    const char* delayBlock = nullptr;
    const char* compBlock = nullptr;
    const char* limitBlock = nullptr;
    const char* hpfBlock = nullptr;
    const char* lpfBlock = nullptr;
    const char* peqBlock = nullptr;
};

// An output of either model as a channel.
Channel outputChannel(const OutputChannel& out, int bands);

// What the models differ in: the hold-offs and the refusals for blocks a side lacks.
struct ChannelRules {
    int switchHoldMs = 0;    // mute, polarity
    int levelHoldMs = 100;   // gain, dynamics
    int filterHoldMs = 1000; // PEQ, filters, delay
    const char* noDelay = "";
    const char* noDynamics = "";
    const char* noLowPass = "";
};

// Mute, Inv, Gain, Delay, Peq, Hpf, Lpf, Comp and Limit on the channel; nullopt for any other code.
std::optional<CommandPlan> applyChannelCommand(const Channel& ch, const ChannelRules& rules, const SetterCommand& cmd,
                                               const std::string& name, int pid);

// The bypass flag a bypass command names, its block and its name in the log line; a null flag for
// a block the side has no bypass of.
struct BypassTarget {
    uint8_t* flag = nullptr;
    const char* proc = nullptr;
    const char* label = nullptr;
};

// An output's bypass targets: PEQ, delay, compressor and limiter.
BypassTarget outputBypass(const OutputChannel& out, uint8_t code);

// Looks the command's block up and sets its bypass flag; the output number goes into the log line
// when withIndex is set.
CommandPlan applyBypass(const SetterCommand& cmd, const std::string& name,
                        const std::function<BypassTarget(uint8_t block)>& lookup, bool withIndex);

// The set requests of bands 0..n-1 with each band numbered by its slot, so that a band byte read
// from a file never addresses another band.
void appendBands(std::vector<std::string>& r, const char* block, const ProcAddr& addr, const PeqBand* bands, int n);

// The set requests of one output in the unit's order.
void appendOutput(std::vector<std::string>& r, const ProcAddr& addr, const ConstOutputChannel& out, int bands);

} // namespace sevra::setters
