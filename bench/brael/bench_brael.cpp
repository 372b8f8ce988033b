// Speed of the session-description parser on one announcement, and the cost of the 1000th
// datagram of a sender whose announcements keep failing: with the per-sender cap of the
// endpoints against a buffer that keeps everything. The parser's trace goes to /dev/null.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "backends/baselib/_Icom_helper.h"
#include "backends/braellib/ParseProto.h"
#include "backends/braellib/announcement_intake.h"

namespace {

std::string fixture(const std::string& name)
{
    std::ifstream in(std::string(VELMORA_SOURCE_DIR) + "/tests/data/sap/" + name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The fixture announcement padded with one attribute line to exactly 600 bytes.
std::string announcement600()
{
    std::string a = fixture("ok_aes67_crlf.sap");
    const std::size_t pad = 600 - a.size() - std::string("a=x-pad:\r\n").size();
    a += "a=x-pad:" + std::string(pad, 'p') + "\r\n";
    return a;
}

// Only the buffers of an endpoint: the capped append under test.
class Buffers : public qimo::coms::communicator::_Icom_helper
{
public:
    Buffers() : _Icom_helper(qimo::coms::com_index::udp) {}
    void connect(qimo::cerr&) override {}
    void read(qimo::cerr&, std::string&, std::string&) override {}
    void write(qimo::cerr&, const std::string&, const std::string&) override {}
    std::string name() const override { return "127.0.0.1:9875"; }
    bool is_open() const override { return true; }
    bool is_connected() const override { return true; }
};

const char* const kPeer = "0127.0.0.1:40000";

// One datagram as the reader handles it: append, take a copy, parse. Each iteration first puts
// the sender's buffer back to its state after 999 datagrams (one assign, alike for both).
void handle(benchmark::State& state, bool capped, int before_count = 999)
{
    const std::string datagram = fixture("failed_no_ts_refclk.sap");
    Buffers endpoint;
    std::string uncapped;
    for (int i = 0; i < before_count; ++i) {
        if (capped)
            endpoint.append(kPeer, datagram);
        else
            uncapped += datagram;
    }
    const std::string before = capped ? *endpoint.find_buffer(kPeer) : uncapped;
    for (auto _ : state) {
        std::string taken;
        if (capped) {
            endpoint.buffer(kPeer).assign(before);
            endpoint.append(kPeer, datagram);
            taken = *endpoint.find_buffer(kPeer);
        } else {
            uncapped.assign(before);
            uncapped += datagram;
            taken = uncapped;
        }
        kyv::aes67_ds stream;
        ParseResult r;
        ParseProto(stream, r, taken);
        benchmark::DoNotOptimize(r);
    }
    state.counters["buffer_bytes"] = static_cast<double>(before.size() + datagram.size());
}

} // namespace

static void BM_ParseProto600(benchmark::State& state)
{
    const std::string a = announcement600();
    for (auto _ : state) {
        kyv::aes67_ds stream;
        ParseResult r;
        ParseProto(stream, r, a);
        benchmark::DoNotOptimize(r);
    }
    state.counters["bytes"] = static_cast<double>(a.size());
}
BENCHMARK(BM_ParseProto600);

static void BM_FailingSender1000thCapped(benchmark::State& state)
{
    handle(state, true);
}
BENCHMARK(BM_FailingSender1000thCapped);

static void BM_FailingSender1000thUncapped(benchmark::State& state)
{
    handle(state, false);
}
BENCHMARK(BM_FailingSender1000thUncapped);

// The capped buffer's worst moment: the datagram that arrives just under the cap (the 124th).
static void BM_FailingSenderCappedFullest(benchmark::State& state)
{
    const std::size_t size = fixture("failed_no_ts_refclk.sap").size();
    handle(state, true, static_cast<int>(qimo::coms::communicator::_Icom_helper::kPeerBufferCap / size) - 1);
}
BENCHMARK(BM_FailingSenderCappedFullest);

// One repeat of a known stream as the service's reader handles it, in a table of 1,000 streams:
// the sender's buffer gets the datagram, the intake parses it, finds the stream and consumes it.
static void BM_KnownStreamRepeat(benchmark::State& state)
{
    const std::string base = fixture("ok_aes67_crlf.sap");
    announcement_intake intake;
    std::vector<std::string> datagrams;
    for (int i = 0; i < 1000; ++i) {
        std::string a = base;
        const std::string group = "c=IN IP4 239.69.1.10/32";
        a.replace(a.find(group), group.size(), "c=IN IP4 239.70." + std::to_string(i / 250) + "." +
                                                   std::to_string(i % 250 + 1) + "/32");
        datagrams.push_back(a);
        std::string buffer = a;
        qimo::coms::buffer_note note;
        intake.take(buffer, a.size(), note);
    }
    Buffers endpoint;
    std::size_t i = 0;
    for (auto _ : state) {
        const std::string& d = datagrams[i++ % datagrams.size()];
        endpoint.append(kPeer, d);
        std::string& buffer = endpoint.buffer(kPeer);
        const auto out = intake.take(buffer, d.size(), endpoint.note(kPeer));
        endpoint.release_if_empty(kPeer);
        benchmark::DoNotOptimize(out);
    }
    state.counters["streams"] = static_cast<double>(intake.table().size());
}
BENCHMARK(BM_KnownStreamRepeat);

// A failing datagram through the intake, its sender's buffer just under the cap: the note keeps
// the cost at the datagram's own size (compare BM_FailingSenderCappedFullest, a whole parse).
static void BM_FailingSenderIntakeFullest(benchmark::State& state)
{
    const std::string datagram = fixture("failed_no_ts_refclk.sap");
    const std::size_t fill = qimo::coms::communicator::_Icom_helper::kPeerBufferCap / datagram.size() - 1;
    announcement_intake intake;
    Buffers endpoint;
    for (std::size_t i = 0; i < fill; ++i) {
        endpoint.append(kPeer, datagram);
        intake.take(endpoint.buffer(kPeer), datagram.size(), endpoint.note(kPeer));
    }
    const std::string before = *endpoint.find_buffer(kPeer);
    const qimo::coms::buffer_note note = endpoint.note(kPeer);
    for (auto _ : state) {
        endpoint.buffer(kPeer).assign(before);
        endpoint.note(kPeer) = note;
        endpoint.append(kPeer, datagram);
        const auto out = intake.take(endpoint.buffer(kPeer), datagram.size(), endpoint.note(kPeer));
        benchmark::DoNotOptimize(out);
    }
    state.counters["buffer_bytes"] = static_cast<double>(before.size() + datagram.size());
}
BENCHMARK(BM_FailingSenderIntakeFullest);

int main(int argc, char** argv)
{
    // The parser traces every line to the error output; the figures are for the parse alone.
    const int null = ::open("/dev/null", O_WRONLY);
    if (null >= 0)
        ::dup2(null, STDERR_FILENO);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
