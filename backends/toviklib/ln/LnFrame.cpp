// LN frame protocol: the frame writer, the stream splitter and the byte readers every LN codec uses.
#include "backends/toviklib/ln/LnFrame.h"

#include <charconv>
#include <cstring>

namespace tovik::ln {

// The sum is taken over what has been written so far, so it covers the start byte and header as
// well as the payload. For reqHead's payload 10 72 00 01 00 with byte1 0, byte2 2 and id 0, F5 +
// 02 + 10 + 72 + 01 is 0x17A; the low byte is kept and the 13-byte frame ends 7A FA. The payload's
// own length field goes out as it stands, so it must already match the data.
std::string buildFrame(const std::string& payload, uint8_t byte1, uint8_t byte2, uint32_t deviceId)
{
    std::string frame;
    // The 8 are six header bytes, the sum and the end byte; kFrameOverhead also counts the four
    // command and length bytes, which are part of payload here.
    frame.reserve(payload.size() + 8);
    frame.push_back(static_cast<char>(kStartByte));
    frame.push_back(static_cast<char>(byte1));
    frame.push_back(static_cast<char>(byte2));
    frame.push_back(static_cast<char>((deviceId >> 16) & 0xFF));
    frame.push_back(static_cast<char>((deviceId >> 8) & 0xFF));
    frame.push_back(static_cast<char>(deviceId & 0xFF));
    frame += payload;
    uint8_t sum = 0;
    for (char c : frame)
        sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(c));
    frame.push_back(static_cast<char>(sum));
    frame.push_back(static_cast<char>(kEndByte));
    return frame;
}

void pushResult(std::vector<FrameItem>& list, int code, std::string bytes)
{
    list.push_back(FrameItem{code, std::move(bytes)});
}

namespace {

uint8_t byteAt(const std::string& s, std::size_t i)
{
    return static_cast<uint8_t>(s[i]);
}

bool knownCommand(uint8_t cmd)
{
    return cmd <= 28 || cmd == kSceneCommand;
}

} // namespace

std::string splitFrames(std::string& buffer, std::vector<FrameItem>& list)
{
    if (buffer.size() < kFrameOverhead) {
        pushResult(list, kNoEnough, "");
        return {};
    }
    // Frames are taken by moving an offset; the buffer is shortened once, so a long run of
    // small frames costs one pass.
    std::size_t pos = 0;
    std::string error;
    while (buffer.size() - pos >= kFrameOverhead) {
        // Stays valid for the whole round, since buffer is not changed until the erase after the
        // loop.
        const char* f = buffer.data() + pos;
        if (static_cast<uint8_t>(f[0]) != kStartByte) {
            pushResult(list, kErrorHeader, "error header");
            error = "error header\n";
            break;
        }
        const uint8_t cmd = static_cast<uint8_t>(f[6]);
        if (!knownCommand(cmd)) {
            pushResult(list, kErrorCommand, "error cmd");
            error = "error cmd\n";
            break;
        }
        const uint8_t rs = static_cast<uint8_t>(f[7]);
        if (rs != kSet && rs != kRead) {
            pushResult(list, kErrorReadSet, "error r/s");
            error = "error r/s\n";
            break;
        }
        // N counts the data alone: a gain frame has N = 5 (channel and float), so 17 bytes in all.
        // Its end byte lies at pos + 16 and may not have arrived, which is why the size is checked
        // before the end byte is read.
        const std::size_t n = toUint16(f + 8, true);
        const std::size_t length = n + kFrameOverhead;
        if (buffer.size() - pos < length) {
            pushResult(list, kNoEnough, "no enough");
            break;
        }
        if (byteAt(buffer, pos + length - 1) != kEndByte) {
            pushResult(list, kErrorTail, "error tail");
            error = "error tail\n";
            break;
        }
        pushResult(list, cmd, buffer.substr(pos, length));
        pos += length;
    }
    // Reached after an error too, so good frames ahead of a bad one are both listed and removed.
    // When 1 to 11 bytes are left over, the loop ends without adding an entry for them.
    buffer.erase(0, pos);
    return error.empty() ? std::string() : "contain error. " + error;
}

bool splitDatagram(const std::string& datagram, std::vector<FrameItem>& frames)
{
    frames.clear();
    // splitFrames shortens the buffer it is given, so it gets a copy.
    std::string buffer = datagram;
    std::vector<FrameItem> list;
    if (!splitFrames(buffer, list).empty())
        return false;
    // Frames are at least 12 bytes; the "no enough" notes are shorter.
    for (auto& item : list)
        if (item.bytes.size() >= kFrameOverhead)
            frames.push_back(std::move(item));
    return true;
}

uint16_t toUint16(const char* bytes, bool reverse)
{
    unsigned char b[2];
    std::memcpy(b, bytes, 2);
    // Built from the bytes, so the host's own order never matters.
    return reverse ? static_cast<uint16_t>(b[0] << 8 | b[1]) : static_cast<uint16_t>(b[1] << 8 | b[0]);
}

float toFloat(const char* bytes, bool reverse)
{
    unsigned char b[4];
    std::memcpy(b, bytes, 4);
    const uint32_t bits = reverse ? (uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3])
                                  : (uint32_t(b[3]) << 24 | uint32_t(b[2]) << 16 | uint32_t(b[1]) << 8 | b[0]);
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

std::string deviceId(const std::string& frame)
{
    if (frame.size() < 6)
        return {};
    const uint32_t id = uint32_t(byteAt(frame, 3)) << 16 | uint32_t(byteAt(frame, 4)) << 8 | byteAt(frame, 5);
    return std::to_string(id);
}

uint32_t deviceIdNumber(const std::string& text)
{
    uint32_t value = 0;
    // from_chars skips no blanks and accepts no sign here, and the end pointer check refuses
    // trailing text, so "12a" gives 0. The upper limit keeps the id within the three bytes
    // buildFrame writes. The text "0" gives 0 as well.
    const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size() || text.empty() || value >= (1u << 24))
        return 0;
    return value;
}

} // namespace tovik::ln
