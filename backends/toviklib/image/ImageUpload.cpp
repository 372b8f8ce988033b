// The parameter image of a device as the GUI's parameter messages.
#include "backends/toviklib/image/ImageUpload.h"

#include "backends/toviklib/ln/LnCodeMaps.h"
#include "common/RtHeader.h"
#include "common/rtmsg_build.h"

namespace tovik::ln {

namespace {

// Turns a parameter image into one string of GUI messages by appending the built text of each
// setting in turn. uploadText walks the inputs, then the outputs, making one header per channel
// that all messages of that channel share. The helpers copy image records into the message
// structs, and filter types pass through the code maps on the way. The image is only read.
rtmsg::DrcParam drcOf(const Dynamics& d)
{
    rtmsg::DrcParam r;
    r.attack = d.attack;
    r.release = d.release;
    r.threshold = d.threshold;
    r.ratio = d.ratio;
    return r;
}

void appendPeq(std::string& text, const RtHeader& h, int band, const PeqBand& b)
{
    rtmsg::PeqParam q;
    q.eqid = static_cast<uint8_t>(band);
    // A type the map does not know goes out as 0.
    q.type = peqToGui(b.type);
    q.freq = b.freq;
    q.gain = b.gain;
    q.Q = b.q;
    text += rtmsg::buildPeq(h, q);
}

RtHeader channelHeader(const std::string& address, int dir, int index)
{
    RtHeader h(address);
    h.dir = static_cast<uint8_t>(dir);
    h.index = index;
    return h;
}

} // namespace

std::string uploadText(const std::string& address, const PresetParas& image, int inputs, int outputs,
                       const std::vector<std::string>& presetNames)
{
    std::string text;
    // Both bounds count: a device reporting 10 inputs still gets 8 here, the image's size. A count
    // of 0 skips the channels, but the preset list is sent all the same.
    for (int k = 0; k < inputs && k < PresetParas::kInputs; ++k) {
        const InputChannel& c = image.in[k];
        const RtHeader h = channelHeader(address, 0, k);
        text += rtmsg::buildGroupLink(h, c.link);
        // The image holds flags as bytes; any value but 0 goes out as on.
        text += rtmsg::buildMute(h, c.mute != 0);
        text += rtmsg::buildInv(h, c.inv != 0);
        text += rtmsg::buildGain(h, c.gain);
        text += rtmsg::buildDelay(h, static_cast<unsigned>(c.delay));
        text += rtmsg::buildComp(h, drcOf(c.comp));
        for (int b = 0; b < 7; ++b)
            appendPeq(text, h, b, c.peq[b]);
    }
    for (int k = 0; k < outputs && k < PresetParas::kOutputs; ++k) {
        const OutputChannel& c = image.out[k];
        const RtHeader h = channelHeader(address, 1, k);
        text += rtmsg::buildGroupLink(h, c.link);
        text += rtmsg::buildMute(h, c.mute != 0);
        text += rtmsg::buildInv(h, c.inv != 0);
        text += rtmsg::buildSolo(h, c.solo != 0);
        text += rtmsg::buildGain(h, c.gain);
        text += rtmsg::buildDelay(h, static_cast<unsigned>(c.delay));
        text += rtmsg::buildLimit(h, drcOf(c.limit));
        std::vector<float> row(8);
        for (int i = 0; i < 8; ++i)
            row[static_cast<std::size_t>(i)] = c.route[i];
        text += rtmsg::buildRoute(h, row);
        // Copied out of the packed record first, so the fields are read from an aligned local. The
        // types are then mapped one by one: device code 8 goes out as GUI code 10.
        const HLpfPair pair = c.hlpf;
        rtmsg::HlpfParam hp, lp;
        hp.type = hlpfToGui(pair.hpType);
        hp.cutoff = pair.hpFreq;
        lp.type = hlpfToGui(pair.lpType);
        lp.cutoff = pair.lpFreq;
        text += rtmsg::buildHpfLn(h, hp);
        text += rtmsg::buildLpf(h, lp);
        for (int b = 0; b < 9; ++b)
            appendPeq(text, h, b, c.peq[b]);
    }
    text += rtmsg::buildPresetList(RtHeader(address), presetNames);
    return text;
}

} // namespace tovik::ln
