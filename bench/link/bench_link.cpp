// Speed of cutting messages from the link: the one-pass splitter, the splitter that re-parses the
// buffer's prefix at every "}", and a plain parse of the same bytes with the boundaries known.
// Each iteration cuts from a fresh copy of the buffer (the splitters consume it); the copy is
// counted for every variant alike.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "common/MeterFrame.h"
#include "common/rtmsg.h"
#include "tests/support/QuadraticSplitter.h"

using rtmsg::json;

namespace {

// 10,000 small messages of the kinds a backend reports most: switches, gains and meters.
std::vector<std::string> smallMessages()
{
    std::vector<std::string> v;
    for (int i = 0; i < 10000; ++i) {
        RtHeader h("Speaker/TQ61W/192.168.1." + std::to_string(10 + i % 50), i % 8, i % 2 == 0, 1);
        switch (i % 3) {
            case 0: v.push_back(rtmsg::buildMute(h, i % 5 == 0)); break;
            case 1: v.push_back(rtmsg::buildGain(h, -0.5f * static_cast<float>(i % 40))); break;
            default: v.push_back(rtmsg::buildVoltage(h, {{false, 200, i % 8, 0}, {true, 15, i % 8, 1}})); break;
        }
    }
    return v;
}

// One batch of 100 PEQ messages, as the GUI sends a band edit for a device and its friends.
std::string peqBatch()
{
    std::vector<std::string> inner;
    for (int i = 0; i < 100; ++i) {
        RtHeader h("Speaker/TQ61W/192.168.1." + std::to_string(10 + i), 0, false, 1);
        inner.push_back(
            rtmsg::buildPeq(h, {0, static_cast<uint8_t>(i % 10), 2, 1000.0f + static_cast<float>(i), -3.5f, 1.41f}));
    }
    return rtmsg::buildSyncPack(inner);
}

std::string concat(const std::vector<std::string>& v)
{
    std::string s;
    for (const auto& m : v)
        s += m;
    return s;
}

const std::vector<std::string>& small()
{
    static const auto v = smallMessages();
    return v;
}

const std::string& smallStream()
{
    static const auto s = concat(small());
    return s;
}

const std::string& batch()
{
    static const auto s = peqBatch();
    return s;
}

template <class Split>
void runSplit(benchmark::State& state, const std::string& bytes, std::size_t expect, Split split)
{
    for (auto _ : state) {
        std::string buf = bytes;
        std::vector<json> out;
        out.reserve(expect);
        split(buf, out);
        if (out.size() != expect || !buf.empty())
            state.SkipWithError("wrong cut");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}

void SmallMessages_Linear(benchmark::State& state)
{
    runSplit(state, smallStream(), small().size(), rtmsg::splitMessages);
}
void SmallMessages_Reparsing(benchmark::State& state)
{
    runSplit(state, smallStream(), small().size(), fakes::quadraticSplit);
}
void SmallMessages_ParseOnly(benchmark::State& state)
{
    // Boundaries known in advance: one parse per message and nothing else.
    for (auto _ : state) {
        std::string buf = smallStream();
        std::vector<json> out;
        out.reserve(small().size());
        const char* p = buf.data();
        for (const auto& m : small()) {
            out.push_back(json::parse(p, p + m.size()));
            p += m.size();
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(smallStream().size()));
}

void PeqBatch_Linear(benchmark::State& state)
{
    runSplit(state, batch(), 1, rtmsg::splitMessages);
}
void PeqBatch_Reparsing(benchmark::State& state)
{
    runSplit(state, batch(), 1, fakes::quadraticSplit);
}
void PeqBatch_ParseOnly(benchmark::State& state)
{
    for (auto _ : state) {
        std::string buf = batch();
        json j = json::parse(buf);
        benchmark::DoNotOptimize(j);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(batch().size()));
}

// The receive helper on the same batch arriving in 4 KiB reads, as the backend link reads it.
void PeqBatch_ReceiverIn4KReads(benchmark::State& state)
{
    const std::string& b = batch();
    for (auto _ : state) {
        rtmsg::LinkReceiver rx;
        std::size_t got = 0;
        for (std::size_t pos = 0; pos < b.size(); pos += 4096)
            got += rx.feed(std::string_view(b).substr(pos, 4096)).size();
        if (got != 1)
            state.SkipWithError("wrong cut");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(b.size()));
}

// One TQ61W meter message (one input, two outputs), read as the GUI reads most of its traffic:
// straight from the text, or through the JSON tree, header and payload readers.
const std::string& meterMessage()
{
    static const std::string m = rtmsg::buildVoltage(RtHeader("Speaker/TQ61W/192.168.1.10"),
                                                     {{false, 226, 0, 0}, {true, 196, 0, 1}, {false, 250, 1, 1}});
    return m;
}

void Meter_Direct(benchmark::State& state)
{
    RtHeader h;
    std::vector<rtmsg::MeterEntry> entries;
    for (auto _ : state) {
        if (!rtmsg::readMeterFrame(meterMessage(), h, entries))
            state.SkipWithError("not read");
        benchmark::DoNotOptimize(entries.data());
    }
}

void Meter_ThroughTree(benchmark::State& state)
{
    for (auto _ : state) {
        const json msg = json::parse(meterMessage());
        const auto h = rtmsg::parseHeader(msg);
        const auto entries = rtmsg::parseVoltage(msg);
        benchmark::DoNotOptimize(h);
        benchmark::DoNotOptimize(entries.data());
    }
}

} // namespace

BENCHMARK(Meter_Direct);
BENCHMARK(Meter_ThroughTree);
BENCHMARK(SmallMessages_Linear)->Unit(benchmark::kMillisecond);
BENCHMARK(SmallMessages_Reparsing)->Unit(benchmark::kMillisecond);
BENCHMARK(SmallMessages_ParseOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(PeqBatch_Linear)->Unit(benchmark::kMicrosecond);
BENCHMARK(PeqBatch_Reparsing)->Unit(benchmark::kMicrosecond);
BENCHMARK(PeqBatch_ParseOnly)->Unit(benchmark::kMicrosecond);
BENCHMARK(PeqBatch_ReceiverIn4KReads)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
