// Parameter files, the replay of an image to a device and the images of a new virtual device,
// as pure steps.
#pragma once

#include "backends/toviklib/image/PresetParas.h"
#include "backends/toviklib/ln/DeviceInfo.h"
#include "backends/toviklib/ln/LnModels.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tovik::cmd {

// A parameter file: the device's type byte, then the image.
constexpr std::size_t kParamFileSize = 1 + sizeof(ln::PresetParas);
// Pause after each replayed frame.
constexpr int kReplayPauseMs = 15;
// Presets of a virtual device, numbered 1 to this.
constexpr int kVirtualPresets = 50;

std::string paramFile(uint8_t type, const ln::PresetParas& image);

struct ImportCheck {
    bool ok = false;
    std::string reason; // refused: why
    uint8_t type = 0;
    ln::PresetParas image;
};
// bytesRead: what a read of one byte more than a file gave (-1: it did not open); bytes: its
// content. A file must hold exactly one file's bytes, a known type byte and finite numbers in
// the channels the device has (`counts`), so that nothing undefined is replayed to hardware.
ImportCheck checkImport(long long bytesRead, const std::string& bytes, ChannelCounts counts);

// One request payload per setting of the device's channels, in replay order: per input mute,
// polarity, gain, delay, compressor, group link, PEQ 0-6; per output mute, polarity, gain, solo,
// delay, limiter, group link, route, high/low-pass, PEQ 0-8.
std::vector<std::string> replayPayloads(const ln::PresetParas& image, ChannelCounts counts);

// The image every preset of a new virtual device starts with.
ln::PresetParas virtualImage(ChannelCounts counts);
// The head of a new virtual device: its name, type byte and preset 1.
ln::DeviceInfo virtualHead(uint8_t type, const std::string& name);
std::vector<std::string> virtualPresetNames();

} // namespace tovik::cmd
