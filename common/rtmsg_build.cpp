// One builder per local-link command.
#include "common/rtmsg_build.h"

#include <nlohmann/json.hpp>

#include "common/NumberText.h"

namespace rtmsg {

namespace {

// Turns a command and its values into message text along one path: head starts a JSON object from
// the header and the command's code, the payload is added to it, and dump makes the text. withDt
// serves payloads that are a single "dt" value and headerOnly those that are absent; the remaining
// builders add their named members themselves. Several compound payloads are packed into "dt" as
// joined text, where the order of the fields is the only thing that identifies them. Nothing is
// kept between calls.
json head(const RtHeader& h, RtFid fid)
{
    return buildHeader(h, fid);
}

// The caller's argument type decides the JSON type of "dt": a bool stays a bool, an int a number,
// a string a text. Taking it by value lets arrays be moved in.
std::string withDt(const RtHeader& h, RtFid fid, json dt)
{
    json j = head(h, fid);
    j["dt"] = std::move(dt);
    return dump(j);
}

std::string headerOnly(const RtHeader& h, RtFid fid)
{
    return dump(head(h, fid));
}

// For joined text only, so 0.5 becomes "0.500000"; reals sent as JSON numbers do not pass through
// here.
std::string real(float v)
{
    return numtext::fixed6(static_cast<double>(v));
}

// Threshold -20, ratio 4, attack 10 and release 100 give
// "-20.000000+4.000000+10.000000+100.000000".
std::string drc(const RtHeader& h, RtFid fid, const DrcParam& p)
{
    return withDt(h, fid, join({real(p.threshold), real(p.ratio), real(p.attack), real(p.release)}, '+'));
}

std::string hlpf(const RtHeader& h, RtFid fid, const HlpfParam& p)
{
    return withDt(h, fid, join({real(p.cutoff), numtext::udec(p.type)}, '+'));
}

json floats(const std::vector<float>& v)
{
    // Starting from an explicit array makes an empty vector go out as [] rather than null.
    json arr = json::array();
    for (float f : v)
        arr.push_back(static_cast<double>(f));
    return arr;
}

std::string devHeader(const RtHeader& h, RtFid fid, const kyv::devheader_ptr& dev)
{
    json j = head(h, fid);
    // A null pointer is sent as a default device header. The members are added to j, so those
    // written by head survive.
    kyv::to_json(j, dev ? *dev : kyv::dev_headers());
    return dump(j);
}

} // namespace

std::string buildUseIp(const RtHeader& h, const std::string& ip)
{
    return withDt(h, RtFid::UseIp, ip);
}

std::string buildOnline(const RtHeader& h, uint8_t state, uint8_t reason)
{
    json j = head(h, RtFid::Online);
    // A uint8_t is stored as a JSON number, not as a character.
    j["st"] = state;
    j["reas"] = reason;
    return dump(j);
}

std::string buildVoltage(const RtHeader& h, const std::vector<MeterEntry>& m)
{
    json arr = json::array();
    // Each meter becomes one text in the order given: direction 0, channel 2, voltage 30 with the
    // flag set is "0/2/30/1".
    for (const auto& e : m)
        arr.push_back(join(
            {numtext::dec(e.dir), numtext::dec(e.chaidx), numtext::udec(e.voltage), numtext::udec(e.drcFlag ? 1 : 0)},
            '/'));
    return withDt(h, RtFid::Voltage, std::move(arr));
}

std::string buildMute(const RtHeader& h, bool on)
{
    return withDt(h, RtFid::Mute, on);
}
std::string buildInv(const RtHeader& h, bool on)
{
    return withDt(h, RtFid::Inv, on);
}
std::string buildSolo(const RtHeader& h, bool on)
{
    return withDt(h, RtFid::Solo, on);
}
std::string buildLed(const RtHeader& h, bool on)
{
    return withDt(h, RtFid::Led, on);
}
std::string buildGain(const RtHeader& h, float dB)
{
    return withDt(h, RtFid::Gain, static_cast<double>(dB));
}
std::string buildGroupLink(const RtHeader& h, int group)
{
    return withDt(h, RtFid::GroupLink, group);
}
std::string buildDelay(const RtHeader& h, unsigned delay)
{
    return withDt(h, RtFid::Delay, delay);
}

std::string buildPeq(const RtHeader& h, const PeqParam& p)
{
    // A negative value puts its sign right after the separator: 1000, -3, 1.5, type 0 and eqid 2
    // give "1000.000000+-3.000000+1.500000+0+2".
    return withDt(h, RtFid::Peq,
                  join({real(p.freq), real(p.gain), real(p.Q), numtext::udec(p.type), numtext::udec(p.eqid)}, '+'));
}

std::string buildHpf(const RtHeader& h, const HlpfParam& p)
{
    return hlpf(h, RtFid::Hpf, p);
}
std::string buildLpf(const RtHeader& h, const HlpfParam& p)
{
    return hlpf(h, RtFid::Lpf, p);
}

std::string buildFir(const RtHeader& h, const FirParam& p)
{
    // The type needs a member of its own beside the coefficients, so withDt does not fit.
    json j = head(h, RtFid::Fir);
    j["type"] = p.type;
    j["dt"] = floats(p.coefs);
    return dump(j);
}

std::string buildRoute(const RtHeader& h, const std::vector<float>& row)
{
    return withDt(h, RtFid::Route, floats(row));
}

std::string buildComp(const RtHeader& h, const DrcParam& p)
{
    return drc(h, RtFid::Comp, p);
}
std::string buildLimit(const RtHeader& h, const DrcParam& p)
{
    return drc(h, RtFid::Limit, p);
}
std::string buildExpand(const RtHeader& h, const DrcParam& p)
{
    return drc(h, RtFid::Expand, p);
}

std::string buildFeedback(const RtHeader& h, const FeedbackParam& p)
{
    return withDt(h, RtFid::Feedback, p.level);
}

std::string buildNoiseGate(const RtHeader& h, const NoiseGateParam& p)
{
    // Only the threshold is a real; open and close are written as whole numbers.
    return withDt(h, RtFid::NoiseGate, join({real(p.threshold), numtext::dec(p.open), numtext::dec(p.close)}, '+'));
}

std::string buildSigGen(const RtHeader& h, const SigGenParam& p)
{
    // Here the middle field is the real one, between a whole-number frequency and the type.
    return withDt(h, RtFid::SigGen, join({numtext::dec(p.freq), real(p.level), numtext::udec(p.type)}, '+'));
}

std::string buildBypass(const RtHeader& h, uint8_t on)
{
    // Two codes are in play: the message itself goes out as Bypass, while h.fid is payload. With
    // on 1 and h.fid 15 (Peq), "dt" is "1+15"; a header whose fid was never set would give "1+0".
    return withDt(h, RtFid::Bypass, join({numtext::udec(on), numtext::udec(h.fid)}, '+'));
}

std::string buildDeviceRename(const RtHeader& h, const std::string& name)
{
    // As a plain JSON string, a name that is not valid UTF-8 would lose bytes in dump; the byte
    // array carries all of them.
    return withDt(h, RtFid::DeviceRename, toByteArray(name));
}

std::string buildFileSave(const RtHeader& h, const std::string& path)
{
    return withDt(h, RtFid::FileSave, toByteArray(path));
}
std::string buildFileImport(const RtHeader& h, const std::string& path)
{
    return withDt(h, RtFid::FileImport, toByteArray(path));
}

std::string buildPresetList(const RtHeader& h, const std::vector<std::string>& names)
{
    json arr = json::array();
    // Every name is an array of its own inside "dt", in the vector's order, so an empty name still
    // holds its place.
    for (const auto& n : names)
        arr.push_back(toByteArray(n));
    return withDt(h, RtFid::PresetList, std::move(arr));
}

std::string buildPresetInvoke(const RtHeader& h, int preset)
{
    return withDt(h, RtFid::PresetInvoke, preset);
}
std::string buildPresetRemove(const RtHeader& h, int preset)
{
    return withDt(h, RtFid::PresetRemove, preset);
}
std::string buildPresetSave(const RtHeader& h, int preset)
{
    return withDt(h, RtFid::PresetSave, preset);
}

std::string buildPresetRename(const RtHeader& h, int preset, const std::string& name)
{
    json j = head(h, RtFid::PresetRename);
    j["id"] = preset;
    j["ina"] = toByteArray(name);
    return dump(j);
}

std::string buildPresetSaveAs(const RtHeader& h, int source, int destination)
{
    // Source comes first: copying preset 2 to 5 gives "2+5".
    return withDt(h, RtFid::PresetSaveAs, join({numtext::dec(source), numtext::dec(destination)}, '+'));
}

std::string buildCreateVir(const RtHeader& h)
{
    return headerOnly(h, RtFid::CreateVir);
}
std::string buildFileImportSucc(const RtHeader& h)
{
    return headerOnly(h, RtFid::FileImportSucc);
}
std::string buildPresetInvokeSucc(const RtHeader& h)
{
    return headerOnly(h, RtFid::PresetInvokeSucc);
}
std::string buildHeartBeatTimeout(const RtHeader& h)
{
    return headerOnly(h, RtFid::HeartBeatTimeout);
}

std::string buildVirHeader(const RtHeader& h, const kyv::devheader_ptr& dev)
{
    return devHeader(h, RtFid::VirHeader, dev);
}
std::string buildPhyHeader(const RtHeader& h, const kyv::devheader_ptr& dev)
{
    return devHeader(h, RtFid::PhyHeader, dev);
}

std::string buildAES67Dev(const RtHeader& h, const kyv::aes67ptr& stream)
{
    json j = head(h, RtFid::AES67Dev);
    // A null stream is written as a default record, so the message still has all its stream
    // members.
    kyv::to_json(j, stream ? *stream : kyv::aes67_ds());
    return dump(j);
}

std::string buildAES67Route(const RtHeader& h, const kyv::aes67_route_info& r)
{
    json j = head(h, RtFid::AES67Route);
    kyv::to_json(j, r);
    return dump(j);
}

std::string buildSupportUartKey(const RtHeader& h, const std::vector<std::string>& keys)
{
    json j = head(h, RtFid::SupportUartKey);
    // The keys keep the vector's order, and an empty vector gives an empty array.
    j["keys"] = keys;
    return dump(j);
}

std::string buildSupportNetKey(const RtHeader& h, const std::vector<std::string>& keys)
{
    json j = head(h, RtFid::SupportNetKey);
    j["keys"] = keys;
    return dump(j);
}

std::string buildUartSearch(const RtHeader& h, const std::string& key)
{
    json j = head(h, RtFid::UartSearch);
    j["key"] = key;
    return dump(j);
}

std::string buildNetSearch(const RtHeader& h, const std::string& key)
{
    json j = head(h, RtFid::NetSearch);
    j["key"] = key;
    return dump(j);
}

std::string buildBindCfgs(const RtHeader& h, const std::string& ty1, const std::string& ty2)
{
    json j = head(h, RtFid::BindCfgs);
    j["ty1"] = ty1;
    j["ty2"] = ty2;
    return dump(j);
}

std::string buildPresetInvokeErr(const RtHeader& h, const std::string& msg, int oldPreset, int newPreset)
{
    json j = head(h, RtFid::PresetInvokeErr);
    // Sent as a plain string, unlike names, so bytes that are not UTF-8 do not survive.
    j["msg"] = msg;
    j["old"] = oldPreset;
    j["new"] = newPreset;
    return dump(j);
}

std::string buildDeviceCheckTypeFailed(const RtHeader& h, const std::string& name)
{
    json j = head(h, RtFid::DeviceCheckTypeFailed);
    j["name"] = toByteArray(name);
    return dump(j);
}

std::string buildDeviceSync(const std::string& base, const std::set<std::string>& targets)
{
    json j = head(RtHeader(), RtFid::DeviceSync);
    j["base"] = base;
    // Coming from a set, the targets go out sorted and without duplicates.
    j["src"] = targets;
    return dump(j);
}

} // namespace rtmsg
