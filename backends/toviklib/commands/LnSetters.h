// The single-setting commands of an LN device as pure steps: the message and the image in, the
// changed image, the log line and the LN request out.
#pragma once

#include "backends/qimo/CommandPlan.h"
#include "backends/toviklib/image/PresetParas.h"
#include "common/RtFid.h"
#include "common/RtHeader.h"

#include <nlohmann/json.hpp>

#include <string>

namespace tovik::cmd {

// Pauses after a request to a port, so that consecutive frames to a device are spaced.
constexpr int kGainPauseMs = 1;
constexpr int kSettingPauseMs = 15;
constexpr int kPresetStorePauseMs = 1000;

// A setting's plan: the shared record with the one LN request payload in requests (its frame is
// built by the session) and the pause after it.
using SetterPlan = qimo::CommandPlan;

// The commands planSetter takes: Gain, Peq, Delay, Mute, Route, Hpf, Lpf, Comp, Limit, GroupLink,
// Inv, Solo.
bool isSetter(RtFid code);

// Reads the payload of the command and writes it into the image on the side the header names
// (the compressor always on the input, limiter, filters, route and solo on the output). A payload
// that does not read, a channel outside the device's own count (type byte `type`), a band outside
// the side's, or a filter type without a device code is refused and leaves the image untouched.
// `name` is the device's name for the log lines.
SetterPlan planSetter(RtFid code, const RtHeader& header, const nlohmann::json& msg, uint8_t type,
                      const std::string& name, ln::PresetParas& image);

// The device rename: bytes 0-63 of the head become the name, and the request carries the head.
std::string renamePayload(const std::string& name);

} // namespace tovik::cmd
