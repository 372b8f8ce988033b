// Fatal-signal and std::terminate handler that writes a crash report with async-signal-safe calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

class CrashHandler
{
public:
    struct CivilTime {
        int year, month, day, hour, minute, second;
    };

    // Sets the report folder and file-name prefix. The first call also installs the handlers of
    // SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT and std::terminate; later calls replace folder and
    // name only. Each report goes to <folder>/<name>_(%Y_%m_%d_%H_%M_%S)_<tid>.dmp and holds the
    // signal, the thread id, a backtrace and /proc/self/maps; then the default action runs, so a
    // core file can still be made. Returns false when a handler could not be installed.
    static bool install(const std::string& folder, const std::string& name);
    // As install, but every report goes to exactly this path (overwritten by the next one).
    static bool installPath(const std::string& path);
    // Writes a report now, as the handlers do (async-signal-safe); sig 0 reads "std::terminate".
    static void reportNow(int sig);

    // --- pieces of the handler, async-signal-safe and pure, exposed for tests ---
    // Broken-down time of seconds since 1970-01-01 00:00:00 (no time zone applied).
    static CivilTime civilFromSeconds(int64_t seconds);
    // "<folder>/<name>_(%Y_%m_%d_%H_%M_%S)_<tid>.dmp" into out with its NUL; returns the length,
    // or 0 when it does not fit in cap.
    static size_t formatReportPath(char* out, size_t cap, const char* folder, const char* name, const CivilTime& t,
                                   long long tid);

private:
    CrashHandler() = delete;
};

} // namespace platform
