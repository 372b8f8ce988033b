// Text dumps of a scene and of a receive entry that the sessions write into their logs.
#include "backends/sevralib/scene/SceneDump.h"

#include <fmt/format.h>

#include <iterator>

namespace sevra {

namespace {

// Renders a whole scene, or one receive entry, as multi-line text for a log. Each dumpScene fills
// its own DumpWriter from top to bottom: raw() adds the headings, line() and the helpers built on
// it add the values, and take() hands the text over at the end. Values are printed as the record
// holds them, without range checks. sdpInfoText needs no writer and formats its entry in one call,
// so its lines carry no leading tab.
constexpr const char* kInHeading = "\n============= IN1 dats: ============\n";
constexpr const char* kEnd = "============= REPORT END: =============\n";

// One tab-led line per call; numbers in decimal, reals with six decimals (C locale).
class DumpWriter
{
public:
    // Arguments by value: the scene's fields are packed and cannot be bound to references.
    template <typename... Args>
    void line(fmt::format_string<Args...> format, Args... args)
    {
        m_text += '\t';
        // make_format_args keeps references to args. They are this call's own copies, so they live
        // until the formatting is done.
        fmt::vformat_to(std::back_inserter(m_text), fmt::string_view(format), fmt::make_format_args(args...));
        m_text += '\n';
    }

    // Adds neither tab nor newline, so the text must bring its own line ends.
    void raw(const char* text) { m_text += text; }

    // The pointer carries no length: count must not exceed the size of the array, which is why
    // callers pass the record's band constants.
    void bands(const PeqBand* bands, int count)
    {
        // The printed index is the position in the array, not the band number stored in the
        // element, so a record whose stored numbers differ from their positions does not show it
        // here.
        for (int i = 0; i < count; ++i)
            line("PEQ[{}]: Freq={:.6f}, Gain={:.6f}, Q={:.6f}, Type={}", i, bands[i].freq, bands[i].gain, bands[i].q,
                 static_cast<int>(bands[i].type));
    }

    void dynamics(const char* label, const DrcValues& v)
    {
        line("{}: ratio={:.6f}, th={:.6f}, release={:.6f}, attack={:.6f}", label, v.ratio, v.trigDb, v.releaseMs,
             v.attackMs);
    }

    void hpf(const HlpfPair& f) { line("HPF Freq={:.6f}, Type={}", f.hpfFreq, static_cast<int>(f.hpfCode)); }
    void lpf(const HlpfPair& f) { line("LPF Freq={:.6f}, Type={}", f.lpfFreq, static_cast<int>(f.lpfCode)); }

    // Moves the text out and leaves the writer's content unspecified, so it has to be the last
    // call on a writer.
    std::string take() { return std::move(m_text); }

private:
    std::string m_text;
};

// Widening keeps the value as it is, so a flag byte in a loaded record that is neither 0 nor 1
// shows up in the log unchanged.
int num(uint8_t v)
{
    return v;
}

} // namespace

namespace tq508rw {

// Lines follow the signal blocks, each bypass flag just before its values, and not the byte order
// of the record, where the bypass flags come first.
std::string dumpScene(const TQ508SceneInfo& s)
{
    DumpWriter w;
    w.raw(kInHeading);
    w.line("mute={}", num(s.inMute));
    w.line("inv={}", num(s.inInverse));
    w.line("gain={:.6f}", s.inGainDb);
    w.line("PEQ bypass={}", num(s.inPeqBypass));
    w.bands(s.inPeq, TQ508SceneInfo::kInBands);
    w.line("HPF Bypass={}", num(s.inHpfBypass));
    w.hpf(s.inFilter);
    w.line("LPF Bypass={}", num(s.inLpfBypass));
    w.lpf(s.inFilter);

    // The output lines reuse labels of the input part, such as "mute=" and "PEQ[0]", so this
    // heading is what tells the two sides apart.
    w.raw("============= OUT1 dats: =============\n");
    w.line("mute={}", num(s.outMute));
    w.line("inv={}", num(s.outInverse));
    w.line("gain={:.6f}", s.outGainDb);
    w.line("PEQ bypass={}", num(s.outPeqBypass));
    w.bands(s.outPeq, TQ508SceneInfo::kOutBands);
    w.line("HPF Bypass={}", num(s.outHpfBypass));
    w.hpf(s.outFilter);
    w.line("LPF Bypass={}", num(s.outLpfBypass));
    w.lpf(s.outFilter);
    w.line("Delay Bypass={}", num(s.outDelayBypass));
    w.line("Delay Sample={}", s.outDelay);
    w.line("Comp Bypass={}", num(s.outCompBypass));
    w.dynamics("Comp", s.outComp);
    w.line("Limit Bypass={}", num(s.outLimitBypass));
    // Just the threshold of the limiter is logged; the ratio, attack and release that its block
    // also holds are left out.
    w.line("Limit: Th={:.6f}", s.outLimit.trigDb);
    w.raw(kEnd);
    w.raw("\n");
    return w.take();
}

std::string sdpInfoText(const McastRxInfo& e)
{
    return fmt::format(">>> SDP INFO\nCaddr:{}:{}\nMcastIp:{}\nChannel Counts:{}\nsampleByteNum:{}\nmediaclk:{}\n",
                       e.srcIp, e.dstPort, e.dstIp, e.chNum, e.sampleByteNum, e.rtpTsOffset);
}

} // namespace tq508rw

namespace tq61w {

// Unlike the TQ508RW dump, this one lists the bypass flags of a side together, ahead of that
// side's values.
std::string dumpScene(const TQ61WSceneInfo& s)
{
    DumpWriter w;
    w.raw(kInHeading);
    w.line("delay bypass={}", num(s.inDelayBypass));
    w.line("comp bypass={}", num(s.inCompBypass));
    w.line("limit bypass={}", num(s.inLimitBypass));
    w.line("expand bypass={}", num(s.inExpandBypass));
    w.line("feedback bypass={}", num(s.inFeedbackBypass));
    w.line("noiseGate bypass={}", num(s.inGateBypass));
    w.line("sigGen bypass={}", num(s.inSigGenBypass));
    w.line("fir bypass={}", num(s.inFirBypass));
    w.line("peq bypass={}", num(s.inPeqBypass));
    w.line("hpf bypass={}", num(s.inHpfBypass));
    w.line("mute={}", num(s.inMute));
    w.line("inv={}", num(s.inInverse));
    w.line("gain={:.6f}", s.inGainDb);
    w.line("delay={}", s.inDelay);
    w.dynamics("Comp", s.inComp);
    w.line("Limit: th={:.6f}", s.inLimit.trigDb);
    w.dynamics("Expand", s.inExpand);
    w.line("Feedback: level={}", s.feedback);
    w.line("NoiseGate: th={:.6f}, open_ms={}, close_ms={}", s.gate.trigDb, s.gate.openMs, s.gate.closeMs);
    w.line("SigGen: Freq={}, volume={:.6f}, sig_type={}", s.sigGen.freq, s.sigGen.gainDb, num(s.sigGen.mode));
    // The coefficients, window and frequencies are not printed, so two scenes that differ only in
    // those give the same dump.
    w.line("Fir: taps={}, fir_type={}", s.fir.taps, num(s.fir.firType));
    w.bands(s.inPeq, TQ61WSceneInfo::kInBands);
    // There is no matching lpf() call because the low-pass half of the input filter is not fetched
    // from a unit.
    w.hpf(s.inFilter);
    for (int o = 0; o < TQ61WSceneInfo::kOutputs; ++o) {
        // The index counts from 0 but the heading from 1. Any index above 0 gets the OUT2 heading,
        // so a larger kOutputs would need more headings here.
        w.raw(o == 0 ? "============= OUT1 dats: =============\n" : "============= OUT2 dats: =============\n");
        w.line("Delay Bypass={}", num(s.outDelayBypass[o]));
        w.line("Comp Bypass={}", num(s.outCompBypass[o]));
        w.line("Limit Bypass={}", num(s.outLimitBypass[o]));
        w.line("PEQ bypass={}", num(s.outPeqBypass[o]));
        w.line("HPF Bypass={}", num(s.outHpfBypass[o]));
        w.line("LPF Bypass={}", num(s.outLpfBypass[o]));
        w.line("mute={}", num(s.outMute[o]));
        w.line("inv={}", num(s.outInverse[o]));
        w.line("gain={:.6f}", s.outGainDb[o]);
        w.line("Delay Sample={}", s.outDelay[o]);
        w.dynamics("Comp", s.outComp[o]);
        w.line("Limit: Th={:.6f}", s.outLimit[o].trigDb);
        w.hpf(s.outFilter[o]);
        w.lpf(s.outFilter[o]);
        w.bands(s.outPeq[o], TQ61WSceneInfo::kOutBands);
    }
    w.raw(kEnd);
    return w.take();
}

} // namespace tq61w

} // namespace sevra
