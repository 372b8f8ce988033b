// TQ508RW parameter commands as pure steps: what a command changes in the scene and what it sends.
#pragma once

#include "backends/sevralib/commands/CommandPlan.h"
#include "backends/sevralib/scene/OutputChannel.h"
#include "backends/sevralib/scene/TQ508SceneInfo.h"

#include <cstddef>
#include <string>
#include <vector>

namespace sevra::tq508rw {

// Block numbers ("procIndex") of the unit: PEQ, high-pass and low-pass on the input; delay, PEQ,
// high-pass, low-pass, compressor and limiter on its one output.
namespace block {
constexpr const char* kInPeq = "0";
constexpr const char* kInHpf = "1";
constexpr const char* kInLpf = "2";
constexpr const char* kOutDelay = outputBlock::kDelay;
constexpr const char* kOutPeq = outputBlock::kPeq;
constexpr const char* kOutHpf = outputBlock::kHpf;
constexpr const char* kOutLpf = outputBlock::kLpf;
constexpr const char* kOutComp = outputBlock::kComp;
constexpr const char* kOutLimit = outputBlock::kLimit;
} // namespace block

// Stores the command's value into the scene and says what to log and send. A command for a block
// the unit does not have (a channel other than input 0 or output 0, an input-side delay, compressor
// or limiter, a band beyond the side's bands, a block the model lacks, a bypass code not listed for
// the side) or a filter or PEQ type without a device code is refused and leaves the scene as it was.
// name and pid go into the log lines.
CommandPlan applySetter(TQ508SceneInfo& scene, const SetterCommand& cmd, const std::string& name, int pid);

// The set requests that write the whole scene to a unit, in the unit's order (32).
constexpr std::size_t kSceneRequestCount = 32;
std::vector<std::string> sceneRequests(const std::string& path, const TQ508SceneInfo& scene);

} // namespace sevra::tq508rw
