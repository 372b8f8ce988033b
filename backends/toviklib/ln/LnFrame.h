// LN frame protocol: the frame writer, the stream splitter and the byte readers every LN codec uses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tovik::ln {

// Frame: F5, byte1, byte2, 24-bit id (big-endian), command, 's'/'r', 16-bit length N
// (big-endian), N payload bytes, sum of everything before it (low 8 bits), FA.
constexpr std::size_t kFrameOverhead = 12;
constexpr uint8_t kStartByte = 0xF5;
constexpr uint8_t kEndByte = 0xFA;
constexpr uint8_t kSet = 's';
constexpr uint8_t kRead = 'r';
constexpr uint8_t kSceneCommand = 0xFE;
// The devices' UDP port, requests and replies alike.
constexpr uint16_t kDevicePort = 10086;

// Codes of a splitter entry that is not a frame (a frame's code is its command, 0..255).
constexpr int kNoEnough = 0;
constexpr int kErrorHeader = -1;
constexpr int kErrorTail = -2;
constexpr int kErrorCommand = -3;
constexpr int kErrorReadSet = -4;

// One entry of the splitter's list: a frame (code = command, bytes = the whole frame) or a
// problem (code above, bytes = its text).
struct FrameItem {
    int code = 0;
    std::string bytes;
};

// Which channel of which device a request is for or a reply speaks of.
struct ChannelRef {
    int channel = 0;
    bool output = false;
    std::string deviceId; // decimal text of the 24-bit id
};

// payload = command, 's'/'r', two length bytes and the data; byte1/byte2 are 0 and 2 in every
// frame this system sends. Only the low 24 bits of deviceId are written.
std::string buildFrame(const std::string& payload, uint8_t byte1, uint8_t byte2, uint32_t deviceId);

void pushResult(std::vector<FrameItem>& list, int code, std::string bytes);

// Cuts every complete frame off the front of buffer into list. An incomplete tail stays for the
// next call (entry {0, "no enough"}, or {0, ""} when fewer than 12 bytes came at all). On a framing
// error the failing frame and everything after it stay, and the text names the fault. Linear in
// the buffer's length; the sum byte is not checked (devices may rely on that).
std::string splitFrames(std::string& buffer, std::vector<FrameItem>& list);

// The complete frames of one datagram, as a device sends them over UDP. False (frames left empty)
// when the datagram holds a framing error; a frame cut off at its end is dropped with it, as are
// stray bytes shorter than a frame. Each datagram stands alone: bytes never carry over to the next.
bool splitDatagram(const std::string& datagram, std::vector<FrameItem>& frames);

// Two or four bytes as an integer or float; reverse = the bytes are big-endian.
uint16_t toUint16(const char* bytes, bool reverse);
float toFloat(const char* bytes, bool reverse);
// Decimal text of frame bytes 3-5 (big-endian); empty when the frame is shorter than 6 bytes.
std::string deviceId(const std::string& frame);
// The id as a number for buildFrame; 0 when the text is no decimal number below 2^24.
uint32_t deviceIdNumber(const std::string& text);

} // namespace tovik::ln
