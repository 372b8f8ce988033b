// Messages the sessions send about a found unit: its header, its stream route and its full report.
#include "backends/sevralib/scene/DeviceReports.h"

#include "backends/sevralib/scene/Aes67Stream.h"
#include "backends/sevralib/scene/RecordConverters.h"
#include "common/RtFid.h"
#include "common/kyv/DeviceKey.h"
#include "common/rtmsg_build.h"
#include "common/rtmsg_link.h"

namespace sevra {

namespace {

// Appends the messages of one side of one unit: every message carries that side's header.
class ReportWriter
{
public:
    explicit ReportWriter(const std::string& path) : m_path(path) {}

    // Rebuilds the header from the path, so nothing set for the previous side carries over. Call
    // it before adding any message that belongs to the side, since m_header has no path until
    // then.
    void side(bool output, int32_t index)
    {
        m_header = RtHeader(m_path);
        m_header.dir = output ? 1 : 0;
        m_header.index = index;
    }

    // Arguments by value: the scene's fields are packed.
    template <typename Build, typename... Args>
    void add(Build build, Args... args)
    {
        m_text += build(m_header, args...);
    }

    // One pair serves both filters of a side: highPass tells toLinkFilter which one to convert and
    // fid picks the message, so the two must agree, Hpf with true and Lpf with false.
    void filter(RtFid fid, const HlpfPair& pair, bool highPass, uint8_t bypass)
    {
        rtmsg::HlpfParam p = toLinkFilter(pair, highPass);
        // The bypass flag travels inside the filter message: a nonzero flag overwrites the
        // converted type, so a bypassed filter is reported without its own type.
        if (bypass != 0)
            p.type = 0; // the link's "off"
        m_text += fid == RtFid::Hpf ? rtmsg::buildHpf(m_header, p) : rtmsg::buildLpf(m_header, p);
    }

    void bands(const PeqBand* bands, int count)
    {
        for (int i = 0; i < count; ++i) {
            rtmsg::PeqParam p = unpackPeqBand(bands[i]);
            // The band number is the array position, set after unpacking so that it replaces
            // whatever the unpacked record holds; a count of 3 gives bands 0, 1 and 2.
            p.eqid = static_cast<uint8_t>(i);
            m_text += rtmsg::buildPeq(m_header, p);
        }
    }

    void bypass(RtFid block, uint8_t flag)
    {
        // The block goes into a copy of the header; set in m_header itself, it would stay there
        // for the later messages of the side.
        RtHeader h = m_header;
        h.fid = fidByte(block);
        m_text += rtmsg::buildBypass(h, flag);
    }

    void presetsAndOnline(const std::vector<std::string>& names)
    {
        // Selects the input side itself, so anything added after this call would carry direction 0
        // and index 0 until side() runs again.
        side(false, 0);
        m_text += rtmsg::buildPresetList(m_header, names);
        m_text += rtmsg::buildOnline(m_header, 2, 0);
    }

    // Moves the text out rather than copying it, so this is the last call on a writer.
    std::string take() { return std::move(m_text); }

private:
    // A reference, not a copy: the path must outlive the writer, as the parameter of buildReport
    // does.
    const std::string& m_path;
    RtHeader m_header;
    std::string m_text;
};

} // namespace

kyv::devheader_ptr foundDeviceHeader(const std::string& path, const std::string& name, uint8_t pid, int32_t outputs)
{
    auto h = kyv::dev_headers::create();
    // Whatever parts the path has; the missing ones stay empty.
    h->ty1 = kyv::DeviceKey::typeOf(path);
    h->ty2 = kyv::DeviceKey::modelOf(path);
    h->addr = kyv::DeviceKey::addressOf(path);
    h->name = name;
    // Both model descriptors give one input, so only the output count comes from the caller.
    h->ic = 1;
    h->oc = outputs;
    h->pid = pid;
    h->stat = 0;
    h->vir = false;
    return h;
}

kyv::aes67_route_info streamRouteOf(const McastRxInfo& entry, const std::string& recvPath)
{
    kyv::aes67_route_info r;
    // Set whatever the entry holds, even with an empty source address; a caller that must tell the
    // two apart asks hasStreamEntry.
    r.is_route = true;
    // An entry with rxSlot 3 and id 0 routes channel 3 of the stream to channel 0 of the unit.
    r.s_ch = entry.rxSlot;
    r.r_ch = entry.id;
    r.stream = toAes67Stream(entry);
    r.recv_addr = recvPath;
    return r;
}

namespace tq508rw {

// Sends the parameters of both sides first and the bypass flags of both sides afterwards, so each
// side is selected twice. No separate bypass messages follow for the high-pass and low-pass,
// because filter() has already merged those flags.
std::string buildReport(const std::string& path, const TQ508SceneInfo& s, const std::vector<std::string>& names)
{
    ReportWriter w(path);
    w.side(false, 0);
    w.add(rtmsg::buildMute, s.inMute != 0);
    w.add(rtmsg::buildInv, s.inInverse != 0);
    w.add(rtmsg::buildGain, s.inGainDb);
    w.bands(s.inPeq, TQ508SceneInfo::kInBands);
    w.filter(RtFid::Hpf, s.inFilter, true, s.inHpfBypass);
    w.filter(RtFid::Lpf, s.inFilter, false, s.inLpfBypass);

    w.side(true, 0);
    w.add(rtmsg::buildMute, s.outMute != 0);
    w.add(rtmsg::buildInv, s.outInverse != 0);
    w.add(rtmsg::buildGain, s.outGainDb);
    w.add(rtmsg::buildDelay, static_cast<unsigned>(s.outDelay));
    w.bands(s.outPeq, TQ508SceneInfo::kOutBands);
    w.filter(RtFid::Hpf, s.outFilter, true, s.outHpfBypass);
    w.filter(RtFid::Lpf, s.outFilter, false, s.outLpfBypass);
    w.add(rtmsg::buildComp, toLinkDynamics(s.outComp));
    w.add(rtmsg::buildLimit, toLinkDynamics(s.outLimit));

    // Back to the input header: without this switch the input PEQ flag would be reported as the
    // output's.
    w.side(false, 0);
    w.bypass(RtFid::Peq, s.inPeqBypass);
    w.side(true, 0);
    w.bypass(RtFid::Peq, s.outPeqBypass);
    w.bypass(RtFid::Delay, s.outDelayBypass);
    w.bypass(RtFid::Comp, s.outCompBypass);
    w.bypass(RtFid::Limit, s.outLimitBypass);

    w.presetsAndOnline(names);
    return w.take();
}

} // namespace tq508rw

namespace tq61w {

// Here the bypass flags of a side directly follow its parameters, so each side is selected once.
// The input has a high-pass but no low-pass message, while each output has both.
std::string buildReport(const std::string& path, const TQ61WSceneInfo& s, const std::vector<std::string>& names)
{
    ReportWriter w(path);
    w.side(false, 0);
    w.add(rtmsg::buildMute, s.inMute != 0);
    w.add(rtmsg::buildInv, s.inInverse != 0);
    w.add(rtmsg::buildGain, s.inGainDb);
    w.add(rtmsg::buildDelay, static_cast<unsigned>(s.inDelay));
    w.add(rtmsg::buildComp, toLinkDynamics(s.inComp));
    w.add(rtmsg::buildLimit, toLinkDynamics(s.inLimit));
    w.add(rtmsg::buildExpand, toLinkDynamics(s.inExpand));
    w.add(rtmsg::buildFeedback, toLinkFeedback(s.feedback));
    w.add(rtmsg::buildNoiseGate, toLinkGate(s.gate));
    w.add(rtmsg::buildSigGen, toLinkSigGen(s.sigGen));
    w.add(rtmsg::buildFir, toLinkFir(s.fir));
    w.filter(RtFid::Hpf, s.inFilter, true, s.inHpfBypass);
    w.bands(s.inPeq, TQ61WSceneInfo::kInBands);

    w.bypass(RtFid::Peq, s.inPeqBypass);
    w.bypass(RtFid::Delay, s.inDelayBypass);
    w.bypass(RtFid::Comp, s.inCompBypass);
    w.bypass(RtFid::Limit, s.inLimitBypass);
    w.bypass(RtFid::Expand, s.inExpandBypass);
    w.bypass(RtFid::Feedback, s.inFeedbackBypass);
    w.bypass(RtFid::SigGen, s.inSigGenBypass);
    w.bypass(RtFid::NoiseGate, s.inGateBypass);
    w.bypass(RtFid::Fir, s.inFirBypass);

    for (int o = 0; o < TQ61WSceneInfo::kOutputs; ++o) {
        // Both outputs share direction 1; only the index in the header tells their messages apart,
        // so it must be set before the first message of each pass.
        w.side(true, o);
        w.add(rtmsg::buildMute, s.outMute[o] != 0);
        w.add(rtmsg::buildInv, s.outInverse[o] != 0);
        w.add(rtmsg::buildGain, s.outGainDb[o]);
        w.add(rtmsg::buildDelay, static_cast<unsigned>(s.outDelay[o]));
        w.add(rtmsg::buildComp, toLinkDynamics(s.outComp[o]));
        w.add(rtmsg::buildLimit, toLinkDynamics(s.outLimit[o]));
        w.filter(RtFid::Hpf, s.outFilter[o], true, s.outHpfBypass[o]);
        w.filter(RtFid::Lpf, s.outFilter[o], false, s.outLpfBypass[o]);
        w.bands(s.outPeq[o], TQ61WSceneInfo::kOutBands);
        w.bypass(RtFid::Peq, s.outPeqBypass[o]);
        w.bypass(RtFid::Delay, s.outDelayBypass[o]);
        w.bypass(RtFid::Comp, s.outCompBypass[o]);
        w.bypass(RtFid::Limit, s.outLimitBypass[o]);
    }

    w.presetsAndOnline(names);
    return w.take();
}

} // namespace tq61w

} // namespace sevra
