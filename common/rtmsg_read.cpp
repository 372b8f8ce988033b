// One reader per local-link payload.
#include "common/rtmsg_read.h"

#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "common/NumberText.h"
#include "common/rtmsg_link.h"

namespace rtmsg {

namespace {

const json& dt(const json& msg)
{
    return member(msg, "dt");
}

// The "+" parts of "dt"; fewer than the format has is an error, extra parts are ignored.
std::vector<std::string> parts(const json& msg, std::size_t need, char sep = '+')
{
    // Cutting at every separator means a number must be written without a plus sign: "1e+3" would
    // become two parts and shift those after it. A minus sign does no harm. A trailing empty part
    // is not counted, so "1+2+" has two.
    auto p = splitToVector(readString(dt(msg), "dt"), sep);
    if (p.size() < need)
        throw PayloadError(fmt::format("\"dt\" has {} parts, {} expected", p.size(), need));
    // Callers index up to need - 1 without checking again, so need must match the highest index
    // they use.
    return p;
}

float realPart(const std::string& s)
{
    auto v = numtext::parseDouble(s);
    // Uses the same bound as readFloat, so the narrowing cast below stays defined.
    if (!v || std::fabs(*v) > static_cast<double>(std::numeric_limits<float>::max()))
        throw PayloadError(fmt::format("part \"{}\" is not a real number", s));
    return static_cast<float>(*v);
}

int32_t intPart(const std::string& s)
{
    auto v = numtext::parseInt32(s);
    if (!v)
        throw PayloadError(fmt::format("part \"{}\" is not a 32-bit integer", s));
    return *v;
}

// Keeps the low byte of a 32-bit integer: 256 gives 0 and -1 gives 255. Text outside the int32
// range throws in intPart, whereas readLowByte accepts any JSON integer.
uint8_t bytePart(const std::string& s)
{
    return static_cast<uint8_t>(static_cast<uint32_t>(intPart(s)) & 0xFF);
}

std::vector<float> floatArray(const json& v, const char* what)
{
    return readArray(v, what, [what](const json& e) { return readFloat(e, what); });
}

std::vector<std::string> stringArray(const json& v, const char* what)
{
    return readArray(v, what, [what](const json& e) { return readString(e, what); });
}

kyv::devheader_ptr devHeader(const json& msg)
{
    auto h = kyv::dev_headers::create();
    // The whole message is passed, not "dt", so the record's members are looked up beside the
    // header members.
    kyv::from_json(msg, *h);
    return h;
}

} // namespace

std::string parseText(const json& msg)
{
    return readString(dt(msg), "dt");
}

OnlineState parseOnline(const json& msg)
{
    return {readLowByte(member(msg, "st"), "st"), readLowByte(member(msg, "reas"), "reas")};
}

std::vector<MeterEntry> parseVoltage(const json& msg)
{
    // One bad entry throws out of the whole read, so a meter message yields all its entries or
    // none.
    return readArray(dt(msg), "dt", [](const json& e) { return parseMeterEntry(readString(e, "dt")); });
}

MeterEntry parseMeterEntry(const std::string& text)
{
    auto p = splitToVector(text, '/');
    if (p.size() < 4)
        throw PayloadError(fmt::format("meter entry has {} parts, 4 expected", p.size()));
    // "1/3/200/0" gives dir 1, chaidx 3, voltage 200 and drcFlag false. Any nonzero last part sets
    // the flag, and a voltage of 300 would wrap to 44.
    MeterEntry m;
    m.dir = intPart(p[0]);
    m.chaidx = intPart(p[1]);
    m.voltage = bytePart(p[2]);
    m.drcFlag = intPart(p[3]) != 0;
    return m;
}

bool parseSwitch(const json& msg)
{
    return readBool(dt(msg), "dt");
}
float parseGain(const json& msg)
{
    return readFloat(dt(msg), "dt");
}
int parseGroupLink(const json& msg)
{
    return readInt32(dt(msg), "dt");
}
unsigned parseDelay(const json& msg)
{
    // A negative delay is refused here instead of wrapping to a huge unsigned value.
    return readUInt32(dt(msg), "dt");
}

PeqParam parsePeq(const json& msg)
{
    const auto p = parts(msg, 5);
    // "1000+-3.5+0.7+1+2" gives freq 1000, gain -3.5, Q 0.7, type 1 and eqid 2. flag is not in the
    // payload and keeps its default 0, as in the other parameter readers.
    PeqParam r;
    r.freq = realPart(p[0]);
    r.gain = realPart(p[1]);
    r.Q = realPart(p[2]);
    r.type = bytePart(p[3]);
    r.eqid = bytePart(p[4]);
    return r;
}

HlpfParam parseHlpf(const json& msg)
{
    const auto p = parts(msg, 2);
    HlpfParam r;
    r.cutoff = realPart(p[0]);
    r.type = bytePart(p[1]);
    return r;
}

FirParam parseFir(const json& msg)
{
    FirParam r;
    // The number of coefficients is neither checked nor copied to taps, which stays 512 whatever
    // arrives. Use coefs.size() for the real length.
    r.coefs = floatArray(dt(msg), "dt");
    r.type = readLowByte(member(msg, "type"), "type");
    return r;
}

std::vector<float> parseRoute(const json& msg)
{
    return floatArray(dt(msg), "dt");
}

DrcParam parseDrc(const json& msg)
{
    const auto p = parts(msg, 4);
    DrcParam r;
    // The wire order differs from the field order of DrcParam: "-20+4+10+200" is threshold -20,
    // ratio 4, attack 10, release 200. All four are floats, so a swapped index would compile and
    // go unnoticed.
    r.threshold = realPart(p[0]);
    r.ratio = realPart(p[1]);
    r.attack = realPart(p[2]);
    r.release = realPart(p[3]);
    return r;
}

FeedbackParam parseFeedback(const json& msg)
{
    FeedbackParam r;
    r.level = readInt32(dt(msg), "dt");
    return r;
}

NoiseGateParam parseNoiseGate(const json& msg)
{
    const auto p = parts(msg, 3);
    NoiseGateParam r;
    r.threshold = realPart(p[0]);
    // The two times are read as integers, unlike the attack and release of parseDrc, which are
    // real numbers.
    r.open = intPart(p[1]);
    r.close = intPart(p[2]);
    return r;
}

SigGenParam parseSigGen(const json& msg)
{
    const auto p = parts(msg, 3);
    SigGenParam r;
    // freq is an integer here but a real number in parsePeq, so the two formats are not
    // interchangeable.
    r.freq = intPart(p[0]);
    r.level = realPart(p[1]);
    r.type = bytePart(p[2]);
    return r;
}

BypassState parseBypass(const json& msg)
{
    const auto p = parts(msg, 2);
    // "1+15" means on for block 15, the code that parsePeq reads. Any nonzero first part counts as
    // on.
    return {intPart(p[0]) != 0, bytePart(p[1])};
}

std::string parseFilePath(const json& msg)
{
    // The result is raw bytes: fromByteArray checks the range of each number but not whether the
    // text is valid UTF-8.
    return fromByteArray(dt(msg));
}

std::vector<std::string> parsePresetList(const json& msg)
{
    // Each element is itself a byte array: [[65,66],[]] gives "AB" and "". Empty names are kept,
    // so positions in the result match those in the message.
    return readArray(dt(msg), "dt", [](const json& n) { return fromByteArray(n); });
}

PresetName parsePresetName(const json& msg)
{
    return {readInt32(member(msg, "id"), "id"), fromByteArray(member(msg, "ina"))};
}

std::pair<int, int> parseIntPair(const json& msg)
{
    const auto p = parts(msg, 2);
    return {intPart(p[0]), intPart(p[1])};
}

kyv::devheader_ptr parseVirHeader(const json& msg)
{
    return devHeader(msg);
}
kyv::devheader_ptr parsePhyHeader(const json& msg)
{
    return devHeader(msg);
}

kyv::aes67ptr parseAES67Dev(const json& msg)
{
    auto s = kyv::aes67_ds::create();
    kyv::from_json(msg, *s);
    return s;
}

kyv::aes67_route_info parseAES67Route(const json& msg)
{
    kyv::aes67_route_info r;
    kyv::from_json(msg, r);
    return r;
}

std::vector<std::string> parseKeys(const json& msg)
{
    return stringArray(member(msg, "keys"), "keys");
}

std::vector<std::string> parseBindCfgs(const json& msg)
{
    // Both members are required, so the result has exactly two entries and callers can rely on the
    // order.
    return {readString(member(msg, "ty1"), "ty1"), readString(member(msg, "ty2"), "ty2")};
}

PresetChange parseInvokeTimeout(const json& msg)
{
    return {readInt32(member(msg, "old"), "old"), readInt32(member(msg, "new"), "new")};
}

PresetInvokeError parseInvokeErr(const json& msg)
{
    // Braced initialisers are evaluated left to right, so when several members are missing the
    // error names "msg" first, then "old", then "new".
    return {readString(member(msg, "msg"), "msg"), readInt32(member(msg, "old"), "old"),
            readInt32(member(msg, "new"), "new")};
}

std::string parseName(const json& msg)
{
    return fromByteArray(member(msg, "name"));
}

DeviceSyncRequest parseBase(const json& msg)
{
    DeviceSyncRequest r;
    r.base = readString(member(msg, "base"), "base");
    // The set merges repeated devices and orders them by name, so the order in the message is
    // lost. If base is also listed in "src", it stays in the set.
    for (auto& s : stringArray(member(msg, "src"), "src"))
        r.src.insert(std::move(s));
    return r;
}

} // namespace rtmsg
