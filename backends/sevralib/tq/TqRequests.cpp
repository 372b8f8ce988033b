// Request encoders of the TQ device protocol.
#include "backends/sevralib/tq/TqRequests.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/NumberText.h"

namespace sevra {

using nlohmann::json;

namespace {

// Compact form; names and texts may carry any bytes, and invalid UTF-8 is dropped instead of throwing.
std::string dump(const json& j)
{
    // Indent -1 keeps the text on one line, and json's default object sorts its members, so the
    // order in which the encoders add them never shows. The ignore handler matters because the
    // default strict one throws on a bad byte: a name "Li\xFFve" goes out as "Live".
    return j.dump(-1, ' ', false, json::error_handler_t::ignore);
}

std::string f6(double v)
{
    return numtext::fixed6(v);
}
std::string dec(long long v)
{
    return numtext::dec(v);
}

const char* nodeOf(const ProcAddr& a)
{
    return a.isOutput ? "2" : "0";
}
const char* arrayKeyOf(const ProcAddr& a)
{
    return a.isOutput ? "outArr" : "inArr";
}

// Members common to the set and get form; the caller adds its own payload to the returned object.
// The side of the port shows only in "nodeId", as "portIndex" alone is the same for input 3 and
// output 3.
json blockHead(const char* setOps, const char* getOps, const std::string& procIndex, const ProcAddr& a, bool set)
{
    json j = json::object();
    j["ops"] = set ? setOps : getOps;
    j["nodeId"] = nodeOf(a);
    j["portIndex"] = dec(a.portIndex);
    j["procIndex"] = procIndex;
    return j;
}

// `obj` arrives ready-made even for a get and is then dropped, so the callers' code that builds it
// runs in both forms and must cope with any values.
std::string blockRequest(const std::string& procIndex, const ProcAddr& a, bool set, const json& obj)
{
    json j = blockHead("setBorderProc", "getBorderProc", procIndex, a, set);
    if (set)
        j["obj"] = obj;
    return dump(j);
}

// "type" (family) and "order" of a device filter code; false for a code without them (255 = off).
bool filterShape(uint8_t code, const char*& type, const char*& order)
{
    // Each table is indexed by the code less the first code of its range, so the ranges below must
    // match the table lengths. Code 7 gives type "1" and bessel[1], order "4".
    static const char* const butterworth[] = {"1", "2", "4", "6", "8"};
    static const char* const bessel[] = {"2", "4", "6"};
    static const char* const linkwitz[] = {"2", "4"};
    if (code >= 1 && code <= 5) {
        type = "0";
        order = butterworth[code - 1];
    } else if (code >= 6 && code <= 8) {
        type = "1";
        order = bessel[code - 6];
    } else if (code == 9 || code == 10) {
        type = "2";
        order = linkwitz[code - 9];
    } else {
        return false;
    }
    return true;
}

std::string filterRequest(const std::string& procIndex, const ProcAddr& a, double freq, uint8_t code, bool set,
                          const char* isHpf)
{
    json obj = json::object();
    obj["freq0"] = f6(freq);
    obj["isHpf"] = isHpf;
    const char* type = nullptr;
    const char* order = nullptr;
    // The two pointers may be stored only after a true result: otherwise they are still null, and
    // a string can't be built from a null pointer. Frequency and "isHpf" go out even for code 255.
    if (filterShape(code, type, order)) {
        obj["type"] = type;
        obj["order"] = order;
    }
    return blockRequest(procIndex, a, set, obj);
}

std::string portArrayRequest(const char* setOps, const char* getOps, const ProcAddr& a, bool set,
                             const std::string& val)
{
    json j = json::object();
    j["ops"] = set ? setOps : getOps;
    // The inner braces make an object out of two key/value pairs, and json::array wraps it as the
    // only entry. The get form below names just the side, not the port.
    if (set)
        j[arrayKeyOf(a)] = json::array({json{{"index", dec(a.portIndex)}, {"val", val}}});
    else
        j[arrayKeyOf(a)] = nullptr;
    return dump(j);
}

std::string presetFileName(int preset, const std::string& name)
{
    // Only a single digit is padded: 3 and "Live" give "03_Live", 12 gives "12_Live". An empty
    // name still leaves the underscore, as in "03_".
    return (preset < 10 ? "0" : "") + dec(preset) + "_" + name;
}

std::string fileRequest(const char* ops, int preset, const std::string& name)
{
    return dump(json{{"name", presetFileName(preset, name)}, {"ops", ops}});
}

} // namespace

std::string encodeProcBypass(const std::string& procIndex, const ProcAddr& addr, int val, bool set)
{
    json j = blockHead("setBorderProcBypass", "getBorderProcBypass", procIndex, addr, set);
    // "val" sits beside the head members, not inside an "obj", which is why this doesn't go
    // through blockRequest.
    if (set)
        j["val"] = dec(val);
    return dump(j);
}

std::string encodeFilterBypass(const std::string& procIndex, const ProcAddr& addr, int val, bool set)
{
    return encodeProcBypass(procIndex, addr, val, set);
}

std::string encodeComp(const std::string& procIndex, const ProcAddr& addr, const DrcValues& v, bool set)
{
    // DrcValues has no knee field, so "kneeDb" is a constant.
    json obj{{"attackMs", f6(v.attackMs)},
             {"kneeDb", "0"},
             {"ratio", f6(v.ratio)},
             {"releaseMs", f6(v.releaseMs)},
             {"trigDb", f6(v.trigDb)}};
    return blockRequest(procIndex, addr, set, obj);
}

std::string encodeLimit(const std::string& procIndex, const ProcAddr& addr, const DrcValues& v, bool set)
{
    // Only trigDb is used; attack, release and ratio of the record don't travel with a limiter.
    return blockRequest(procIndex, addr, set, json{{"limitDb", f6(v.trigDb)}});
}

std::string encodeDelay(const std::string& procIndex, const ProcAddr& addr, uint32_t delay, bool set)
{
    // "maxNum" depends on the side alone; `delay` is sent as given and isn't compared with it.
    json obj{{"delayNum", numtext::udec(delay)}, {"maxNum", addr.isOutput ? "24000" : "96000"}};
    return blockRequest(procIndex, addr, set, obj);
}

std::string encodeFeedback(const std::string& procIndex, const ProcAddr& addr, int32_t level, bool set)
{
    // This is the reverse of decodeFeedback. Since other levels fall back to "3", a level of 0 or
    // 9 sent here reads back as 1.
    const char* shift = level == 2 ? "5" : level == 3 ? "7" : "3";
    return blockRequest(procIndex, addr, set, json{{"freqShift", shift}});
}

std::string encodeNoiseGate(const std::string& procIndex, const ProcAddr& addr, const GateValues& v, bool set)
{
    // The device takes the times in floating-point form too: 10 ms is "10.000000".
    json obj{{"closeMs", f6(v.closeMs)}, {"openMs", f6(v.openMs)}, {"trigDb", f6(v.trigDb)}};
    return blockRequest(procIndex, addr, set, obj);
}

std::string encodeSigGen(const std::string& procIndex, const ProcAddr& addr, const SigGenValues& v, bool set)
{
    // `mode` is a uint8_t, a character type to most text functions; passing it through dec widens
    // it, so mode 2 is written as the digit "2".
    json obj{{"freq", dec(v.freq)}, {"gainDb", f6(v.gainDb)}, {"mode", dec(v.mode)}};
    return blockRequest(procIndex, addr, set, obj);
}

std::string encodeHpf(const std::string& procIndex, const ProcAddr& addr, double freq, uint8_t devCode, bool set)
{
    return filterRequest(procIndex, addr, freq, devCode, set, "1");
}

std::string encodeLpf(const std::string& procIndex, const ProcAddr& addr, double freq, uint8_t devCode, bool set)
{
    return filterRequest(procIndex, addr, freq, devCode, set, "0");
}

std::string encodeBorderEq(const std::string& procIndex, const ProcAddr& addr, const PeqBand& band, bool set)
{
    json j = blockHead("setBorderEq", "getBorderEq", procIndex, addr, set);
    // Stays outside the set branch because a get must also say which band it wants.
    j["eqIndex"] = dec(band.band);
    if (set) {
        j["obj"] = json{{"dbGain", f6(band.gain)},
                        {"freq0", f6(band.freq)},
                        {"qBwS", f6(bandwidthFromQ(band.q))},
                        {"type", dec(band.type)}};
    }
    return dump(j);
}

std::string encodeFir(const std::string& procIndex, const ProcAddr& addr, const FirBlock& fir, bool set)
{
    const uint32_t wanted = fir.taps; // a copy: no reference into the packed record
    // This bounds the reads of `coeff`. The clamped count also fills "taps", so 600 taps go out as
    // 512 coefficients with "taps" 512, and list and count agree.
    const uint32_t taps = std::min(wanted, FirBlock::kMaxCoeffs);
    json arr = nullptr;
    if (taps > 0) {
        arr = json::array();
        for (uint32_t i = 0; i < taps; ++i)
            arr.push_back(f6(fir.coeff[i]));
    }
    // `arr` is moved from here and must not be used afterwards; "taps" therefore comes from the
    // count, not from the list's size.
    json obj{{"arr", std::move(arr)},       {"attDb", f6(fir.attDb)},     {"firType", dec(fir.firType)},
             {"freq0", f6(fir.freq0)},      {"freq1", f6(fir.freq1)},     {"maxTaps", numtext::udec(fir.maxTaps)},
             {"taps", numtext::udec(taps)}, {"winType", dec(fir.winType)}};
    return blockRequest(procIndex, addr, set, obj);
}

std::string encodeMute(const ProcAddr& addr, int val, bool set)
{
    return portArrayRequest("setMute", "getMute", addr, set, dec(val));
}

std::string encodeInverse(const ProcAddr& addr, int val, bool set)
{
    return portArrayRequest("setInverse", "getInverse", addr, set, dec(val));
}

std::string encodeGainDb(const ProcAddr& addr, double gainDb, bool set)
{
    return portArrayRequest("setGainDb", "getGainDb", addr, set, f6(gainDb));
}

std::string encodeGetVolumeDb(const ProcAddr& addr)
{
    // The ops name is given twice because the helper wants a pair; with `set` false the empty
    // value is never used.
    return portArrayRequest("getVolumeDb", "getVolumeDb", addr, false, {});
}

std::string encodeMcastRx(const ProcAddr& src, const ProcAddr& recv, const kyv::aes67_summary& sdp, bool set)
{
    return encodeMcastRxFields(src, recv, sdp.channelCount, sdp.rtpPort, sdp.sampleByteNum, sdp.mediaclk, sdp.devIp,
                               sdp.mcastIp, set);
}

std::string encodeMcastRxFields(const ProcAddr& src, const ProcAddr& recv, uint32_t chNum, uint32_t rtpPort,
                                uint32_t sampleByteNum, uint64_t mediaClock, const std::string& devIp,
                                const std::string& mcastIp, bool set)
{
    // The get form uses just the receiver channel, as the start id; the source address and all
    // stream values are ignored.
    if (!set)
        return encodeGetAllMcastRx(recv.portIndex);
    // Local names differ from the protocol's: the RTP port becomes "dstPort", the media clock
    // "rtpTsOffset", the device's address "srcIp" and the multicast address "dstIp".
    json sdp{{"chNum", numtext::udec(chNum)},
             {"dstIp", mcastIp},
             {"dstPort", numtext::udec(rtpPort)},
             {"rtpTsOffset", numtext::udec(mediaClock)},
             {"sampleByteNum", numtext::udec(sampleByteNum)},
             {"srcIp", devIp}};
    return dump(json{{"dstChId", dec(recv.portIndex)},
                     {"ops", "setMcastRx"},
                     {"sdp", std::move(sdp)},
                     {"srcChId", dec(src.portIndex)}});
}

std::string encodeGetAllMcastRx(int32_t idStart)
{
    return dump(json{{"idStart", dec(idStart)}, {"ops", "getAllMcastRx"}});
}

std::string encodeClrRxCh(const ProcAddr& recv)
{
    return dump(json{{"dstChId", dec(recv.portIndex)}, {"ops", "clrRxCh"}});
}

std::string encodeSetDevName(const std::string& name)
{
    return dump(json{{"name", name}, {"ops", "setDevName"}});
}

std::string encodeLoadFromFile(int preset, const std::string& name)
{
    return fileRequest("loadFromFile", preset, name);
}
std::string encodeSaveToFile(int preset, const std::string& name)
{
    return fileRequest("saveToFile", preset, name);
}
std::string encodeDeleteFile(int preset, const std::string& name)
{
    return fileRequest("deleteFile", preset, name);
}

std::string encodeGetDefaultFile()
{
    // The double braces matter: a list holding one pair becomes an object, while json{"ops",
    // "getDefaultFile"} would be an array of two strings.
    return dump(json{{"ops", "getDefaultFile"}});
}
std::string encodeGetConfigNameArr()
{
    return dump(json{{"ops", "getConfigNameArr"}});
}
std::string encodeWhoIs()
{
    return dump(json{{"devId", ""}, {"ops", "whoIsVantris"}});
}

std::string encodeGetConfig(const std::string& devId)
{
    return dump(json{{"devId", devId}, {"ops", "getConfig"}, {"uiTag", "dspUiTag"}});
}

namespace {

// Needs a finite q above 0, which both callers ensure. For Q 1, v is 0.5, the logarithm's argument
// 1.618 and the result about 1.39 octaves. For a huge Q the argument rounds to 1 and the result is
// 0, which bandwidthFromQ handles.
float rawBandwidth(float q)
{
    const float v = 1.0f / (2.0f * q);
    float bw = 2.0f * std::log2(v + std::sqrt(v * v + 1.0f));
    if (!std::isfinite(bw)) {
        // v * v overflowed single precision (a Q far below any real filter): the same formula in double
        const double vd = 1.0 / (2.0 * static_cast<double>(q));
        bw = static_cast<float>(2.0 * std::log2(vd + std::sqrt(vd * vd + 1.0)));
    }
    return bw;
}

} // namespace

float minBandwidth()
{
    // Computed once, on the first call, to about 0.074 octaves. It uses rawBandwidth because
    // bandwidthFromQ itself falls back to this function.
    static const float bw = rawBandwidth(kMaxQ);
    return bw;
}

float bandwidthFromQ(float q)
{
    // The negated comparison also catches nan, which fails every comparison; isfinite is there for
    // +inf. Such a Q is sent as about 3.62 octaves.
    if (!(q > 0.0f) || !std::isfinite(q))
        q = kMinQ;
    const float bw = rawBandwidth(q);
    // a Q so high that the bandwidth rounds to 0 is sent as the narrowest band the editor offers
    return bw > 0.0f ? bw : minBandwidth();
}

float qFromBandwidth(float octaves)
{
    // An infinite bandwidth also lands here and so counts as the narrowest band, not the widest.
    if (!(octaves > 0.0f) || !std::isfinite(octaves))
        octaves = minBandwidth();
    // Undoes rawBandwidth: 1.388 octaves give 1.618 - 0.618 = 1, so Q is 1. When both powers round
    // to 1, the difference is 0 and the division gives +inf.
    const float q = 1.0f / (std::exp2(octaves / 2.0f) - std::exp2(-octaves / 2.0f));
    // Must come before the next test, which +inf would also meet, turning the narrowest band into
    // kMinQ. That test serves the other end: at 300 octaves the first power overflows to inf and Q
    // becomes 0.
    if (q == std::numeric_limits<float>::infinity())
        return kMaxQ; // a bandwidth too narrow to tell from 0
    if (!(q > 0.0f) || !std::isfinite(q))
        return kMinQ; // a bandwidth so wide that Q rounds to 0
    return q;
}

} // namespace sevra
