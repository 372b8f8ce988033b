// The byte steps of an LN exchange on a port: one frame out, one serial read, the port's buffer
// under a cap and the frames cut off its front, and what a level wait makes of a frame.
#pragma once

#include "backends/qimo/IoResult.h"
#include "backends/qimo/PortContext.h"
#include "backends/toviklib/ln/LnFrame.h"
#include "backends/toviklib/ln/LnReplies.h"

#include <cstddef>
#include <string>
#include <vector>

namespace tovik {

// A network device (netIp set) gets the frame as one datagram to its port 10086; a serial one
// down the line. False (result filled) when it did not go out.
bool sendDevice(const qimo::PortPtr& port, const std::string& netIp, const std::string& frame, qimo::IoResult& result);
// One read on a serial port; false on a failure (result filled), `bytes` empty when nothing came.
bool readSerial(const qimo::PortPtr& port, std::string& bytes, qimo::IoResult& result);
// Appends to the port's buffer unless it would grow past `cap` (false: nothing appended).
bool appendCapped(qimo::PortContext& port, const std::string& bytes, std::size_t cap);
// Splits a copy of the port's buffer and takes from the buffer what the splitter cut; returns the
// splitter's text (empty, or the framing error, whose frame stays in the buffer).
std::string takeFrames(qimo::PortContext& port, std::vector<ln::FrameItem>& list);

// What a wait for the levels of device `id` makes of a whole frame that came.
enum class LevelFrame {
    OtherDevice, // another id: not this device's answer
    NotLevels,   // this device's, but no level frame: it answered, with nothing to show
    Levels,      // command 17, exactly the level frame's size
};
LevelFrame classifyLevelFrame(const ln::FrameItem& frame, const std::string& id);

} // namespace tovik
