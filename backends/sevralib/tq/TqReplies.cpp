// Reply decoders of the TQ device protocol.
#include "backends/sevralib/tq/TqReplies.h"

#include <algorithm>
#include <iostream>

#include "backends/sevralib/tq/ReplyReader.h"
#include "backends/sevralib/tq/TqRequests.h"

namespace sevra {

using nlohmann::json;

namespace {

// Last step of the decoders. The value is handed over only if no read failed, so they can read
// every member without checks in between; on failure the result carries the first error and a
// default value.
template <class T>
Decoded<T> finish(const ReplyReader& r, T value)
{
    Decoded<T> d;
    if (r.ok()) {
        d.ok = true;
        d.value = std::move(value);
    } else {
        d.error = r.error();
    }
    return d;
}

// A fresh block record whose head carries the reply's "portIndex".
template <class V>
ProcValue<V> blockHead(const ReplyReader& r)
{
    ProcValue<V> v;
    v.head.portIndex = r.int32("portIndex");
    return v;
}

// Device filter code of a "type" (family) / "order" pair; 0 when the pair has none.
uint8_t filterCode(int32_t type, int32_t order)
{
    // Codes 1 to 5 belong to type 0, 6 to 8 to type 1, and 9 and 10 to type 2. Type 1 with order 6
    // gives 8; type 0 with order 3 gives 0, which decodeFilter turns into a failure.
    switch (type) {
        case 0:
            switch (order) {
                case 1: return 1;
                case 2: return 2;
                case 4: return 3;
                case 6: return 4;
                case 8: return 5;
                default: return 0;
            }
        case 1:
            switch (order) {
                case 2: return 6;
                case 4: return 7;
                case 6: return 8;
                default: return 0;
            }
        case 2:
            switch (order) {
                case 2: return 9;
                case 4: return 10;
                default: return 0;
            }
        default: return 0;
    }
}

Decoded<ProcValue<HlpfPair>> decodeFilter(const json& reply, bool highPass)
{
    ReplyReader r(reply);
    auto v = blockHead<HlpfPair>(r);
    ReplyReader obj = r.object("obj");
    const int32_t type = obj.int32("type");
    const int32_t order = obj.int32("order");
    const float freq = obj.real("freq0");
    const uint8_t code = filterCode(type, order);
    // Failed reads return zeros and so end in code 0 too; the ok() test keeps this message for
    // pairs that were really read.
    if (r.ok() && code == 0)
        r.fail("obj: no filter for type " + std::to_string(type) + " order " + std::to_string(order));
    // Only the half that was asked for is written; the other filter's code and frequency keep
    // their defaults, so a caller must not copy the whole pair.
    if (highPass) {
        v.value.hpfCode = code;
        v.value.hpfFreq = freq;
    } else {
        v.value.lpfCode = code;
        v.value.lpfFreq = freq;
    }
    return finish(r, v);
}

// Appends one record per entry of the array `key`, converted by `read`.
template <class V, class Read>
void readPortArray(const ReplyReader& r, const char* key, bool isOutput, size_t need, std::vector<ProcValue<V>>& out,
                   Read read)
{
    const json* arr = r.array(key, true);
    const size_t n = arr ? arr->size() : 0;
    // An absent or null array counts as 0 entries and passes only when need is 0. With need 4 and
    // two entries the error reads "inArr: 2 entries, 4 needed".
    if (r.ok() && n < need) {
        r.fail(std::string(key) + ": " + std::to_string(n) + " entries, " + std::to_string(need) + " needed");
        return;
    }
    // Goes through the whole array, so entries beyond need are decoded as well. The first bad
    // entry ends the loop; its zero record is still appended, but finish() then drops the list.
    for (size_t i = 0; i < n && r.ok(); ++i) {
        ProcValue<V> rec;
        rec.head.portIndex = static_cast<int32_t>(i);
        rec.head.isOutput = isOutput;
        rec.value = read(r, (*arr)[i], std::string(key) + "[" + std::to_string(i) + "]");
        out.push_back(std::move(rec));
    }
}

template <class V, class Read>
Decoded<std::vector<ProcValue<V>>> decodePortArrays(const json& reply, size_t needIn, size_t needOut, Read read)
{
    ReplyReader r(reply);
    std::vector<ProcValue<V>> list;
    // Inputs come first, then outputs. portIndex starts again at 0 for the outputs, so a record is
    // identified by isOutput and portIndex together.
    readPortArray<V>(r, "inArr", false, needIn, list, read);
    readPortArray<V>(r, "outArr", true, needOut, list, read);
    return finish(r, std::move(list));
}

template <class Head>
Decoded<std::shared_ptr<Head>> decodeHead(const json& reply)
{
    ReplyReader r(reply);
    auto head = std::make_shared<Head>();
    // Must fit 16 bits; a port text such as "70000" fails the whole head instead of being cut.
    head->port = r.uint16("port");
    head->sampleRate = r.uint32("sampleRate");
    head->sampleByteNum = r.uint32("sampleByteNum");
    DevHeadFields::setText(head->ip, DevHeadFields::kIpSize, r.text("ip"));
    DevHeadFields::setText(head->devId, DevHeadFields::kTextSize, r.text("devId"));
    DevHeadFields::setText(head->name, DevHeadFields::kTextSize, r.text("name"));
    if (!r.ok())
        head.reset();
    return finish(r, std::move(head));
}

} // namespace

Decoded<ProcValue<bool>> decodeVal(const json& reply)
{
    ReplyReader r(reply);
    auto v = blockHead<bool>(r);
    // The value arrives as decimal text, and any number other than 0 counts as true.
    v.value = r.int32("val") != 0;
    return finish(r, v);
}

Decoded<ProcValue<DrcValues>> decodeComp(const json& reply)
{
    ReplyReader r(reply);
    auto v = blockHead<DrcValues>(r);
    ReplyReader obj = r.object("obj");
    v.value.ratio = obj.real("ratio");
    v.value.trigDb = obj.real("trigDb");
    v.value.attackMs = obj.real("attackMs");
    v.value.releaseMs = obj.real("releaseMs");
    return finish(r, v);
}

Decoded<ProcValue<DrcValues>> decodeLimit(const json& reply)
{
    ReplyReader r(reply);
    auto v = blockHead<DrcValues>(r);
    // The threshold is the only value taken from a limiter reply. It is stored in trigDb, the
    // field the compressor uses too, and the other values of the record keep their defaults.
    v.value.trigDb = r.object("obj").real("limitDb");
    return finish(r, v);
}

Decoded<ProcValue<uint32_t>> decodeObjInt(const json& reply)
{
    ReplyReader r(reply);
    auto v = blockHead<uint32_t>(r);
    v.value = r.object("obj").uint32("delayNum");
    return finish(r, v);
}

Decoded<ProcValue<int32_t>> decodeFeedback(const json& reply)
{
    ReplyReader r(reply);
    auto v = blockHead<int32_t>(r);
    const int32_t shift = r.object("obj").int32("freqShift");
    // Turns the shift into a step number: 5 gives 2, 7 gives 3, and anything else, 0 included,
    // gives 1. An unexpected shift is therefore not reported as an error.
    v.value = shift == 5 ? 2 : shift == 7 ? 3 : 1;
    return finish(r, v);
}

Decoded<ProcValue<HlpfPair>> decodeHpf(const json& reply)
{
    return decodeFilter(reply, true);
}
Decoded<ProcValue<HlpfPair>> decodeLpf(const json& reply)
{
    return decodeFilter(reply, false);
}

Decoded<ProcValue<GateValues>> decodeNoiseGate(const json& reply)
{
    ReplyReader r(reply);
    auto v = blockHead<GateValues>(r);
    ReplyReader obj = r.object("obj");
    v.value.trigDb = obj.real("trigDb");
    // Read as integers, unlike the threshold: a text such as "12.5" gives 12, because only the
    // leading whole number is used.
    v.value.openMs = obj.int32("openMs");
    v.value.closeMs = obj.int32("closeMs");
    return finish(r, v);
}

Decoded<ProcValue<SigGenValues>> decodeGainDb(const json& reply)
{
    ReplyReader r(reply);
    auto v = blockHead<SigGenValues>(r);
    ReplyReader obj = r.object("obj");
    v.value.freq = obj.int32("freq");
    v.value.gainDb = obj.real("gainDb");
    v.value.mode = obj.uint8("mode");
    return finish(r, v);
}

Decoded<ProcValue<PeqBand>> decodeBorderEq(const json& reply)
{
    ReplyReader r(reply);
    auto v = blockHead<PeqBand>(r);
    v.value.band = r.uint8("eqIndex");
    ReplyReader obj = r.object("obj");
    // Stays the unit's own code here; peqFromDev is the lookup that turns it into a link type.
    v.value.type = obj.uint8("type");
    v.value.freq = obj.real("freq0");
    v.value.gain = obj.real("dbGain");
    // The reply carries a bandwidth while the record keeps Q. After a failed read the conversion
    // gets 0, but finish() drops that result.
    v.value.q = qFromBandwidth(obj.real("qBwS"));
    return finish(r, v);
}

Decoded<std::vector<ProcValue<int32_t>>> decodeBoolArrays(const json& reply, size_t needIn, size_t needOut)
{
    // Entries are normalised to 0 or 1, so a "2" in the reply is stored as 1.
    return decodePortArrays<int32_t>(
        reply, needIn, needOut,
        [](const ReplyReader& r, const json& e, const std::string& where) { return r.int32Of(e, where) != 0 ? 1 : 0; });
}

Decoded<std::vector<ProcValue<float>>> decodeGains(const json& reply, size_t needIn, size_t needOut)
{
    return decodePortArrays<float>(
        reply, needIn, needOut,
        [](const ReplyReader& r, const json& e, const std::string& where) { return r.realOf(e, where); });
}

Decoded<std::vector<ProcValue<int32_t>>> decodeLevels(const json& reply, size_t needIn, size_t needOut)
{
    return decodePortArrays<int32_t>(reply, needIn, needOut,
                                     [](const ReplyReader& r, const json& e, const std::string& where) {
                                         // Tested before the number read, because "-inf" has no
                                         // leading digits and would fail the whole reply. The
                                         // is_string test must come first, since get_ref throws on
                                         // another type; such an entry then goes to int32Of, which
                                         // records the failure.
                                         if (e.is_string() && e.get_ref<const std::string&>() == "-inf")
                                             return kLevelFloorDb;
                                         // Levels below the floor are raised to it, so silence and
                                         // very low levels give the same value.
                                         return std::max(r.int32Of(e, where), kLevelFloorDb);
                                     });
}

Decoded<McastRxInfo> decodeMcastRx(const json& reply)
{
    ReplyReader r(reply);
    McastRxInfo info;
    const json* arr = r.array("arr", false);
    // Covers two cases: a missing or malformed "arr" has already recorded a failure, while an
    // empty one is a valid reply that returns the default info. finish() tells them apart.
    if (!arr || arr->empty())
        return finish(r, info);
    ReplyReader entry = r.element("arr", 0);
    // Stays -1 when no entry of "rtpChIdArr" is in use.
    info.rxSlot = -1;
    if (const json* ids = entry.array("rtpChIdArr", false)) {
        for (size_t i = 0; i < ids->size(); ++i) {
            const std::string id = entry.textOf((*ids)[i], entry.path("rtpChIdArr") + "[" + std::to_string(i) + "]");
            // The first id other than "-1" decides the slot: "-1", "-1", "3" gives slot 2. A
            // failed read also ends the loop, and its slot is dropped with the rest of the result.
            if (!entry.ok() || id != "-1") {
                info.rxSlot = static_cast<int32_t>(i);
                break;
            }
        }
    }
    ReplyReader sdp = entry.object("sdp");
    info.srcIp = sdp.text("srcIp");
    info.dstIp = sdp.text("dstIp");
    info.dstPort = sdp.uint32("dstPort");
    info.rtpTsOffset = sdp.uint32("rtpTsOffset");
    info.sampleByteNum = sdp.uint32("sampleByteNum");
    info.chNum = sdp.int32("chNum");
    info.id = entry.int32("id");
    return finish(r, info);
}

Decoded<std::vector<std::string>> decodeNameArr(const json& reply)
{
    ReplyReader r(reply);
    // Every slot starts as "NULL", so the list has kPresetSlots entries however few names the unit
    // sends.
    std::vector<std::string> names(kPresetSlots, "NULL");
    const json* arr = r.array("nameArr", false);
    for (size_t i = 0; arr && i < arr->size() && r.ok(); ++i) {
        const std::string where = "nameArr[" + std::to_string(i) + "]";
        const std::string file = r.textOf((*arr)[i], where);
        if (!r.ok())
            break;
        // Splits at the first underscore only: "03_Live_A" gives the number "03" and the name
        // "Live_A". Without an underscore the whole text serves as both number and name.
        const size_t cut = file.find('_');
        std::string number = file.substr(0, cut);
        const std::string name = cut == std::string::npos ? file : file.substr(cut + 1);
        if (number == "0")
            continue; // an unused preset file
        // Drops one leading zero, so "03" becomes "3" while "10" stays as it is.
        if (number.size() > 1 && number.front() == '0')
            number.erase(0, 1);
        // uint32Of takes a JSON value, hence the temporary. A number part without leading digits
        // fails the whole list, not just this entry.
        const uint32_t id = r.uint32Of(json(number), where);
        // Ids count from 1, so preset 3 goes to index 2. Ids beyond the slots are skipped without
        // an error, and a later entry with the same id replaces the earlier one.
        if (r.ok() && id >= 1 && id <= kPresetSlots)
            names[id - 1] = name;
    }
    return finish(r, std::move(names));
}

Decoded<PresetName> decodeName(const json& reply)
{
    ReplyReader r(reply);
    PresetName p;
    const std::string file = r.text("name");
    // An empty name is a valid reply and leaves the default PresetName. Otherwise "3_Live" gives
    // id 3 and name "Live"; without an underscore only the id is set. Unlike in decodeNameArr, the
    // id is not checked against the slot count.
    if (r.ok() && !file.empty()) {
        const size_t cut = file.find('_');
        p.id = r.int32Of(json(file.substr(0, cut)), "name");
        if (cut != std::string::npos)
            p.name = file.substr(cut + 1);
    }
    return finish(r, std::move(p));
}

Decoded<FirConfig> decodeConfig(const json& reply)
{
    ReplyReader r(reply);
    FirConfig cfg;
    if (!reply.is_object() || !reply.contains("config")) {
        std::cout << "No config" << std::string(49, '*') << '\n';
        // A reply without "config" is reported as a success, so the caller must look for this
        // firType before it uses the other values.
        cfg.fir.firType = kNoConfigFirType;
        Decoded<FirConfig> d;
        d.ok = true;
        d.value = cfg;
        return d;
    }
    // The input FIR block: node 0, port 4, block 5.
    ReplyReader obj = r.object("config")
                          .element("nodeArr", 0)
                          .object("obj")
                          .element("portArr", 4)
                          .element("procArr", 5)
                          .object("obj");
    FirBlock& fir = cfg.fir;
    fir.freq0 = obj.real("freq0");
    fir.freq1 = obj.real("freq1");
    // The cap keeps the coefficient index below kMaxCoeffs in the loop further down, whatever
    // count the unit reports; maxTaps is stored as sent.
    fir.taps = std::min(obj.uint32("taps"), FirBlock::kMaxCoeffs);
    fir.maxTaps = obj.uint32("maxTaps");
    fir.winType = obj.uint8("winType");
    fir.firType = obj.uint8("firType");
    fir.attDb = obj.real("attDb");
    // An absent or null "arr" is accepted and leaves the coefficients at their defaults.
    if (const json* arr = obj.array("arr", true)) {
        // Reads no more than both sides allow: with taps 64 and 40 values in the array, 40 are
        // read, taps stays 64 and the remaining coefficients keep their defaults.
        const size_t n = std::min<size_t>(fir.taps, arr->size());
        for (size_t i = 0; i < n && obj.ok(); ++i)
            fir.coeff[i] = obj.realOf((*arr)[i], obj.path("arr") + "[" + std::to_string(i) + "]");
    }
    return finish(r, cfg);
}

namespace tq508rw {
Decoded<std::shared_ptr<TQ508DevHead>> decodeDevHead(const json& reply)
{
    // Both models share the decoding in decodeHead; only the record type differs, so the heads of
    // the two models cannot be mixed up.
    return decodeHead<TQ508DevHead>(reply);
}
} // namespace tq508rw

namespace tq61w {
Decoded<std::shared_ptr<TQ61WDevHead>> decodeDevHead(const json& reply)
{
    return decodeHead<TQ61WDevHead>(reply);
}
} // namespace tq61w

} // namespace sevra
