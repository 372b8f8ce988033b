// The full parameter fetch both models share: one request, one reply, in list order, over UDP.
#include "backends/sevralib/exchange/DataFetch.h"

#include "backends/sevralib/exchange/UnitReplyReader.h"
#include "backends/sevralib/tq/TqProtocol.h"
#include "common/FileLogger.h"

#include <iostream>
#include <mutex>
#include <optional>

namespace sevra {

namespace {

// A null log turns this into a no-op. The caller carries on either way, so a reply that fails to
// decode never aborts the fetch.
void warnUndecoded(FileLogger* log, const std::string& unitIp, const std::string& ops, const std::string& why)
{
    if (log)
        log->log(FileLogger::Warn, "[{}] {} reply not decoded: {}", __LINE__, unitIp, ops, why);
}

} // namespace

// Requests go out strictly one at a time and none is repeated. If nothing answers, each costs its
// pause plus the full wait: 31 requests at 5 ms and 1 s take about 31 s.
FetchOutcome runDataFetch(const qimo::PortPtr& ctx, const std::string& unitIp, int announcedPort, int port,
                          const FetchPlan& plan, FileLogger* log)
{
    FetchOutcome out;
    // Without requests no preset names can arrive, so the result is the same as a time-out.
    if (plan.requests.empty()) {
        out.code = 2;
        out.text = plan.timeoutText;
        return out;
    }
    bool namesReceived = false;
    int hits = 0;

    for (std::size_t i = 0; i < plan.requests.size(); ++i) {
        // Declared inside the loop so that the lock spans one send and its wait, then is released
        // before the next request.
        std::optional<std::unique_lock<std::mutex>> exchange;
        if (plan.holdExchangeMutex && ctx)
            exchange.emplace(ctx->userMutex());

        const int sentTo = i == plan.announcedIndex ? announcedPort : port;
        qimo::sendToDevice(ctx, plan.requests[i], unitIp, sentTo);
        qimo::sleepMs(plan.postSendMs);

        // The reply comes from the port the request went to; bytes that are no reply are dropped
        // and the wait goes on.
        UnitReplyReader reader(ctx, unitIp, sentTo, log);
        const qimo::Stopwatch wait = qimo::Stopwatch::start(plan.replyWaitSeconds);
        bool answered = false;
        while (!answered && !wait.expired()) {
            if (!reader.drainUntil(wait))
                continue;
            nlohmann::json reply;
            // Empties the reader even once answered is set, because replies still queued in it are
            // lost when it goes out of scope.
            while (reader.next(reply)) {
                const std::string ops = opsOf(reply);
                // Neither this branch nor the names branch sets answered, so the wait goes on
                // until a scene reply comes or the time is up.
                if (ops == "getAllMcastRx") {
                    auto d = decodeMcastRx(reply);
                    if (d.ok) {
                        out.mcastRx = d.value;
                        out.hasMcastRx = !d.value.srcIp.empty();
                    } else {
                        warnUndecoded(log, unitIp, ops, d.error);
                    }
                } else if (ops == "getConfigNameArr") {
                    auto d = decodeNameArr(reply);
                    if (d.ok) {
                        out.pidNames = d.value;
                        namesReceived = true;
                        if (plan.printHits)
                            std::cout << unitIp << ". pidList: " << hits << "\n";
                    } else {
                        warnUndecoded(log, unitIp, ops, d.error);
                    }
                } else if (plan.isSceneReply(ops)) {
                    const ApplyResult r = plan.apply(ops, reply);
                    if (!r.error.empty())
                        warnUndecoded(log, unitIp, ops, r.error);
                    if (r.applied && plan.printHits) {
                        ++hits;
                        std::cout << unitIp << "," << ops << "\n";
                    }
                    // The unit answered this request, even with a value the scene cannot take.
                    answered = true;
                }
            }
        }
    }
    // Only the names decide success: a scene request that went unanswered still leaves code 0, and
    // its fields keep what the new scene started with.
    if (!namesReceived) {
        out.code = 2;
        out.text = plan.timeoutText;
    }
    return out;
}

} // namespace sevra
