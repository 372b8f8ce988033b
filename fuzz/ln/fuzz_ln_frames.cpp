// Fuzz target: the LN frame splitter, every reply parser and the image store, on any bytes.
#include "backends/toviklib/image/PresetParas.h"
#include "backends/toviklib/image/ProbeProgress.h"
#include "backends/toviklib/ln/LnFrame.h"
#include "backends/toviklib/ln/LnReplies.h"

#include <memory>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

using namespace tovik::ln;

namespace {

// Aborts rather than using assert, so the checks also hold in builds with NDEBUG, and the fuzzer
// records the input as a crash.
void check(bool ok)
{
    if (!ok)
        std::abort();
}

bool finite(float v)
{
    return std::isfinite(v);
}

// Every parser gets the same bytes, whatever kind of frame they hold. An empty result is an
// accepted refusal; only what a parser takes is checked.
void parseAll(const std::string& f)
{
    if (auto r = parseGain(f))
        check(finite(r->gain));
    if (auto r = parsePeq(f))
        check(finite(r->value.freq) && finite(r->value.gain) && finite(r->value.q));
    parseDelay(f);
    parseMute(f);
    if (auto r = parseRoute(f))
        for (float v : r->values)
            check(v == 0.0f || v == 1.0f);
    if (auto r = parseHLpf(f))
        check(finite(r->value.hpFreq) && finite(r->value.lpFreq));
    if (auto r = parseHead(f)) {
        check(r->head != nullptr);
        check(r->head->name().size() <= DeviceInfo::kNameSize);
    }
    // The bound stays 20 entries even when the first count is already 20 and the second adds 12.
    for (int in : {0, 2, 8, 20})
        check(parseLevels(f, in, 12).entries.size() <= 20);
    if (auto r = parseComp(f))
        check(finite(r->value.attack) && finite(r->value.ratio));
    parseLimit(f);
    parseLink(f);
    parseInv(f);
    if (auto r = parseScene(f))
        check(r->name.size() <= 20);
    // What a probe stores never leaves the image or writes a non-finite gain.
    static auto image = std::make_unique<PresetParas>();
    std::string log;
    if (storeReply(*image, f, log))
        check(!log.empty());
    // The image is static, so it keeps what earlier frames and inputs stored. A failure here may
    // need those earlier inputs to reproduce.
    for (const auto& c : image->in)
        check(finite(c.gain));
}

// Keeps the whole frames and leaves out the splitter's other items, so two runs can be compared by
// frames alone. The size test comes first because bytes may be empty.
std::vector<std::string> framesOf(const std::vector<FrameItem>& list)
{
    std::vector<std::string> out;
    for (const auto& item : list)
        if (item.bytes.size() >= kFrameOverhead && static_cast<uint8_t>(item.bytes[0]) == kStartByte)
            out.push_back(item.bytes);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    parseAll(input);

    std::string buffer = input;
    std::vector<FrameItem> list;
    const std::string error = splitFrames(buffer, list);
    // Holds for empty input too: the splitter must report at least one item.
    check(!list.empty());
    check(buffer.size() <= input.size());
    check(input.compare(input.size() - buffer.size(), buffer.size(), buffer) == 0); // only the front is cut
    std::size_t taken = 0;
    for (const auto& item : list) {
        // A negative code may stand only in the last item, with an error text. The address
        // comparison needs item to be a reference into list.
        if (item.code < 0)
            check(!error.empty() && &item == &list.back());
        if (item.bytes.size() >= kFrameOverhead && static_cast<uint8_t>(item.bytes[0]) == kStartByte) {
            // The 16-bit value at offset 8 counts the bytes beyond the overhead: a value of 4
            // means kFrameOverhead + 4 bytes in all.
            check(item.bytes.size() == toUint16(item.bytes.data() + 8, true) + kFrameOverhead);
            check(static_cast<uint8_t>(item.bytes.back()) == kEndByte);
            taken += item.bytes.size();
            parseAll(item.bytes);
        }
    }
    // Every byte cut from the buffer must belong to a frame: 30 bytes in and 10 left over need
    // frames adding up to 20.
    check(taken == input.size() - buffer.size());

    // Cut into two reads, the stream yields the same frames.
    const std::size_t half = size / 2;
    std::string incremental = input.substr(0, half);
    std::vector<FrameItem> first, second;
    const std::string e1 = splitFrames(incremental, first);
    // After an error in the first half the comparison is skipped. Otherwise the remainder stays in
    // front of the second half, so a frame across the cut is completed.
    if (e1.empty()) {
        incremental += input.substr(half);
        splitFrames(incremental, second);
        auto a = framesOf(first), b = framesOf(second);
        a.insert(a.end(), b.begin(), b.end());
        check(a == framesOf(list));
        check(incremental == buffer);
    }

    // As one datagram: whole frames only, the same the stream splitter cuts, or none at all.
    std::vector<FrameItem> frames;
    if (splitDatagram(input, frames)) {
        check(error.empty());
        // framesOf filters, so the equal sizes also prove that the datagram list holds nothing but
        // frames.
        check(framesOf(frames) == framesOf(list) && frames.size() == framesOf(list).size());
        // A probe takes any of them without leaving its image or its list of 50 names.
        static auto probeImage = std::make_unique<PresetParas>();
        ProbeProgress progress(frames.empty() ? std::string() : deviceId(frames[0].bytes));
        std::string log;
        for (const auto& f : frames)
            progress.take(f.bytes, *probeImage, log);
        check(progress.names().size() <= frames.size());
    } else {
        // A refused datagram must be one in which the stream splitter found an error too.
        check(!error.empty() && frames.empty());
    }
    return 0;
}
