// LN frame splitter on one LN93 probe answer, read in pieces of 1, 64 and 4096 bytes, against a
// naive splitter that re-splits a copy of everything received so far after each read.
#include "backends/toviklib/ln/LnFrame.h"
#include "tests/support/FakeLnDevice.h"

#include <benchmark/benchmark.h>

namespace {

const std::string& probeAnswer()
{
    static const std::string g_answer = [] {
        fakes::LnFakeUnit u;
        u.id = 9301;
        u.type = 0x88;
        return fakes::FakeLnDevice::sceneAnswer(u, 50);
    }();
    return g_answer;
}

// As the probe does it: append each read to the buffer, cut what is complete.
void BM_SplitFrames(benchmark::State& state)
{
    const std::string& answer = probeAnswer();
    const auto chunk = static_cast<std::size_t>(state.range(0));
    std::size_t frames = 0;
    for (auto _ : state) {
        std::string buffer;
        std::vector<tovik::ln::FrameItem> list;
        frames = 0;
        for (std::size_t at = 0; at < answer.size(); at += chunk) {
            buffer.append(answer, at, chunk);
            list.clear();
            tovik::ln::splitFrames(buffer, list);
            for (const auto& item : list)
                frames += item.bytes.size() >= tovik::ln::kFrameOverhead ? 1 : 0;
        }
        benchmark::DoNotOptimize(buffer);
    }
    state.counters["frames"] = static_cast<double>(frames);
    state.counters["answer_bytes"] = static_cast<double>(answer.size());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * answer.size()));
}

// The baseline: after each read, split a fresh copy of all bytes received so far.
void BM_NaiveReparse(benchmark::State& state)
{
    const std::string& answer = probeAnswer();
    const auto chunk = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        std::string received;
        std::size_t frames = 0;
        for (std::size_t at = 0; at < answer.size(); at += chunk) {
            received.append(answer, at, chunk);
            std::string copy = received;
            std::vector<tovik::ln::FrameItem> list;
            tovik::ln::splitFrames(copy, list);
            frames = list.size();
        }
        benchmark::DoNotOptimize(frames);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * answer.size()));
}

} // namespace

BENCHMARK(BM_SplitFrames)->Arg(1)->Arg(64)->Arg(4096);
BENCHMARK(BM_NaiveReparse)->Arg(1)->Arg(64)->Arg(4096);
BENCHMARK_MAIN();
