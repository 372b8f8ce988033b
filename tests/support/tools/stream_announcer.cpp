// stream_announcer: announces network-audio (AES67) streams as a device on the network does, for
// driving the real GUI and brael by hand. Repeats the announcements until interrupted and prints
// each one it sends.
#include "tests/support/SapAnnouncer.h"
#include "tests/support/tools/ToolArgs.h"

#include <arpa/inet.h>
#include <signal.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace {

using fakes::SapStream;

// Reads one sending address, an interval and a list of streams, then has a SapAnnouncer send every
// stream once per round on a fixed schedule. parse() leans on isMulticast and number to refuse bad
// values before a socket is opened. The stop signals are blocked first and are collected by the
// timed wait between rounds, so no signal handler or shared flag is needed. toTimespec turns the
// time left until the next round into what that wait takes.
const char* const kUsage =
    "usage: stream_announcer --from 127.x.y.z [--every SECONDS] --stream NAME [--group ADDR] [--port N]\n"
    "                        [--channels N] [--stream ... again for each further stream]\n"
    "  --from      the local address to announce from: its card carries the announcements, and the\n"
    "              streams name it as their device (a loopback address, 127.0.0.0/8)\n"
    "  --every     seconds between two rounds of announcements (default 5)\n"
    "  --stream    starts a stream with this session name; the options after it belong to it\n"
    "  --group     its multicast address (default 239.69.1.<10 + its number>)\n"
    "  --port      its RTP port (default 5004)\n"
    "  --channels  its channel count, 1 to 64 (default 8)\n";

// An empty from means --from was not given. Streams keep their command line order, which also
// decides their default group addresses.
struct Args {
    std::string from;
    int everySeconds = 5;
    std::vector<SapStream> streams;
};

bool isMulticast(const std::string& ip)
{
    in_addr a{};
    return ::inet_pton(AF_INET, ip.c_str(), &a) == 1 && (ntohl(a.s_addr) >> 28) == 0xE;
}

// Accepts text only if strtol used all of it and the result lies within low and high, both
// included. "8x" stops at the x and is refused; empty text needs its own test, since strtol gives
// 0 for it with end on the terminator.
std::optional<long> number(const std::string& text, long low, long high)
{
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an old error would make a
    // good number look bad.
    errno = 0;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || errno != 0 || *end != '\0' || v < low || v > high)
        return std::nullopt;
    return v;
}

std::optional<Args> parse(int argc, char** argv)
{
    Args args;
    for (int i = 1; i < argc; ++i) {
        const std::string opt = argv[i];
        if (opt == "--help" || opt == "-h")
            return std::nullopt;
        if (i + 1 >= argc) {
            std::fprintf(stderr, "%s needs a value\n", opt.c_str());
            return std::nullopt;
        }
        const std::string value = argv[++i];
        if (opt == "--from") {
            if (!tools::isLoopback(value)) {
                std::fprintf(stderr, "\"%s\" is not a loopback address (127.0.0.0/8)\n", value.c_str());
                return std::nullopt;
            }
            args.from = value;
        } else if (opt == "--every") {
            const auto v = number(value, 1, 3600);
            if (!v) {
                std::fprintf(stderr, "--every needs 1 to 3600 seconds\n");
                return std::nullopt;
            }
            args.everySeconds = static_cast<int>(*v);
        } else if (opt == "--stream") {
            if (value.empty()) {
                std::fprintf(stderr, "--stream needs a name\n");
                return std::nullopt;
            }
            SapStream s;
            s.name = value;
            s.group = "239.69.1." + std::to_string(10 + args.streams.size());
            args.streams.push_back(s);
        } else if (args.streams.empty()) {
            // This branch sits below --from, --every and --stream, which may come before any
            // stream, and above the options that write to streams.back(), which needs one. An
            // unknown option in front of the first stream is therefore reported with this message
            // too.
            std::fprintf(stderr, "%s before the first --stream\n", opt.c_str());
            return std::nullopt;
        } else if (opt == "--group") {
            if (!isMulticast(value)) {
                std::fprintf(stderr, "\"%s\" is not a multicast address\n", value.c_str());
                return std::nullopt;
            }
            args.streams.back().group = value;
        } else if (opt == "--port") {
            const auto v = number(value, 1, 65535);
            if (!v) {
                std::fprintf(stderr, "--port needs 1 to 65535\n");
                return std::nullopt;
            }
            // The range check above makes the value fit uint16_t.
            args.streams.back().port = static_cast<uint16_t>(*v);
        } else if (opt == "--channels") {
            const auto v = number(value, 1, 64);
            if (!v) {
                std::fprintf(stderr, "--channels needs 1 to 64\n");
                return std::nullopt;
            }
            args.streams.back().channels = static_cast<int>(*v);
        } else {
            std::fprintf(stderr, "unknown option %s\n", opt.c_str());
            return std::nullopt;
        }
    }
    if (args.from.empty() || args.streams.empty()) {
        // Started with no arguments at all, the program shows the usage text without a complaint
        // in front of it.
        if (argc > 1)
            std::fprintf(stderr, "needs --from and at least one --stream\n");
        return std::nullopt;
    }
    return args;
}

// A time already past gives zero, which main reads as "the round is due". Seconds and nanoseconds
// are split because tv_nsec must stay below one billion: 1.25 s becomes 1 s and 250000000 ns.
timespec toTimespec(std::chrono::steady_clock::duration d)
{
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(d).count();
    timespec t{};
    if (ns > 0) {
        t.tv_sec = static_cast<time_t>(ns / 1000000000);
        t.tv_nsec = static_cast<long>(ns % 1000000000);
    }
    return t;
}

} // namespace

int main(int argc, char** argv)
{
    const auto args = parse(argc, argv);
    if (!args) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    // Before any thread starts, so only the wait below takes them.
    const sigset_t stopSignals = tools::blockStopSignals();

    fakes::SapAnnouncer announcer(args->from);
    if (!announcer.ok()) {
        std::fprintf(stderr, "%s\n", announcer.error().c_str());
        return 1;
    }
    for (const auto& s : args->streams)
        std::printf("stream \"%s\" %s:%u, %d channels, announced from %s to 239.255.255.255:%u every %d s\n",
                    s.name.c_str(), s.group.c_str(), s.port, s.channels, args->from.c_str(), fakes::SapAnnouncer::kPort,
                    args->everySeconds);
    std::fflush(stdout);

    const auto period = std::chrono::seconds(args->everySeconds);
    // Moved on by whole periods from its own last value, not from the end of sending, so the
    // schedule does not drift: with 5 s, rounds fall due at 0, 5 and 10 s however long sending
    // takes.
    auto due = std::chrono::steady_clock::now();
    std::size_t round = 0;
    for (;;) {
        ++round;
        for (const auto& s : args->streams) {
            // A failed send is printed and the round goes on, so announcements get through by
            // themselves once the network accepts them.
            if (announcer.announce(s))
                std::printf("round %zu: announced \"%s\" %s:%u\n", round, s.name.c_str(), s.group.c_str(), s.port);
            else
                std::printf("round %zu: \"%s\" not sent: %s\n", round, s.name.c_str(), announcer.error().c_str());
        }
        std::fflush(stdout);
        due += period;
        // Waits for the next round or a stop signal, whichever comes first.
        int signal = -1;
        while (signal < 0) {
            // Worked out again on each pass, so a wait cut short by EINTR continues with the time
            // that is left instead of a full period.
            const timespec left = toTimespec(due - std::chrono::steady_clock::now());
            if (left.tv_sec == 0 && left.tv_nsec == 0)
                break;
            signal = sigtimedwait(&stopSignals, nullptr, &left);
            // EAGAIN means the time ran out and EINTR that another signal's handler interrupted
            // the wait; any other error would repeat at once, so the program ends.
            if (signal < 0 && errno != EAGAIN && errno != EINTR)
                return 1;
            if (signal < 0 && errno == EAGAIN)
                break;
        }
        // sigtimedwait returns the signal's number, so -1 still standing here means the period
        // passed without a stop.
        if (signal >= 0)
            break;
    }
    std::printf("%zu rounds sent\n", round);
    return 0;
}
