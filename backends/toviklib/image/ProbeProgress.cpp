// What a data probe has read of one device so far: the frames fill the preset's image, the preset
// entries collect into the name list, and entry 50 ends the probe.
#include "backends/toviklib/image/ProbeProgress.h"

#include "backends/toviklib/ln/LnFrame.h"
#include "backends/toviklib/ln/LnReplies.h"

#include <fmt/format.h>

namespace tovik::ln {

ProbeProgress::ProbeProgress(std::string deviceId) : m_id(std::move(deviceId)) {}

ProbeProgress::Taken ProbeProgress::take(const std::string& frame, PresetParas& image, std::string& log)
{
    log.clear();
    if (deviceId(frame) != m_id)
        return Taken::OtherDevice;
    if (frame.size() > 6 && static_cast<uint8_t>(frame[6]) == kSceneCommand) {
        const auto scene = parseScene(frame);
        if (!scene)
            return Taken::ShortEntry;
        m_names.push_back(scene->name);
        m_lastIndex = scene->preset;
        log = fmt::format("SceneIdList[{}]. St={}. Name={}", scene->preset, scene->state != 0 ? 1 : 0, scene->name);
        return Taken::Name;
    }
    return storeReply(image, frame, log) ? Taken::Stored : Taken::NotStored;
}

} // namespace tovik::ln
