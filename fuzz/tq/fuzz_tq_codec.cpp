// Fuzz target: TQ reply framing, the reply assembler and every reply decoder, on any bytes.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "backends/sevralib/exchange/ReplyAssembler.h"
#include "backends/sevralib/tq/TqProtocol.h"
#include "backends/sevralib/tq/TqReplies.h"

using namespace sevra;
using nlohmann::json;

namespace {

// Drives the reply code with the same bytes in three ways: as a stream that takeDeviceReply cuts
// into replies, as datagrams for a ReplyAssembler, and as one JSON value put where the decoders
// look for members. Replies cut from the stream and the single value go through decodeAll, which
// calls the decoders whatever kind of reply it holds. A failed decode is fine as long as it
// explains itself; a broken expectation aborts.
void check(bool ok)
{
    if (!ok)
        std::abort();
}

template <class T>
void failureHasText(const Decoded<T>& d)
{
    check(d.ok || !d.error.empty());
}

// A head pointer must exist exactly when decoding succeeded. The zero in the last byte of each
// text field lets it be read as a C string without leaving its array.
void checkHead(const Decoded<std::shared_ptr<tq61w::TQ61WDevHead>>& d)
{
    failureHasText(d);
    check(d.ok == static_cast<bool>(d.value));
    if (d.ok)
        check(d.value->ip[DevHeadFields::kIpSize - 1] == 0 && d.value->name[DevHeadFields::kTextSize - 1] == 0 &&
              d.value->devId[DevHeadFields::kTextSize - 1] == 0);
}

// Most decoders get a reply meant for another one, so failure is normal here; only successful
// results have their ranges checked.
void decodeAll(const json& j)
{
    failureHasText(decodeVal(j));
    failureHasText(decodeComp(j));
    failureHasText(decodeLimit(j));
    failureHasText(decodeObjInt(j));
    failureHasText(decodeFeedback(j));
    failureHasText(decodeHpf(j));
    failureHasText(decodeLpf(j));
    failureHasText(decodeNoiseGate(j));
    failureHasText(decodeGainDb(j));
    auto eq = decodeBorderEq(j);
    failureHasText(eq);
    if (eq.ok)
        check(std::isfinite(eq.value.value.q) && eq.value.value.q > 0.0f);
    failureHasText(decodeBoolArrays(j));
    failureHasText(decodeBoolArrays(j, 8, 2));
    failureHasText(decodeGains(j));
    auto levels = decodeLevels(j, 5, 1);
    failureHasText(levels);
    if (levels.ok) {
        check(levels.value.size() >= 6);
        for (const auto& l : levels.value)
            check(l.value >= kLevelFloorDb);
    }
    failureHasText(decodeMcastRx(j));
    auto names = decodeNameArr(j);
    failureHasText(names);
    if (names.ok)
        check(names.value.size() == kPresetSlots);
    failureHasText(decodeName(j));
    auto cfg = decodeConfig(j);
    failureHasText(cfg);
    if (cfg.ok)
        check(cfg.value.fir.taps <= FirBlock::kMaxCoeffs);
    failureHasText(tq508rw::decodeDevHead(j));
    checkHead(tq61w::decodeDevHead(j));
    (void)opsOf(j);
    (void)isTq508rwName(j);
}

// The plain cut: a parse at every "}" until one yields an object.
bool referenceTake(std::string& buffer, json& reply)
{
    for (size_t i = 0; i < buffer.size(); ++i) {
        if (buffer[i] != '}')
            continue;
        // A "}" inside a string or a nested object only makes this parse fail, and the search goes
        // on: {"a":"}"} fails at index 6 and succeeds at 8.
        json j = json::parse(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(i + 1), nullptr, false);
        if (j.is_object()) {
            reply = std::move(j);
            buffer.erase(0, i + 1);
            return true;
        }
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    std::cout.setstate(std::ios::badbit); // decodeConfig's "No config" line
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);

    // Framing: cut every reply off the buffer; each cut must shrink it and agree with the plain cut.
    std::string buffer = input;
    for (int n = 0; n < 16; ++n) {
        std::string theirs = buffer;
        json reply;
        json expected;
        const size_t before = buffer.size();
        const qimo::IoResult r = takeDeviceReply(buffer, reply);
        // The plain cut parses again from the start at every brace, so its cost grows with the
        // square of the length; larger buffers skip the comparison.
        if (before <= 2048 && r.code >= 0) {
            const bool cut = referenceTake(theirs, expected);
            check(cut == (r.code > 0));
            check(theirs == buffer);
        }
        if (r.code <= 0)
            break;
        // The shortest object, "{}", is two bytes, so each cut must remove at least that much.
        check(reply.is_object() && buffer.size() + 2 <= before);
        decodeAll(reply);
    }

    // The same bytes as a unit's datagrams, cut at every newline: what the assembler hands out is
    // an object each time.
    ReplyAssembler assembler;
    std::size_t start = 0;
    // Runs one step past the end so that the last piece is fed without a newline: "a\nb" gives "a"
    // and "b".
    for (std::size_t i = 0; i <= input.size(); ++i) {
        if (i == input.size() || input[i] == '\n') {
            assembler.feed(std::string_view(input).substr(start, i - start));
            start = i + 1;
        }
    }
    while (const auto taken = assembler.take())
        check(taken->is_object());

    // The whole input as one value, and wrapped where the decoders look for nested members.
    json whole = json::parse(input, nullptr, false);
    if (whole.is_discarded())
        return 0;
    decodeAll(whole);
    decodeAll(json{{"obj", whole}, {"portIndex", "4"}, {"eqIndex", "1"}});
    decodeAll(json{{"inArr", whole}, {"outArr", whole}, {"arr", whole}, {"nameArr", whole}});
    json config = json::parse(R"({"config":{"nodeArr":[{"obj":{"portArr":[0,0,0,0,{"procArr":[0,0,0,0,0,{}]}]}}]}})");
    // Fills the node at port 4, processor 5 of the skeleton above. The move comes last because the
    // earlier calls still need the value.
    config["config"]["nodeArr"][0]["obj"]["portArr"][4]["procArr"][5]["obj"] = std::move(whole);
    decodeAll(config);
    return 0;
}
