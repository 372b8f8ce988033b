// What the GUI commands need of a device session: its log, the link, the devices' ports, files.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

class FileLogger;

namespace sevra::commands {

class CommandSession
{
public:
    virtual ~CommandSession() = default;

    virtual FileLogger& logger() = 0;
    // One text to the GUI, then a pause of gapMs.
    virtual void send(const std::string& text, int gapMs) = 0;
    // One datagram to the device's port, then a pause; nothing for a device without scene or port.
    virtual void sendCommand(const std::string& path, const std::string& text, int port, int pauseMs) = 0;
    // One write on the device's TCP connection (only models with one use it).
    virtual void sendTcpCommand(const std::string& path, const std::string& text, int pauseMs) = 0;
    // Holds level polling off for that many milliseconds from now.
    virtual void deferPoll(double milliseconds) = 0;
    // The pause a unit needs after a request (`after`, the text just sent) before the next step.
    virtual void pause(int ms, std::string_view after) = 0;
    // Every parameter message of the device, its preset list and Online 2.
    virtual void reportDevice(const std::string& path) = 0;
    // The GUI now shows the device as offline: the next search reports it again.
    virtual void markLostInGui(const std::string& path) = 0;
    // The local address the GUI chose for the devices.
    virtual std::string useIp() const = 0;
    // count bytes from the file's start, zero-filled; the bytes really read or -1.
    virtual long long readBinaryFile(const std::string& path, std::string& out, std::size_t count) = 0;
    // Replaces the file; false (old file kept) on failure.
    virtual bool writeBinaryFile(const std::string& path, const std::string& bytes) = 0;
};

} // namespace sevra::commands
