// Crash dump of brael.
#include "backends/braellib/install_dump.h"

#include "platform/CrashHandler.h"

// Hands both jobs to the platform's crash handler: installing it and reporting at once.
bool install_dump(const std::string& path)
{
    return platform::CrashHandler::installPath(path);
}

int dump_filter(int sig)
{
    platform::CrashHandler::reportNow(sig);
    return 1;
}
