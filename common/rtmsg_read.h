// One reader per local-link payload. The header is read separately (parseHeader).
// A reader rejects what its command does not carry (missing member, wrong JSON type, fewer
// "+" parts than its format, a part that is not a number, a value out of range) by throwing
// PayloadError or the JSON library's exception; the receiving handler catches std::exception
// per message, logs one line and drops the message. Numbers are read in the C locale.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/kyv/aes67_ds.h"
#include "common/kyv/aes67_route_info.h"
#include "common/kyv/dev_headers.h"
#include "common/rtmsg_json.h"
#include "common/rtmsg_params.h"

namespace rtmsg {

struct OnlineState {
    uint8_t st = 0;
    uint8_t reas = 0;
};

struct BypassState {
    bool on = false;
    uint8_t block = 0; // command code of the bypassed block
};

struct PresetName {
    int id = 0;
    std::string name; // bytes
};

struct PresetChange {
    int oldPreset = 0;
    int newPreset = 0;
};

struct PresetInvokeError {
    std::string msg;
    int oldPreset = 0;
    int newPreset = 0;
};

struct DeviceSyncRequest {
    std::string base;          // device whose settings are copied
    std::set<std::string> src; // devices that receive them
};

std::string parseText(const json& msg);                    // 1: "dt"
OnlineState parseOnline(const json& msg);                  // 3
std::vector<MeterEntry> parseVoltage(const json& msg);     // 7
MeterEntry parseMeterEntry(const std::string& text);       // one "dir/chaidx/voltage/drcFlag" of code 7
bool parseSwitch(const json& msg);                         // 8, 9, 10, 44
float parseGain(const json& msg);                          // 11
int parseGroupLink(const json& msg);                       // 12 and the preset numbers
unsigned parseDelay(const json& msg);                      // 14
PeqParam parsePeq(const json& msg);                        // 15
HlpfParam parseHlpf(const json& msg);                      // 16, 17
FirParam parseFir(const json& msg);                        // 18
std::vector<float> parseRoute(const json& msg);            // 19
DrcParam parseDrc(const json& msg);                        // 20, 21, 22
FeedbackParam parseFeedback(const json& msg);              // 23
NoiseGateParam parseNoiseGate(const json& msg);            // 24
SigGenParam parseSigGen(const json& msg);                  // 25
BypassState parseBypass(const json& msg);                  // 26
std::string parseFilePath(const json& msg);                // 27, 29, 30: "dt" byte array
std::vector<std::string> parsePresetList(const json& msg); // 31; "NULL" marks an empty slot
PresetName parsePresetName(const json& msg);               // 34
std::pair<int, int> parseIntPair(const json& msg);         // 36
kyv::devheader_ptr parseVirHeader(const json& msg);        // 38
kyv::devheader_ptr parsePhyHeader(const json& msg);        // 39
kyv::aes67ptr parseAES67Dev(const json& msg);              // 41
kyv::aes67_route_info parseAES67Route(const json& msg);    // 42
std::vector<std::string> parseKeys(const json& msg);       // 50, 51
std::vector<std::string> parseBindCfgs(const json& msg);   // 55: {ty1, ty2}
PresetChange parseInvokeTimeout(const json& msg);          // 56
PresetInvokeError parseInvokeErr(const json& msg);         // 58
std::string parseName(const json& msg);                    // 60: "name" byte array
DeviceSyncRequest parseBase(const json& msg);              // 61

// The LN backend's name for the PEQ reader: the same payload.
inline PeqParam parsePeqCommand(const json& msg)
{
    return parsePeq(msg);
}

} // namespace rtmsg
