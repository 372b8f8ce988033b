// Reply decoders of the TQ device protocol: device texts in, value records out, failures as results.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "backends/sevralib/tq/TqDevHead.h"
#include "backends/sevralib/tq/TqProtocol.h"
#include "backends/sevralib/tq/TqValues.h"

namespace sevra {

// Result of a decoder: `value` is meaningful only when `ok`; otherwise `error` says which member failed
// and why ("obj.ratio: type must be string, but is number"). Decoders never throw.
template <class T>
struct Decoded {
    bool ok = false;
    T value{};
    std::string error;

    explicit operator bool() const { return ok; }
};

// A decoded block value: the head's `portIndex` comes from the reply's "portIndex", the rest of the head
// stays empty; array decoders give one record per entry with `portIndex` = position and `isOutput` set
// for "outArr" entries.
template <class V>
struct ProcValue {
    ProcAddr head;
    V value{};
};

// One network-audio receive entry of a "getAllMcastRx" reply.
struct McastRxInfo {
    int32_t id = 0;
    int32_t rxSlot = 0; // position of the first "rtpChIdArr" entry that is not "-1"; -1 when none
    int32_t chNum = 0;
    uint32_t dstPort = 0;
    uint32_t sampleByteNum = 0;
    uint64_t rtpTsOffset = 0; // read in the 32-bit unsigned range
    std::string srcIp;
    std::string dstIp;
};

struct PresetName {
    int32_t id = 0;
    std::string name;
};

// The TQ61W's input FIR block from a "getConfig" reply; the head stays empty.
struct FirConfig {
    ProcAddr head;
    FirBlock fir;
};

// FIR type that decodeConfig reports for a reply without "config".
constexpr uint8_t kNoConfigFirType = 4;
// Lowest level the level decoder gives, dB.
constexpr int32_t kLevelFloorDb = -60;
// Number of preset slots of a unit.
constexpr size_t kPresetSlots = 20;

// Block replies ("obj" members and the top-level "portIndex").
Decoded<ProcValue<bool>> decodeVal(const nlohmann::json& reply);         // bypass: "val" != 0
Decoded<ProcValue<DrcValues>> decodeComp(const nlohmann::json& reply);   // compressor, expander
Decoded<ProcValue<DrcValues>> decodeLimit(const nlohmann::json& reply);  // "limitDb" into trigDb
Decoded<ProcValue<uint32_t>> decodeObjInt(const nlohmann::json& reply);  // delay "delayNum"
Decoded<ProcValue<int32_t>> decodeFeedback(const nlohmann::json& reply); // "freqShift" 3/5/7 -> 1/2/3
Decoded<ProcValue<HlpfPair>> decodeHpf(const nlohmann::json& reply);     // fills the high-pass half
Decoded<ProcValue<HlpfPair>> decodeLpf(const nlohmann::json& reply);     // fills the low-pass half
Decoded<ProcValue<GateValues>> decodeNoiseGate(const nlohmann::json& reply);
Decoded<ProcValue<SigGenValues>> decodeGainDb(const nlohmann::json& reply); // signal generator
Decoded<ProcValue<PeqBand>> decodeBorderEq(const nlohmann::json& reply);    // Q from "qBwS"

// Port arrays: all "inArr" entries, then all "outArr" entries; an absent or null array counts as empty.
// The decode fails when "inArr" has fewer than `needIn` or "outArr" fewer than `needOut` entries, so a
// caller that reads fixed positions never gets a short list.
Decoded<std::vector<ProcValue<int32_t>>> decodeBoolArrays(const nlohmann::json& reply, size_t needIn = 0,
                                                          size_t needOut = 0); // 1 for any non-zero entry
Decoded<std::vector<ProcValue<float>>> decodeGains(const nlohmann::json& reply, size_t needIn = 0, size_t needOut = 0);
// Levels in whole dB, never below -60 ("-inf" reads as -60).
Decoded<std::vector<ProcValue<int32_t>>> decodeLevels(const nlohmann::json& reply, size_t needIn = 0,
                                                      size_t needOut = 0);

// The first entry of "arr" (all zero when "arr" is empty).
Decoded<McastRxInfo> decodeMcastRx(const nlohmann::json& reply);
// 20 names, index = preset number - 1; unused slots hold "NULL".
Decoded<std::vector<std::string>> decodeNameArr(const nlohmann::json& reply);
// "getDefaultFile": "03_Live" gives id 3, name "Live"; an empty name gives id 0.
Decoded<PresetName> decodeName(const nlohmann::json& reply);
// "getConfig": a reply without "config" prints "No config" and gives the default block with FIR type
// kNoConfigFirType; `taps` is clamped to 512.
Decoded<FirConfig> decodeConfig(const nlohmann::json& reply);

namespace tq508rw {
// "iAmVantris": texts longer than their field are cut to the field less one byte.
Decoded<std::shared_ptr<TQ508DevHead>> decodeDevHead(const nlohmann::json& reply);
} // namespace tq508rw

namespace tq61w {
Decoded<std::shared_ptr<TQ61WDevHead>> decodeDevHead(const nlohmann::json& reply);
} // namespace tq61w

} // namespace sevra
