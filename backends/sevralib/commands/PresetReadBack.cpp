// Asks a unit which preset it has active, without changing anything on it.
#include "backends/sevralib/commands/PresetReadBack.h"

#include "backends/sevralib/device/DeviceKeys.h"
#include "backends/sevralib/exchange/UnitReplyReader.h"
#include "backends/sevralib/tq/TqProtocol.h"
#include "backends/sevralib/tq/TqReplies.h"
#include "backends/sevralib/tq/TqRequests.h"

namespace sevra {

std::optional<int> readCurrentPreset(const qimo::PortPtr& ctx, const std::string& unitIp, int port, FileLogger* log,
                                     double waitSeconds)
{
    if (qimo::sendToDevice(ctx, encodeGetDefaultFile(), unitIp, port).code < 0)
        return std::nullopt;
    UnitReplyReader reader(ctx, unitIp, port, log);
    const qimo::Stopwatch window = qimo::Stopwatch::start(waitSeconds);
    while (!window.expired()) {
        if (!reader.drainUntil(window))
            continue;
        nlohmann::json reply;
        while (reader.next(reply)) {
            // Other replies (a late level reply) are not the answer; the wait goes on.
            if (opsOf(reply) != "getDefaultFile")
                continue;
            const auto name = decodeName(reply);
            if (!name.ok || name.value.id < 0 || name.value.id > keys::kLastPreset)
                return std::nullopt;
            return name.value.id;
        }
    }
    return std::nullopt;
}

} // namespace sevra
