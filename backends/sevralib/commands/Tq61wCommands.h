// TQ61W parameter commands as pure steps: what a command changes in the scene and what it sends.
#pragma once

#include "backends/sevralib/commands/CommandPlan.h"
#include "backends/sevralib/scene/OutputChannel.h"
#include "backends/sevralib/scene/TQ61WSceneInfo.h"

#include <cstddef>
#include <string>
#include <vector>

namespace sevra::tq61w {

// Block numbers ("procIndex") of the unit's input chain and of each of its two outputs.
namespace block {
constexpr const char* kInPeq = "0";
constexpr const char* kInHpf = "1";
constexpr const char* kInDelay = "2";
constexpr const char* kInComp = "3";
constexpr const char* kInFeedback = "4";
constexpr const char* kInFir = "5";
constexpr const char* kInLimit = "6";
constexpr const char* kInExpand = "7";
constexpr const char* kInGate = "8";
constexpr const char* kInSigGen = "9";
constexpr const char* kOutDelay = outputBlock::kDelay;
constexpr const char* kOutPeq = outputBlock::kPeq;
constexpr const char* kOutHpf = outputBlock::kHpf;
constexpr const char* kOutLpf = outputBlock::kLpf;
constexpr const char* kOutComp = outputBlock::kComp;
constexpr const char* kOutLimit = outputBlock::kLimit;
} // namespace block

// Stores the command's value into the scene and says what to log and send. A command for a block
// the unit does not have (an input channel other than 0, an output other than 0 and 1, an
// output-side expander, feedback suppressor, noise gate, signal generator or FIR, an input-side
// low-pass, a band beyond the side's bands, a bypass code not listed for the side) or a filter or
// PEQ type without a device code is refused and leaves the scene as it was. The FIR goes over TCP
// (tcpRequest). name and pid go into the log lines.
CommandPlan applySetter(TQ61WSceneInfo& scene, const SetterCommand& cmd, const std::string& name, int pid);

// The set requests that write the whole scene to a unit: 79 datagrams in the unit's order, and the
// FIR request for the TCP link.
struct SceneRequests {
    std::vector<std::string> udp;
    std::string fir;
};
constexpr std::size_t kSceneDatagramCount = 79;
SceneRequests sceneRequests(const std::string& path, const TQ61WSceneInfo& scene);

} // namespace sevra::tq61w
