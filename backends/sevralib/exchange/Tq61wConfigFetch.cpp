// TQ61W configuration fetch over TCP: the unit's FIR block, repaired to the form this program uses.
#include "backends/sevralib/exchange/Tq61wConfigFetch.h"

#include "backends/qimo/PortManager.h"
#include "backends/sevralib/tq/TqProtocol.h"
#include "backends/sevralib/tq/TqReplies.h"
#include "backends/sevralib/tq/TqRequests.h"
#include "common/FileLogger.h"

#include <fmt/format.h>

#include <chrono>
#include <future>
#include <iostream>

namespace sevra::tq61w {

namespace {

// Longest the caller waits for the exchange task: connect, read, the FIR write and queued sends.
constexpr auto kTaskWait = std::chrono::seconds(10);

ConfigResult fail(int32_t code, std::string text)
{
    ConfigResult r;
    r.code = code;
    r.text = std::move(text);
    return r;
}

bool write(qimo::_Icom_helper& helper, const std::string& text, std::string& error)
{
    qimo::IoResult w;
    helper.write(tcpLengthPrefix(text) + text, w);
    if (w.code < 0) {
        error = w.text.empty() ? "code " + std::to_string(w.code) : w.text;
        return false;
    }
    return true;
}

ConfigResult exchange(const qimo::PortPtr& ctx, const std::string& devId, FileLogger* log)
{
    const auto helper = ctx->helper();
    if (!helper)
        return fail(5, "create ctx failed. no socket");

    const qimo::Stopwatch connecting = qimo::Stopwatch::start(kConfigConnectSeconds);
    for (;;) {
        qimo::IoResult c;
        helper->connect(c);
        if (helper->isConnected())
            break;
        if (connecting.expired())
            return fail(6, "ctx connect timeout");
        qimo::sleepMs(10);
    }

    std::string error;
    if (!write(*helper, encodeGetConfig(devId), error))
        return fail(4, "ctx write failed. " + error);

    // Every reply is a 4-byte length and a JSON text; the length is skipped, not trusted, and the
    // text is complete when the bytes end with "}". A reply is consumed once it was read.
    ConfigResult outcome = fail(3, "check 61w FirData timeout!!!");
    std::string rx;
    bool needLength = true;
    const qimo::Stopwatch reading = qimo::Stopwatch::start(kConfigReadSeconds);
    while (!reading.expired()) {
        qimo::sleepMs(1);
        std::string chunk;
        qimo::IoResult rr;
        helper->read(chunk, rr);
        if (rr.code < 0)
            return fail(1, "check 61w FirData Error. " +
                               (rr.code == qimo::IoResult::kEndOfStream ? std::string("connection closed") : rr.text));
        if (rr.code > 0)
            rx += chunk;
        for (;;) {
            if (needLength) {
                if (rx.size() < 4)
                    break;
                rx.erase(0, 4);
                needLength = false;
            }
            if (rx.empty() || rx.back() != '}')
                break;
            nlohmann::json reply;
            const qimo::IoResult cut = takeDeviceReply(rx, reply);
            if (cut.code < 0 || reply.is_discarded())
                return fail(1, "check 61w FirData Error. " + cut.text);
            if (cut.code == 0)
                break;
            needLength = true;

            if (!reply.contains("config")) {
                // A reply, but not the configuration: note it and wait for another.
                std::cout << std::string(29, '>') << "\n";
                outcome = fail(
                    2, fmt::format("check 61w FirData failed. has a Short Stream..., type={}, tick={:.3f}, data:{}",
                                   kNoConfigFirType, reading.elapsedSeconds(), reply.dump()));
                if (log)
                    log->log(FileLogger::Warn, "{}", __LINE__, outcome.text);
                qimo::sleepMs(100);
                continue;
            }
            auto decoded = decodeConfig(reply);
            if (!decoded.ok)
                return fail(1, "check 61w FirData Error. " + decoded.error);

            auto fir = std::make_shared<FirBlock>(decoded.value.fir);
            if (fir->firType != 3) {
                // Only type 3 is edited here: give the unit a unit impulse of that type.
                FirBlock impulse;
                impulse.winType = fir->winType;
                impulse.maxTaps = fir->maxTaps;
                impulse.freq0 = fir->freq0;
                impulse.freq1 = fir->freq1;
                impulse.attDb = fir->attDb;
                *fir = impulse;
                if (!write(*helper, encodeFir("5", inputAddr(), *fir, true), error))
                    return fail(4, "ctx write failed. " + error);
                qimo::sleepMs(100);
            }
            ConfigResult ok;
            ok.fir = std::move(fir);
            return ok;
        }
    }
    return outcome;
}

// Runs the exchange on the port's worker (inline when already there) and waits for it.
ConfigResult runOnWorker(const qimo::PortPtr& ctx, const std::string& devId, FileLogger* log)
{
    auto task = [ctx, devId, log]() {
        const uint8_t was = ctx->inUse().exchange(1);
        ConfigResult r = exchange(ctx, devId, log);
        ctx->inUse().store(was);
        return r;
    };
    if (ctx->onWorker())
        return task();
    auto promise = std::make_shared<std::promise<ConfigResult>>();
    auto future = promise->get_future();
    ctx->post([promise, task]() { promise->set_value(task()); });
    if (future.wait_for(kTaskWait) != std::future_status::ready)
        return fail(3, "check 61w FirData timeout!!!");
    try {
        return future.get();
    } catch (const std::future_error&) {
        // The port stopped before the task ran.
        return fail(1, "check 61w FirData Error. port stopped");
    }
}

} // namespace

ConfigResult fetchConfig(const std::string& devId, const std::string& localIp, const std::string& unitIp, int port,
                         qimo::PortPtr existing, FileLogger* log)
{
    qimo::PortPtr ctx = std::move(existing);
    const bool created = !ctx;
    if (created) {
        qimo::IoResult err;
        ctx = PortManager::instance().createTcp(port, unitIp, localIp, err);
        if (!ctx)
            return fail(5, "create ctx failed. " + err.text);
    }
    ConfigResult r = runOnWorker(ctx, devId, log);
    if (r.code != 0) {
        // A connection this call opened is not left behind in the port manager.
        if (created)
            PortManager::instance().removePort(ctx);
        r.fir.reset();
        r.tcpCtx.reset();
        return r;
    }
    if (created)
        r.tcpCtx = ctx;
    return r;
}

} // namespace sevra::tq61w
