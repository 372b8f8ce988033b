// The console block that the service shell prints before each log line.
#include "backends/baselib/console_block.h"

#include <fmt/format.h>

#include "backends/baselib/ThreadText.h"

namespace qimo {

// Builds multi-line text blocks for a stdio stream and, separately, prints single lines through
// one process-wide repeat_gate. print_console_block formats with console_block and does not
// consult the gate, so its blocks are not rate limited. print_limited asks the gate for a verdict
// on its line, while print_suppressed collects the counts of windows closed by the time its caller
// gives. Both word those counts through suppressed_text.
std::string console_block(bool error, const std::string& file, int line, const std::string& function,
                          const std::string& text)
{
    std::string out = "\n";
    out += error ? "{Console ERROR:\n" : "{Console INFO:\n";
    out += "[TID:(" + thread_text() + ")]\n";
    out += "[FILE:" + file + "]\n";
    out += "[LINE:(" + std::to_string(line) + ")]\n";
    out += "[Fn:" + function + "]\n";
    out += "***** " + text + "\n";
    return out;
}

void print_console_block(std::FILE* out, bool error, const std::string& file, int line, const std::string& function,
                         const std::string& text)
{
    const std::string block = console_block(error, file, line, function, text);
    std::fwrite(block.data(), 1, block.size(), out);
    std::fflush(out);
}

repeat_gate& console_gate()
{
    // Made on first use with the gate's defaults, 60 s and 256 keys; C++ makes this initialisation
    // thread-safe.
    static repeat_gate g_gate;
    return g_gate;
}

std::string suppressed_text(const std::string& kind, uint64_t count, repeat_gate::clock::duration window)
{
    return fmt::format("({} more lines of [{}] not written in the last {} s)", count, kind,
                       std::chrono::duration_cast<std::chrono::seconds>(window).count());
}

void print_limited(std::FILE* out, const std::string& kind, const std::string& line)
{
    repeat_gate& gate = console_gate();
    const auto v = gate.pass(kind, 1, repeat_gate::clock::now());
    // The count belongs to the window that closed before this line, so it is printed first.
    if (v.suppressed > 0)
        std::fprintf(out, "%s\n", suppressed_text(kind, v.suppressed, gate.window()).c_str());
    if (v.write)
        std::fputs(line.c_str(), out);
}

void print_suppressed(repeat_gate::clock::time_point now)
{
    repeat_gate& gate = console_gate();
    for (const auto& s : gate.due(now))
        std::fprintf(stderr, "%s\n", suppressed_text(s.key, s.suppressed, gate.window()).c_str());
}

} // namespace qimo
