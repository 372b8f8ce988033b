// The full parameter fetch both models share: one request, one reply, in list order, over UDP.
#pragma once

#include "backends/qimo/DeviceExchange.h"
#include "backends/sevralib/scene/SceneApply.h"
#include "backends/sevralib/tq/TqReplies.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class FileLogger;

namespace sevra {

// What a full fetch yields. code 0 "succ", 2 time-out (the preset names never came). Bytes that
// are no reply are dropped like any stranger's datagram. The scene is set only on success.
template <typename Scene>
struct DeviceDataResultOf {
    uint8_t code = 0;
    std::shared_ptr<Scene> scene;
    std::vector<std::string> pidNames;
    McastRxInfo mcastRx;     // the first network-audio receive entry
    bool hasMcastRx = false; // the unit has an entry: its source address is not empty
    std::string text = "succ";
};

// How long a request waits for its reply.
constexpr double kReplyWaitSeconds = 1.0;

struct FetchPlan {
    std::vector<std::string> requests;
    std::size_t announcedIndex = 0; // this request goes to the unit's announced port
    int postSendMs = 5;             // pause after each send before the wait starts
    bool holdExchangeMutex = false; // hold the port's exchange mutex around each request
    bool printHits = false;         // console line per applied reply
    std::string timeoutText;        // "check ...Data timeout!!!"
    double replyWaitSeconds = kReplyWaitSeconds;
    // isSceneReply: the op is one the scene writers take; apply writes such a reply into the work scene.
    std::function<bool(const std::string& ops)> isSceneReply;
    std::function<ApplyResult(const std::string& ops, const nlohmann::json& reply)> apply;
};

struct FetchOutcome {
    uint8_t code = 0;
    std::string text = "succ";
    std::vector<std::string> pidNames;
    McastRxInfo mcastRx;
    bool hasMcastRx = false;
};

// Runs the plan against the unit at unitIp; replies from any other sender are ignored (DEBUG).
FetchOutcome runDataFetch(const qimo::PortPtr& ctx, const std::string& unitIp, int announcedPort, int port,
                          const FetchPlan& plan, FileLogger* log);

// Runs the plan with setters (reply op to its writer) filling a new scene; the scene is returned
// only on success.
template <typename Scene, typename Setter>
DeviceDataResultOf<Scene> fetchScene(const qimo::PortPtr& ctx, const std::string& unitIp, int announcedPort, int port,
                                     FetchPlan plan, const std::map<std::string, Setter>& setters, FileLogger* log)
{
    auto scene = std::make_shared<Scene>();
    plan.isSceneReply = [&setters](const std::string& ops) { return setters.count(ops) != 0; };
    plan.apply = [&setters, &scene](const std::string& ops, const nlohmann::json& reply) {
        return setters.at(ops)(reply, *scene);
    };
    FetchOutcome o = runDataFetch(ctx, unitIp, announcedPort, port, plan, log);

    DeviceDataResultOf<Scene> r;
    r.code = o.code;
    r.text = std::move(o.text);
    r.pidNames = std::move(o.pidNames);
    r.mcastRx = std::move(o.mcastRx);
    r.hasMcastRx = o.hasMcastRx;
    if (r.code == 0)
        r.scene = std::move(scene);
    return r;
}

} // namespace sevra
