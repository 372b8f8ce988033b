// fake_ln_device: fake LN31 / LN57 / LN93 processors on loopback UDP addresses and serial lines, for
// driving the real GUI and tovik by hand. Runs until interrupted; prints every frame the units
// receive but level polls, which it only counts.
#include "tests/support/FakeLnDevice.h"
#include "tests/support/tools/ToolArgs.h"

#include <arpa/inet.h>
#include <signal.h>

#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace {

using fakes::FakeLnDevice;
using fakes::LnFakeUnit;

// Turns command-line options into fake units, serves them until SIGINT or SIGTERM, and prints the
// requests they get. parse() checks the whole command line before main() opens anything: bad
// arguments exit with 2, an address or serial line that cannot be opened with 1. Each UDP address
// gets a Line of its own, while units naming one serial path share a Line, which pairs a device
// with the printer its callback uses. At the end each device is destroyed before its printer
// reports the poll count.
const char* const kUsage =
    "usage: fake_ln_device --model LN31|LN57|LN93 (--address 127.x.y.z | --serial PATH) [--name NAME]\n"
    "                      [--presets A,B,...] [--model ... again for each further unit]\n"
    "  --model     starts a unit; the options after it belong to that unit (ids 1, 2, ... in this order)\n"
    "  --address   answers on UDP port 10086 of this loopback address (127.0.0.0/8), one unit per address\n"
    "  --serial    answers on this serial line (e.g. one side of a socat pty pair); units naming the\n"
    "              same line share it as a bus. A unit may have both an --address and a --serial\n"
    "  --name      the name the unit reports (at most 64 bytes; default \"Fake LN57\" ...); tovik\n"
    "              appends \"-1\"\n"
    "  --presets   names of the preset entries 1.. (at most 50, each at most 20 bytes); the first is\n"
    "              current. Default: 50 entries \"Preset 1\" ... \"Preset 50\"\n";

constexpr uint8_t kLevelPoll = 17;
// These three limits are also written out in kUsage, so the text has to change with them.
constexpr std::size_t kMaxName = 64;
constexpr std::size_t kMaxPresetName = 20;
constexpr std::size_t kMaxPresets = 50;

// One --model and the options that follow it. An empty address or serial means not given; parse()
// insists on at least one of them. The model text serves messages only, as the unit gets its type
// through setup.
struct UnitArgs {
    LnFakeUnit setup;
    std::string model;
    std::string address;
    std::string serial;
};

// The match is exact, including case: "ln57" gives nullopt, which parse() reports as an unknown
// model.
std::optional<uint8_t> typeOf(const std::string& model)
{
    if (model == "LN31")
        return 0x26;
    if (model == "LN57")
        return 0x48;
    if (model == "LN93")
        return 0x88;
    return std::nullopt;
}

// The units the arguments describe; nullopt (after a line on stderr) when they do not read.
std::optional<std::vector<UnitArgs>> parse(int argc, char** argv)
{
    std::vector<UnitArgs> units;
    for (int i = 1; i < argc; ++i) {
        const std::string opt = argv[i];
        // Tested before the check for a value, because help is the only option without one; all
        // others use up two arguments per turn.
        if (opt == "--help" || opt == "-h")
            return std::nullopt;
        if (i + 1 >= argc) {
            std::fprintf(stderr, "%s needs a value\n", opt.c_str());
            return std::nullopt;
        }
        const std::string value = argv[++i];
        if (opt == "--model") {
            const auto type = typeOf(value);
            if (!type) {
                std::fprintf(stderr, "unknown model \"%s\"\n", value.c_str());
                return std::nullopt;
            }
            UnitArgs u;
            u.model = value;
            u.setup.type = *type;
            // Counted before the unit is added, so the first one gets id 1.
            u.setup.id = static_cast<uint32_t>(units.size() + 1);
            u.setup.name = "Fake " + value;
            units.push_back(std::move(u));
            continue;
        }
        if (units.empty()) {
            std::fprintf(stderr, "%s before the first --model\n", opt.c_str());
            return std::nullopt;
        }
        // Refers into the vector and would dangle after the next push_back, so it is fetched anew
        // for each option.
        UnitArgs& u = units.back();
        if (opt == "--address") {
            if (!tools::isLoopback(value)) {
                std::fprintf(stderr, "\"%s\" is not a loopback address (127.0.0.0/8)\n", value.c_str());
                return std::nullopt;
            }
            u.address = value;
        } else if (opt == "--serial") {
            u.serial = value;
        } else if (opt == "--name") {
            // Counts bytes, not characters: 40 two-byte UTF-8 letters make 80 and are refused.
            if (value.empty() || value.size() > kMaxName) {
                std::fprintf(stderr, "--name needs 1 to %zu bytes\n", kMaxName);
                return std::nullopt;
            }
            u.setup.name = value;
        } else if (opt == "--presets") {
            // Empty items vanish in the split: "A,,B" gives two names, while "," gives none and is
            // refused below.
            u.setup.presetNames = tools::splitList(value);
            if (u.setup.presetNames.empty() || u.setup.presetNames.size() > kMaxPresets) {
                std::fprintf(stderr, "--presets needs 1 to %zu names\n", kMaxPresets);
                return std::nullopt;
            }
            for (const auto& name : u.setup.presetNames)
                if (name.size() > kMaxPresetName) {
                    std::fprintf(stderr, "preset name \"%s\" is longer than %zu bytes\n", name.c_str(), kMaxPresetName);
                    return std::nullopt;
                }
        } else {
            std::fprintf(stderr, "unknown option %s\n", opt.c_str());
            return std::nullopt;
        }
    }
    if (units.empty())
        return std::nullopt;
    // Only addresses must be unique, since each is bound by a device of its own. The count is
    // raised before the test, so the second use reaches 2 and fails; a repeated serial path is
    // allowed and forms a bus.
    std::map<std::string, int> addresses;
    for (const auto& u : units) {
        if (u.address.empty() && u.serial.empty()) {
            std::fprintf(stderr, "unit %u (%s) needs --address or --serial\n", u.setup.id, u.model.c_str());
            return std::nullopt;
        }
        if (!u.address.empty() && ++addresses[u.address] > 1) {
            std::fprintf(stderr, "%s is given to two units; each needs a loopback address of its own\n",
                         u.address.c_str());
            return std::nullopt;
        }
    }
    return units;
}

// Labels for the printed lines only; the number is printed beside the label, so an unlisted
// command can still be identified.
const char* commandName(uint8_t cmd)
{
    switch (cmd) {
        case 1: return "input gain";
        case 2: return "output gain";
        case 3: return "input PEQ";
        case 4: return "output PEQ";
        case 5: return "input delay";
        case 6: return "output delay";
        case 7: return "input mute";
        case 8: return "output mute";
        case 9: return "route";
        case 10: return "high/low-pass";
        case 11: return "preset save";
        case 12: return "scene read";
        case 13: return "preset rename";
        case 14: return "preset remove";
        case 15: return "device rename";
        case 16: return "head search";
        case 17: return "level poll";
        case 18: return "compressor";
        case 19: return "limiter";
        case 20: return "input group link";
        case 21: return "output group link";
        case 22: return "input polarity";
        case 23: return "output polarity";
        case 24: return "solo";
        default: return "unknown command";
    }
}

// Two digits per byte with spaces between: the bytes 0x0a 0xff give "0a ff". A frame of 50 bytes
// shows 48 of them and then " ...".
std::string hexOf(const std::string& bytes)
{
    // A long frame (a device head) is shown by its start: the command and length say the rest.
    constexpr std::size_t kShown = 48;
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < bytes.size() && i < kShown; ++i) {
        // char may be signed; without the cast a byte such as 0xff could become a negative index
        // into digits.
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (i > 0)
            out += ' ';
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    if (bytes.size() > kShown)
        out += " ...";
    return out;
}

// Prints the frames of one line; level polls are counted per line and printed at the end.
class FramePrinter
{
public:
    explicit FramePrinter(std::string where) : m_where(std::move(where)) {}

    // Can run on a device's thread and, through attach(), on the main thread, so the lock covers
    // both the counter and the output.
    void print(const FakeLnDevice::Request& r)
    {
        std::lock_guard<std::mutex> lock(g_out);
        if (r.cmd == kLevelPoll) {
            ++m_polls;
            return;
        }
        // Left out when the request carries no sender address.
        const std::string from =
            r.fromIp.empty() ? std::string() : " from " + r.fromIp + ":" + std::to_string(r.fromPort);
        std::printf("%s <-%s id %u cmd %u %s (%zu bytes): %s\n", m_where.c_str(), from.c_str(), r.id, r.cmd,
                    commandName(r.cmd), r.frame.size(), hexOf(r.frame).c_str());
        // Shows each frame at once even when stdout is a pipe or a file, where it would otherwise
        // sit in the buffer.
        std::fflush(stdout);
    }

    void printPolls() const
    {
        std::lock_guard<std::mutex> lock(g_out);
        std::printf("%s: %zu level polls\n", m_where.c_str(), m_polls);
    }

private:
    // One lock for all printers, because they share stdout: lines of different devices do not mix.
    static std::mutex g_out;
    std::string m_where;
    std::size_t m_polls = 0; // under g_out
};

std::mutex FramePrinter::g_out;

// The device's callback holds a plain pointer to the printer. Members are destroyed in reverse
// order, so the device has to stay declared after the printer. The printer lives on the heap, so
// its address stays the same when a Line is moved into the vector.
struct Line {
    std::unique_ptr<FramePrinter> printer;
    std::unique_ptr<FakeLnDevice> device;
};

// The device exists before its callback is set, so requests may already have come in. Those are
// printed from its record: with before at 2, early[0] and early[1] are printed here and later ones
// by the callback. Stopping at before keeps a request that arrives in between from being printed
// twice.
void attach(Line& line)
{
    // Captured instead of line, which main() moves away after this call.
    FramePrinter* printer = line.printer.get();
    const std::size_t before =
        line.device->setOnRequest([printer](const FakeLnDevice::Request& r) { printer->print(r); });
    const auto early = line.device->requests();
    for (std::size_t i = 0; i < before && i < early.size(); ++i)
        printer->print(early[i]);
}

} // namespace

int main(int argc, char** argv)
{
    const auto args = parse(argc, argv);
    // A call for help ends here too, so it also prints to stderr and returns 2.
    if (!args) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    // Before any thread starts, so only the wait below takes them.
    const sigset_t stopSignals = tools::blockStopSignals();

    std::vector<Line> lines;
    std::map<std::string, std::vector<LnFakeUnit>> buses; // serial path -> its units, in order
    for (const auto& u : *args) {
        // Comes before the address test, so a unit with both options is served on both.
        if (!u.serial.empty())
            buses[u.serial].push_back(u.setup);
        if (u.address.empty())
            continue;
        Line line{std::make_unique<FramePrinter>("udp " + u.address), nullptr};
        line.device = std::make_unique<FakeLnDevice>(u.setup, u.address);
        if (!line.device->ok()) {
            std::fprintf(stderr, "cannot bind UDP %s:%u (taken, or no such local address)\n", u.address.c_str(),
                         FakeLnDevice::kPort);
            return 1;
        }
        attach(line);
        lines.push_back(std::move(line));
    }
    // Opened only after the loop above has gathered all units, because a device takes the complete
    // list of its bus when it is made.
    for (auto& [path, units] : buses) {
        Line line{std::make_unique<FramePrinter>("serial " + path), nullptr};
        line.device = std::make_unique<FakeLnDevice>(path, units);
        if (!line.device->ok()) {
            std::fprintf(stderr, "cannot open serial line %s\n", path.c_str());
            return 1;
        }
        attach(line);
        lines.push_back(std::move(line));
    }
    // Printed once everything is open, so seeing this list means that all units were set up.
    for (const auto& u : *args) {
        std::string where;
        if (!u.address.empty())
            where = "UDP " + u.address + ":" + std::to_string(FakeLnDevice::kPort);
        if (!u.serial.empty())
            where += (where.empty() ? "serial " : " and serial ") + u.serial;
        std::printf("%s \"%s\" id %u at %s\n", u.model.c_str(), u.setup.name.c_str(), u.setup.id, where.c_str());
    }
    std::fflush(stdout);

    int signal = 0;
    // Both signals are blocked, so their default action does not end the program; sigwait takes
    // the first one and the poll counts below still get printed.
    sigwait(&stopSignals, &signal);
    for (auto& line : lines) {
        line.device.reset(); // its thread has ended: no print after this
        line.printer->printPolls();
    }
    return 0;
}
