// Request encoders of the TQ device protocol: one compact JSON text per device command.
#pragma once

#include <cstdint>
#include <string>

#include "backends/sevralib/tq/TqProtocol.h"
#include "backends/sevralib/tq/TqValues.h"
#include "common/kyv/aes67_summary.h"

namespace sevra {

// Every encoder returns the finished request: a JSON object with string values ("%f" for reals, C locale),
// members in byte order of their names. `set` picks the set form with its values, else the get form
// (the value argument is then ignored). `procIndex` is the block's one-digit number on its side.

// Bypass of one block; the set form carries "val". encodeFilterBypass gives the identical text.
std::string encodeProcBypass(const std::string& procIndex, const ProcAddr& addr, int val, bool set);
std::string encodeFilterBypass(const std::string& procIndex, const ProcAddr& addr, int val, bool set);

// Compressor and expander.
std::string encodeComp(const std::string& procIndex, const ProcAddr& addr, const DrcValues& v, bool set);
std::string encodeLimit(const std::string& procIndex, const ProcAddr& addr, const DrcValues& v, bool set);
std::string encodeDelay(const std::string& procIndex, const ProcAddr& addr, uint32_t delay, bool set);
// Level 1..3 is sent as "freqShift" 3, 5, 7; any other level as 3.
std::string encodeFeedback(const std::string& procIndex, const ProcAddr& addr, int32_t level, bool set);
std::string encodeNoiseGate(const std::string& procIndex, const ProcAddr& addr, const GateValues& v, bool set);
std::string encodeSigGen(const std::string& procIndex, const ProcAddr& addr, const SigGenValues& v, bool set);
// `devCode` in the device's numbering; a code without a "type"/"order" pair (255 = off) sends neither.
std::string encodeHpf(const std::string& procIndex, const ProcAddr& addr, double freq, uint8_t devCode, bool set);
std::string encodeLpf(const std::string& procIndex, const ProcAddr& addr, double freq, uint8_t devCode, bool set);
// Q travels as the bandwidth "qBwS" in octaves; a Q of 0 or below, or not finite, is sent as kMinQ.
std::string encodeBorderEq(const std::string& procIndex, const ProcAddr& addr, const PeqBand& band, bool set);
// `taps` is clamped to 512; "arr" holds that many coefficients, null when there are none.
std::string encodeFir(const std::string& procIndex, const ProcAddr& addr, const FirBlock& fir, bool set);

// Port arrays: one entry for the address's port under "inArr" or "outArr"; the get form sends null.
std::string encodeMute(const ProcAddr& addr, int val, bool set);
std::string encodeInverse(const ProcAddr& addr, int val, bool set);
std::string encodeGainDb(const ProcAddr& addr, double gainDb, bool set);
std::string encodeGetVolumeDb(const ProcAddr& addr);

// Network-audio receive routing; `portIndex` of the addresses carries the route's channel numbers
// (source channel of the stream, receiver channel of the device). `sdp` is the stream description
// the stream description. The get form is {"idStart", "ops":"getAllMcastRx"}.
std::string encodeMcastRx(const ProcAddr& src, const ProcAddr& recv, const kyv::aes67_summary& sdp, bool set);
std::string encodeMcastRxFields(const ProcAddr& src, const ProcAddr& recv, uint32_t chNum, uint32_t rtpPort,
                                uint32_t sampleByteNum, uint64_t mediaClock, const std::string& devIp,
                                const std::string& mcastIp, bool set);
std::string encodeGetAllMcastRx(int32_t idStart);
std::string encodeClrRxCh(const ProcAddr& recv);

std::string encodeSetDevName(const std::string& name);

// Preset file commands; the file name is the number (two digits below 10), "_", the name: 03_Live.
std::string encodeLoadFromFile(int preset, const std::string& name);
std::string encodeSaveToFile(int preset, const std::string& name);
std::string encodeDeleteFile(int preset, const std::string& name);

std::string encodeGetDefaultFile();
std::string encodeGetConfigNameArr();
// {"devId":"","ops":"whoIsVantris"}: the discovery request, sent to the multicast group.
std::string encodeWhoIs();
// The TQ61W configuration request (TCP): {"devId", "ops":"getConfig", "uiTag":"dspUiTag"}.
std::string encodeGetConfig(const std::string& devId);

// PEQ bandwidth in octaves from Q and back, in single precision: bw = 2 log2(v + sqrt(v^2 + 1)) with
// v = 1 / 2Q, and Q = 1 / (2^(bw/2) - 2^(-bw/2)). A Q of 0 or below, or not finite, counts as kMinQ; a
// bandwidth of 0 or below (or not finite) as minBandwidth(); so neither side yields 0, inf or nan.
constexpr float kMinQ = 0.31f; // the lowest Q the band editor offers
constexpr float kMaxQ = 19.4f; // the highest; minBandwidth() is its bandwidth
float minBandwidth();
float bandwidthFromQ(float q);
float qFromBandwidth(float octaves);

} // namespace sevra
