// The console block that the service shell prints before each log line.
#include "baselib/console_block.h"

#include "baselib/ThreadText.h"

namespace qimo {

// Builds the whole block as one string, which the print function then writes and flushes, so both
// share a single layout.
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
    // The explicit size writes text holding a null character in full; the fwrite result is
    // ignored, so a failed write goes unreported to the caller.
    std::fwrite(block.data(), 1, block.size(), out);
    std::fflush(out);
}

} // namespace qimo
