// Fuzz target: GUI parameter commands on any bytes, read and applied to both scene records; a
// refused command leaves its scene untouched, and every accepted one writes inside it.
#include "backends/sevralib/commands/Tq508Commands.h"
#include "backends/sevralib/commands/Tq61wCommands.h"
#include "backends/sevralib/scene/SceneBytes.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdlib>
#include <string>

using namespace sevra;

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

template <typename Scene, typename Apply>
void run(const SetterCommand& cmd, Apply apply)
{
    Scene scene;
    const std::string before = sceneToBytes(scene);
    const CommandPlan plan = apply(scene, cmd);
    if (!plan.accepted) {
        check(sceneToBytes(scene) == before);
        check(plan.requests.empty() && plan.tcpRequest.empty() && !plan.reason.empty());
        return;
    }
    check(!plan.requests.empty() || !plan.tcpRequest.empty());
    for (const auto& r : plan.requests)
        check(nlohmann::json::accept(r));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // First byte: the command code the link dispatched on; the rest: the message text.
    const auto code = static_cast<RtFid>(data[0]);
    const auto msg = nlohmann::json::parse(reinterpret_cast<const char*>(data) + 1,
                                           reinterpret_cast<const char*>(data) + size, nullptr, false);
    if (msg.is_discarded())
        return 0;
    const auto cmd = readSetter(code, msg);
    if (!cmd)
        return 0;
    run<tq508rw::TQ508SceneInfo>(*cmd,
                                 [](auto& s, const SetterCommand& c) { return tq508rw::applySetter(s, c, "unit", 1); });
    run<tq61w::TQ61WSceneInfo>(*cmd,
                               [](auto& s, const SetterCommand& c) { return tq61w::applySetter(s, c, "unit", 1); });
    return 0;
}
