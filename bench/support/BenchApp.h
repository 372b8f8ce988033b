// The working folder whose programs a process-level benchmark runs: this build's, or another
// build's named by VELMORA_BENCH_APP_DIR (to measure an older build beside this one).
#pragma once

#include <cstdlib>
#include <string>

namespace bench {

inline std::string appDir(const char* thisBuild)
{
    const char* dir = std::getenv("VELMORA_BENCH_APP_DIR");
    return dir != nullptr && *dir != '\0' ? std::string(dir) : std::string(thisBuild);
}

} // namespace bench
