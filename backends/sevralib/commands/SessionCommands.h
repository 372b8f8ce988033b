// The GUI commands both sessions carry out alike, written once for the two models over the
// session's interface: parameter setters, presets, parameter files, device sync, routes, rename
// and virtual units.
#pragma once

#include "backends/sevralib/commands/CommandSession.h"
#include "backends/qimo/ImportWait.h"
#include "backends/qimo/PortContext.h"
#include "common/RtFid.h"
#include "common/RtHeader.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string>

namespace sevra::commands {

struct Tq508rwModel;
struct Tq61wModel;

// What the shared commands need of a session beyond its public operations: posting a task to a
// port that the session waits for at its end, and starting a thread that it waits for.
struct SessionHooks {
    std::function<void(const qimo::PortPtr&, qimo::PortContext::Task)> post;
    std::function<bool(std::function<void()>)> startThread;
};

// The header of a message, or nullopt after one WARN line.
std::optional<RtHeader> headerOf(CommandSession& box, const nlohmann::json& msg, const char* what);

// One handler per GUI command; M is a model's binding, Tq508rwModel or Tq61wModel (instantiated
// for those only): its descriptor (M::kDescriptor) gives the pauses, counts and log texts.
template <typename M>
struct SessionCommands {
    static void setter(CommandSession& box, RtFid code, const nlohmann::json& msg);
    // Queues the whole current scene for the unit; returns the number of requests (32 or 81).
    // With a wait, a marker follows the requests on each port they use.
    static int applyScene(CommandSession& box, const std::string& path, int pauseMs, qimo::ImportWait* wait = nullptr);
    static void fileSave(CommandSession& box, const nlohmann::json& msg);
    static void fileImport(CommandSession& box, const nlohmann::json& msg, const SessionHooks& hooks);
    static void deviceSync(CommandSession& box, const nlohmann::json& msg);
    static void aes67Route(CommandSession& box, const nlohmann::json& msg);
    static void deviceRename(CommandSession& box, const nlohmann::json& msg);
    static void createVirtual(CommandSession& box, const nlohmann::json& msg);
    static void presetSave(CommandSession& box, const nlohmann::json& msg);
    static void presetRemove(CommandSession& box, const nlohmann::json& msg);
    static void presetRename(CommandSession& box, const nlohmann::json& msg);
    static void presetSaveAs(CommandSession& box, const nlohmann::json& msg);
    static void presetInvoke(CommandSession& box, const nlohmann::json& msg, const SessionHooks& hooks);
};

extern template struct SessionCommands<Tq508rwModel>;
extern template struct SessionCommands<Tq61wModel>;

} // namespace sevra::commands
