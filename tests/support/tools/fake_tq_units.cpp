// fake_tq_units: fake TQ508RW / TQ61W units on loopback addresses, for driving the real GUI and
// sevra by hand. Runs until interrupted; prints every request the units receive but level polls.
#include "tests/support/FakeTqUnit.h"
#include "tests/support/tools/ToolArgs.h"

#include <arpa/inet.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using fakes::FakeTqUnit;

// Turns the command line into a list of unit descriptions, starts a fake unit for each, then polls
// their request logs from a single loop. parse() checks the arguments before anything starts, so
// main deals with complete descriptions only. The units record requests on their own side; main
// fetches those records four times a second and prints what is new since its last look. The signal
// handler and the loop share just g_stop, and the poll totals are printed once the loop has ended.
const char* const kUsage =
    "usage: fake_tq_units --model TQ508RW|TQ61W --address 127.x.y.z [--name NAME] [--presets A,B,...]\n"
    "                     [--model ... again for each further unit]\n"
    "  --model     starts a unit; the options after it belong to that unit\n"
    "  --address   a loopback address of its own (127.0.0.0/8), free on ports 8999, 9996, 9995, 7999, 9100\n"
    "  --name      the name the unit reports (default \"TQ508RW fake\" / \"TQ61W fake\"); sevra tells a\n"
    "              TQ508RW by \"TQ508RW\" in its name, so a TQ508RW named without it is taken for a TQ61W\n"
    "  --presets   preset files as the unit lists them, e.g. 01_Main,02_Live; the first is current\n";

// Atomic because the handler may interrupt the main loop at any point, and the loop has to see the
// change.
std::atomic<bool> g_stop{false};

void onSignal(int)
{
    g_stop = true;
}

struct UnitArgs {
    FakeTqUnit::Options options;
    // Without --presets this stays nullopt and main leaves the unit's own files alone. When set it
    // holds at least one name, which main relies on when it calls front().
    std::optional<std::vector<std::string>> presets;
};

// The units the arguments describe; nullopt (after a line on stderr) when they do not read.
std::optional<std::vector<UnitArgs>> parse(int argc, char** argv)
{
    std::vector<UnitArgs> units;
    for (int i = 1; i < argc; ++i) {
        const std::string opt = argv[i];
        // Help takes the same way out as an error: usage on stderr and exit code 2. It is tested
        // before the value is fetched because it is the one option that has none.
        if (opt == "--help" || opt == "-h")
            return std::nullopt;
        if (i + 1 >= argc) {
            std::fprintf(stderr, "%s needs a value\n", opt.c_str());
            return std::nullopt;
        }
        // The next argument is taken as the value whatever it looks like, so "--name --help" names
        // a unit "--help".
        const std::string value = argv[++i];
        if (opt == "--model") {
            UnitArgs u;
            if (value == "TQ508RW")
                u.options.model = FakeTqUnit::Model::TQ508RW;
            else if (value == "TQ61W")
                u.options.model = FakeTqUnit::Model::TQ61W;
            else {
                std::fprintf(stderr, "unknown model \"%s\"\n", value.c_str());
                return std::nullopt;
            }
            units.push_back(std::move(u));
            continue;
        }
        if (units.empty()) {
            std::fprintf(stderr, "%s before the first --model\n", opt.c_str());
            return std::nullopt;
        }
        // Looked up afresh for each option, since a push_back for a later --model may move the
        // elements and leave an older reference dangling.
        UnitArgs& u = units.back();
        if (opt == "--address") {
            if (!tools::isLoopback(value)) {
                std::fprintf(stderr, "\"%s\" is not a loopback address (127.0.0.0/8)\n", value.c_str());
                return std::nullopt;
            }
            u.options.ip = value;
        } else if (opt == "--name") {
            u.options.name = value;
        } else if (opt == "--presets") {
            u.presets = tools::splitList(value);
            if (u.presets->empty()) {
                std::fprintf(stderr, "--presets needs at least one name\n");
                return std::nullopt;
            }
        } else {
            std::fprintf(stderr, "unknown option %s\n", opt.c_str());
            return std::nullopt;
        }
    }
    if (units.empty())
        return std::nullopt;
    for (const auto& u : units)
        if (u.options.ip.empty()) {
            std::fprintf(stderr, "every unit needs --address\n");
            return std::nullopt;
        }
    return units;
}

} // namespace

int main(int argc, char** argv)
{
    // Exit code 2 stands for arguments that do not read, 1 for units that could not be started.
    const auto args = parse(argc, argv);
    if (!args) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    // Declared outside the try block so the units live on through the loop below. If a later unit
    // throws, returning from main destroys those already built.
    std::vector<std::unique_ptr<FakeTqUnit>> units;
    try {
        for (const auto& a : *args) {
            units.push_back(std::make_unique<FakeTqUnit>(a.options));
            if (a.presets) {
                units.back()->setPresetFiles(*a.presets);
                units.back()->setDefaultFile(a.presets->front());
            }
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    for (const auto& u : units)
        std::printf("%s \"%s\" at %s (discovery port %u)\n",
                    u->model() == FakeTqUnit::Model::TQ508RW ? "TQ508RW" : "TQ61W", u->name().c_str(), u->ip().c_str(),
                    FakeTqUnit::kDiscoveryPort);
    // Into a pipe or file stdout is fully buffered, so without the flush a waiting reader would
    // not see that the units are up.
    std::fflush(stdout);

    // From here on either signal just sets g_stop. The loop then ends at its next check, after the
    // current pass and its sleep, and the totals still get printed.
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    // For each unit, how many entries of its request list were already handled; the same index is
    // used in units, seen and polls.
    std::vector<std::size_t> seen(units.size(), 0);
    std::vector<std::size_t> polls(units.size(), 0);
    while (!g_stop) {
        for (std::size_t i = 0; i < units.size(); ++i) {
            // A copy of the list, walked from the first unseen entry: with seen at 3 and five
            // entries, entries 3 and 4 are handled and seen becomes 5. This relies on the list
            // only growing.
            const auto record = units[i]->requests();
            for (std::size_t k = seen[i]; k < record.size(); ++k) {
                // Matches the whole ops text, so a request that names getVolumeDb along with
                // something else is still printed.
                if (record[k].ops == "getVolumeDb") {
                    ++polls[i];
                    continue;
                }
                std::printf("%s <- %s:%u %s\n", units[i]->ip().c_str(), record[k].fromIp.c_str(), record[k].fromPort,
                            record[k].ops.empty() ? "(no ops)" : record[k].ops.c_str());
            }
            // Takes the size of the copy just walked, not a fresh count, so a request that arrived
            // meanwhile is picked up on the next pass instead of being skipped.
            seen[i] = record.size();
        }
        std::fflush(stdout);
        // A person reads this output: a quarter second is prompt enough.
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    for (std::size_t i = 0; i < units.size(); ++i)
        std::printf("%s: %zu level polls\n", units[i]->ip().c_str(), polls[i]);
    return 0;
}
