// The parameter image of a device as the GUI's parameter messages, in the order of the upload.
#pragma once

#include "backends/toviklib/image/PresetParas.h"

#include <string>
#include <vector>

namespace tovik::ln {

// Per input k (direction 0, index k): GroupLink, Mute, Inv, Gain, Delay, Comp, Peq bands 0-6; per
// output k (direction 1): GroupLink, Mute, Inv, Solo, Gain, Delay, Limit, Route, Hpf, Lpf, Peq
// bands 0-8; then PresetList with the names. Filter types go out as the GUI's codes. One text,
// for one write to the GUI.
std::string uploadText(const std::string& address, const PresetParas& image, int inputs, int outputs,
                       const std::vector<std::string>& presetNames);

} // namespace tovik::ln
