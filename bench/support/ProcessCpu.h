// CPU time another process has used, read from /proc, for the process-level benchmarks.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace bench {

struct CpuTimes {
    double user = 0.0;
    double system = 0.0;

    double total() const { return user + system; }
};

// Fields 14 and 15 of /proc/<pid>/stat, after the command name in parentheses; zero when the
// process is gone.
inline CpuTimes cpuOf(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    CpuTimes t;
    if (close == std::string::npos || close + 2 > text.size())
        return t;
    std::istringstream fields(text.substr(close + 2));
    std::string skip;
    for (int i = 3; i < 14; ++i)
        fields >> skip;
    long long utime = 0, stime = 0;
    fields >> utime >> stime;
    const double tick = static_cast<double>(::sysconf(_SC_CLK_TCK));
    t.user = static_cast<double>(utime) / tick;
    t.system = static_cast<double>(stime) / tick;
    return t;
}

// User and system seconds together.
inline double cpuSecondsOf(pid_t pid)
{
    return cpuOf(pid).total();
}

} // namespace bench
