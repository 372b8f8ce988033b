// Parsers of the LN replies: one whole frame in, a record starting with its ChannelRef out.
#pragma once

#include "backends/toviklib/ln/DeviceInfo.h"
#include "backends/toviklib/ln/LnFrame.h"
#include "backends/toviklib/ln/LnRecords.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tovik::ln {

// Every parser takes a frame as the splitter cut it. A frame too short for its command's layout,
// or one carrying a non-finite float, gives nothing: the caller logs and drops it.

struct GainReply {
    ChannelRef ref;
    float gain = 0.0f;
};
struct PeqReply {
    ChannelRef ref;
    uint8_t band = 0;
    PeqBand value;
};
struct DelayReply {
    ChannelRef ref;
    int32_t delay = 0;
};
struct SwitchReply {
    ChannelRef ref;
    bool on = false;
};
struct RouteReply {
    ChannelRef ref;
    std::array<float, 8> values{};
};
struct HLpfReply {
    ChannelRef ref;
    HLpfPair value;
};
struct DynamicsReply {
    ChannelRef ref;
    Dynamics value;
};
struct LinkReply {
    ChannelRef ref;
    uint8_t link = 0;
};
struct SceneReply {
    ChannelRef ref;
    uint8_t preset = 0;
    uint8_t state = 0;
    std::string name;
};
struct HeadReply {
    ChannelRef ref;
    std::shared_ptr<DeviceInfo> head;
};

// One channel's meter: level byte and dynamics flag, inputs first.
struct LevelEntry {
    uint8_t dynamics = 0;
    uint8_t level = 0;
    int channel = 0;
    bool output = false;
};
struct LevelsReply {
    ChannelRef ref;
    std::vector<LevelEntry> entries;
};

std::optional<GainReply> parseGain(const std::string& frame);   // 1, 2
std::optional<PeqReply> parsePeq(const std::string& frame);     // 3, 4
std::optional<DelayReply> parseDelay(const std::string& frame); // 5, 6
std::optional<SwitchReply> parseMute(const std::string& frame); // 7, 8
std::optional<RouteReply> parseRoute(const std::string& frame); // 9: values become 0.0 or 1.0
std::optional<HLpfReply> parseHLpf(const std::string& frame);   // 10
// 16: at most 171 payload bytes, whatever the length claims; the name becomes
// "<name>-<number>" cut to 64 bytes.
std::optional<HeadReply> parseHead(const std::string& frame);
// 17: a frame of exactly 34 bytes, else an empty list; at most 8 inputs and 12 outputs.
LevelsReply parseLevels(const std::string& frame, int inputs, int outputs);
std::optional<DynamicsReply> parseComp(const std::string& frame);  // 18 (inputs)
std::optional<DynamicsReply> parseLimit(const std::string& frame); // 19 (outputs)
std::optional<LinkReply> parseLink(const std::string& frame);      // 20, 21
std::optional<SwitchReply> parseInv(const std::string& frame);     // 22, 23
std::optional<SceneReply> parseScene(const std::string& frame);    // 0xFE

constexpr std::size_t kLevelsFrameSize = 34;

} // namespace tovik::ln
