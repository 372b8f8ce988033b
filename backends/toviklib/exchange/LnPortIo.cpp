// The byte steps of an LN exchange on a port.
#include "backends/toviklib/exchange/LnPortIo.h"

#include "backends/qimo/DeviceExchange.h"

namespace tovik {

// Moves bytes between a port and its device, and between the port's buffer and whole frames.
// appendCapped fills the buffer, takeFrames empties it from the front, and classifyLevelFrame
// sorts a single frame, checking the id before the command. Failures go back to the caller, with
// no retry here.
bool sendDevice(const qimo::PortPtr& port, const std::string& netIp, const std::string& frame, qimo::IoResult& result)
{
    if (netIp.empty())
        port->helper()->write(frame, result);
    else
        result = qimo::sendToDevice(port, frame, netIp, ln::kDevicePort);
    return !result.failed();
}

bool readSerial(const qimo::PortPtr& port, std::string& bytes, qimo::IoResult& result)
{
    bytes.clear();
    port->helper()->read(bytes, result);
    return !result.failed();
}

bool appendCapped(qimo::PortContext& port, const std::string& bytes, std::size_t cap)
{
    if (port.buffer().size() + bytes.size() > cap)
        return false;
    port.append(bytes);
    return true;
}

std::string takeFrames(qimo::PortContext& port, std::vector<ln::FrameItem>& list)
{
    std::string copy = port.buffer();
    const std::size_t before = copy.size();
    const std::string error = ln::splitFrames(copy, list);
    // The splitter shortens the copy, so the size difference is what it cut: 100 bytes with 30
    // left consumes 70. This also runs on a framing error, so frames already in the list are not
    // cut twice.
    port.consume(before - copy.size());
    return error;
}

LevelFrame classifyLevelFrame(const ln::FrameItem& frame, const std::string& id)
{
    if (ln::deviceId(frame.bytes) != id)
        return LevelFrame::OtherDevice;
    if (frame.code != 17 || frame.bytes.size() != ln::kLevelsFrameSize)
        return LevelFrame::NotLevels;
    return LevelFrame::Levels;
}

} // namespace tovik
