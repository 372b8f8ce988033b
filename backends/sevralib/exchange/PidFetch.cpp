// Current-preset fetch: which preset a unit has active, and a preset 1 for a unit that has none.
#include "backends/sevralib/exchange/PidFetch.h"

#include "backends/sevralib/exchange/UnitReplyReader.h"
#include "backends/sevralib/tq/TqProtocol.h"
#include "backends/sevralib/tq/TqReplies.h"
#include "backends/sevralib/tq/TqRequests.h"

#include <vector>

namespace sevra {

PidReply fetchPidFrom(const qimo::PortPtr& ctx, const std::string& unitIp, int port, FileLogger* log)
{
    PidReply r;
    qimo::sendToDevice(ctx, encodeGetDefaultFile(), unitIp, port);

    // Collect everything the unit sends in the window: two replies in it are as wrong as none.
    // Only what comes from the unit's address and the port asked counts; bytes that are no reply
    // are dropped.
    UnitReplyReader reader(ctx, unitIp, port, log);
    const qimo::Stopwatch window = qimo::Stopwatch::start(kPidWindowSeconds);
    while (!window.expired())
        reader.drainUntil(window);
    std::vector<nlohmann::json> replies;
    for (nlohmann::json j; reader.next(j);)
        replies.push_back(std::move(j));
    if (replies.empty()) {
        r.code = 2;
        r.text = "pack size == 0";
        return r;
    }
    if (replies.size() != 1) {
        r.code = 3;
        r.text = "resList > 1";
        return r;
    }
    if (opsOf(replies.front()) != "getDefaultFile") {
        r.code = 4;
        r.text = "invaild key";
        return r;
    }
    auto name = decodeName(replies.front());
    if (!name.ok || name.value.id < 0 || name.value.id > static_cast<int32_t>(kPresetSlots)) {
        r.code = 7;
        r.text = "bad preset name. " + (name.ok ? "id " + std::to_string(name.value.id) : name.error);
        return r;
    }
    r.pid = static_cast<uint8_t>(name.value.id);

    if (r.pid == 0) {
        // No active preset: store the unit's settings as preset 1 and make it the active one.
        r.pid = 1;
        if (qimo::sendToDevice(ctx, encodeSaveToFile(1, "preset_1"), unitIp, port).code < 0) {
            r.code = 5;
            r.text = "save as pid-1 error";
            return r;
        }
        if (qimo::sendToDevice(ctx, encodeLoadFromFile(1, "preset_1"), unitIp, port).code < 0) {
            r.code = 6;
            r.text = "switch pid-1 error";
            return r;
        }
    }
    return r;
}

} // namespace sevra
