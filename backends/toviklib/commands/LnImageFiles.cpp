// Parameter files, the replay of an image and the images of a new virtual device.
#include "backends/toviklib/commands/LnImageFiles.h"

#include "backends/toviklib/ln/LnRequests.h"

#include <fmt/format.h>

#include <cmath>
#include <cstring>

namespace tovik::cmd {

namespace {

// Converts between a device's stored image, the bytes of a parameter file and the requests that
// send the image to a device. paramFile and checkImport are each other's inverse: the first puts a
// type byte before the raw image, the second takes such bytes apart and refuses what does not fit.
// An accepted image can then go to replayPayloads, which checks no values itself and so relies on
// checkImport having run with the same channel counts. The virtual functions build the starting
// state of a device without hardware. No function here keeps state between calls.
bool finite(float v)
{
    return std::isfinite(v);
}
bool finite(const ln::PeqBand& b)
{
    return finite(b.freq) && finite(b.gain) && finite(b.q);
}
bool finite(const ln::Dynamics& d)
{
    return finite(d.attack) && finite(d.release) && finite(d.threshold) && finite(d.ratio);
}

// The first channel holding a number that is no number, or an empty text.
std::string nonFinite(const ln::PresetParas& p, ChannelCounts counts)
{
    // The index is not clamped here, so `counts` must lie within the image's channel arrays.
    for (int k = 0; k < counts.inputs; ++k) {
        const ln::InputChannel& c = p.in[k];
        bool ok = finite(c.gain) && finite(ln::Dynamics(c.comp));
        for (const auto& b : c.peq)
            ok = ok && finite(ln::PeqBand(b));
        // The first bad channel ends the search, inputs before outputs. The number is zero-based:
        // "input 0" is the first input.
        if (!ok)
            return fmt::format("input {}", k);
    }
    for (int k = 0; k < counts.outputs; ++k) {
        const ln::OutputChannel& c = p.out[k];
        const ln::HLpfPair pair = c.hlpf;
        bool ok = finite(c.gain) && finite(ln::Dynamics(c.limit)) && finite(pair.hpFreq) && finite(pair.lpFreq);
        for (const auto& b : c.peq)
            ok = ok && finite(ln::PeqBand(b));
        // All eight route values are checked, however many inputs the device has, because
        // replayPayloads sends all eight.
        for (int i = 0; i < 8; ++i)
            ok = ok && finite(static_cast<float>(c.route[i]));
        if (!ok)
            return fmt::format("output {}", k);
    }
    return {};
}

} // namespace

// The image goes out as its raw memory, so the layout of PresetParas is the file format. A change
// to that struct changes what older files mean, and a change of its size makes checkImport refuse
// them.
std::string paramFile(uint8_t type, const ln::PresetParas& image)
{
    std::string out(1, static_cast<char>(type));
    out.append(reinterpret_cast<const char*>(&image), sizeof image);
    return out;
}

// The checks run from cheap to deep, and each one makes the next possible: size, type byte, then
// values. `type` and `image` may already be filled in a refused result, so callers must look at
// `ok` first.
ImportCheck checkImport(long long bytesRead, const std::string& bytes, ChannelCounts counts)
{
    ImportCheck r;
    if (bytesRead < 0) {
        r.reason = "the file does not open";
        return r;
    }
    // Reading one byte more than needed is what reveals a file that is too long: it gives
    // kParamFileSize + 1. The test of bytes.size() keeps the read of byte 0 and the copy below
    // inside the buffer.
    if (bytesRead != static_cast<long long>(kParamFileSize) || bytes.size() < kParamFileSize) {
        r.reason = bytesRead > static_cast<long long>(kParamFileSize)
                       ? fmt::format("more than {} bytes", kParamFileSize)
                       : fmt::format("{} bytes, a parameter file has {}", bytesRead, kParamFileSize);
        return r;
    }
    r.type = static_cast<uint8_t>(bytes[0]);
    if (!isKnownType(r.type)) {
        r.reason = fmt::format("type byte {:#04x} is no LN model", r.type);
        return r;
    }
    // The image starts at byte 1, an address with no promised alignment, so it is copied rather
    // than read in place.
    std::memcpy(static_cast<void*>(&r.image), bytes.data() + 1, sizeof r.image);
    // Channels beyond `counts` are not looked at and may still hold a NaN in an accepted image.
    const std::string bad = nonFinite(r.image, counts);
    if (!bad.empty()) {
        r.reason = "a value of " + bad + " is no finite number";
        return r;
    }
    r.ok = true;
    return r;
}

// Each input gives 13 payloads (6 settings and 7 bands) and each output 18 (9 settings and 9
// bands). A device with 4 inputs and 8 outputs gets 52 + 144 = 196, so the pauses of 15 ms alone
// take about 2.9 seconds.
std::vector<std::string> replayPayloads(const ln::PresetParas& image, ChannelCounts counts)
{
    std::vector<std::string> out;
    for (int k = 0; k < counts.inputs; ++k) {
        const ln::InputChannel& c = image.in[k];
        ln::ChannelRef ref;
        ref.channel = k;
        ref.output = false;
        out.push_back(ln::reqMute(ref, c.mute != 0));
        out.push_back(ln::reqInv(ref, c.inv != 0));
        out.push_back(ln::reqGain(ref, c.gain));
        out.push_back(ln::reqDelay(ref, c.delay));
        out.push_back(ln::reqComp(ref, c.comp));
        out.push_back(ln::reqLink(ref, c.link));
        for (uint8_t b = 0; b < 7; ++b)
            out.push_back(ln::reqPeq(ref, b, c.peq[b]));
    }
    for (int k = 0; k < counts.outputs; ++k) {
        const ln::OutputChannel& c = image.out[k];
        ln::ChannelRef ref;
        ref.channel = k;
        ref.output = true;
        out.push_back(ln::reqMute(ref, c.mute != 0));
        out.push_back(ln::reqInv(ref, c.inv != 0));
        out.push_back(ln::reqGain(ref, c.gain));
        out.push_back(ln::reqSolo(ref, c.solo != 0));
        out.push_back(ln::reqDelay(ref, c.delay));
        out.push_back(ln::reqLimit(ref, c.limit));
        out.push_back(ln::reqLink(ref, c.link));
        std::vector<float> row(8);
        for (std::size_t i = 0; i < 8; ++i)
            row[i] = c.route[i];
        out.push_back(ln::reqRoute(ref, row));
        // One request carries both filters of the output, so there is no separate low-pass entry.
        out.push_back(ln::reqHLpf(ref, c.hlpf));
        for (uint8_t b = 0; b < 9; ++b)
            out.push_back(ln::reqPeq(ref, b, c.peq[b]));
    }
    return out;
}

// Fields not set here, such as the compressor and the gain of the bands, keep what PresetParas
// starts with.
ln::PresetParas virtualImage(ChannelCounts counts)
{
    ln::PresetParas p;
    for (int k = 0; k < counts.inputs && k < ln::PresetParas::kInputs; ++k) {
        ln::InputChannel& c = p.in[k];
        c.gain = 0.0f;
        c.inv = 0;
        c.mute = 0;
        c.delay = 0;
        c.link = static_cast<uint8_t>(k);
        // The band is copied out, changed and written back, so its other fields survive. The
        // frequencies are evenly spaced on a logarithmic scale: band 0 gets 20, band 3 about 632
        // and band 6 gets 20000.
        for (int b = 0; b < 7; ++b) {
            ln::PeqBand band = c.peq[b];
            band.freq = static_cast<float>(20.0 * std::pow(1000.0, b / 6.0));
            c.peq[b] = band;
        }
    }
    for (int k = 0; k < counts.outputs && k < ln::PresetParas::kOutputs; ++k) {
        ln::OutputChannel& c = p.out[k];
        c.gain = 0.0f;
        c.inv = 0;
        c.mute = 0;
        c.solo = 0;
        c.delay = 0;
        c.link = static_cast<uint8_t>(k);
        for (int i = 0; i < 8; ++i)
            c.route[i] = 0.0f;
        ln::Dynamics limit = c.limit;
        limit.threshold = 0.0f;
        c.limit = limit;
        ln::HLpfPair pair;
        // The filter types are written as device codes directly, without the conversion from GUI
        // codes that the setters make.
        pair.hpType = 8;
        pair.hpFreq = 20.0f;
        pair.lpType = 8;
        pair.lpFreq = 20000.0f;
        c.hlpf = pair;
        for (int b = 0; b < 9; ++b) {
            ln::PeqBand band = c.peq[b];
            // Only bands 1 to 7 follow the curve, from about 47 through 632 at band 4 to about
            // 8434. The two end bands have fixed values instead of the curve's 20 and 20000.
            band.freq = b == 0 ? 26.0f : b == 8 ? 16000.0f : static_cast<float>(20.0 * std::pow(1000.0, b / 8.0));
            c.peq[b] = band;
        }
    }
    return p;
}

ln::DeviceInfo virtualHead(uint8_t type, const std::string& name)
{
    ln::DeviceInfo head;
    // Clearing comes first, since it would wipe the name, preset and type set below.
    head.bytes.fill(0);
    head.setName(name);
    head.setPreset(1);
    head.bytes[ln::DeviceInfo::kTypeOffset] = type;
    return head;
}

std::vector<std::string> virtualPresetNames()
{
    std::vector<std::string> names;
    // Preset n sits at index n - 1, the numbering that planRename and planRemove count on.
    for (int i = 1; i <= kVirtualPresets; ++i)
        names.push_back("Preset-" + std::to_string(i));
    return names;
}

} // namespace tovik::cmd
