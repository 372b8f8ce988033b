// What a data probe has read of one device so far: the frames fill the preset's image, the preset
// entries collect into the name list, and entry 50 ends the probe.
#pragma once

#include "backends/toviklib/image/PresetParas.h"

#include <string>
#include <vector>

namespace tovik::ln {

class ProbeProgress
{
public:
    // What became of one frame.
    enum class Taken {
        Stored,      // a setting, now in the image
        Name,        // a preset entry, appended to the names
        OtherDevice, // a frame of another id: not this device's answer
        ShortEntry,  // a preset entry too short to read
        NotStored,   // a command or channel the image has no field for
    };

    explicit ProbeProgress(std::string deviceId);

    // One whole frame as the splitter cut it. `log` gets the text the probe logs for it: the stored
    // value, or "SceneIdList[...]. St=... Name=..." for a preset entry.
    Taken take(const std::string& frame, PresetParas& image, std::string& log);

    // The device has sent its whole state: the last preset entry had index 50.
    bool complete() const { return m_lastIndex == kLastPreset; }
    const std::vector<std::string>& names() const { return m_names; }

    static constexpr int kLastPreset = 50;

private:
    std::string m_id;
    std::vector<std::string> m_names;
    int m_lastIndex = -1;
};

} // namespace tovik::ln
