// Crash report of the program: a fatal signal or std::terminate leaves coreDump/<name>_(time)_<tid>.dmp.
#include "common/CrashDump.h"

#include "platform/CrashHandler.h"

#include <ctime>
#include <mutex>

namespace {

// Function-local statics: usable from any static initialiser, alive until exit.
std::mutex& nameMutex()
{
    static std::mutex g_mutex;
    return g_mutex;
}

std::string& storedName()
{
    static std::string g_name = "App";
    return g_name;
}

} // namespace

bool CrashDump::install(const std::string& name, const std::string& folder)
{
    std::lock_guard<std::mutex> lock(nameMutex());
    storedName() = name;
    // The handler cannot take this lock; it reads the copy the platform layer keeps.
    return platform::CrashHandler::install(folder, name);
}

std::string CrashDump::dumpName()
{
    std::lock_guard<std::mutex> lock(nameMutex());
    return storedName();
}

std::string CrashDump::timeStamp()
{
    // The same clock as the crash handler: time() reads a coarser clock that can lag a second edge.
    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    const std::time_t now = ts.tv_sec;
    std::tm tm{};
    localtime_r(&now, &tm);
    char buf[32];
    const size_t n = std::strftime(buf, sizeof buf, "(%Y_%m_%d_%H_%M_%S)", &tm);
    return std::string(buf, n);
}
