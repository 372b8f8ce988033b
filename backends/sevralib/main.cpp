// sevra: the backend of the TQ508RW and TQ61W units, one session per model on its own GUI link.
#include "backends/qimo/PortManager.h"
#include "backends/qimo/SessionOwner.h"
#include "backends/sevralib/session/SessionOptions.h"
#include "backends/sevralib/session/TQ508rwBox.h"
#include "backends/sevralib/session/TQ61wBox.h"
#include "common/CrashDump.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>

namespace {

void onPortsClosed()
{
    std::fputs("AppMain Close ports...\n", stdout);
    std::fflush(stdout);
}

} // namespace

int main()
{
    CrashDump::install("SevraApp");
    // A write on a link the GUI just closed must end that link, not the program.
    std::signal(SIGPIPE, SIG_IGN);

    const sevra::SessionOptions options = sevra::SessionOptions::fromEnvironment();
    auto box508 = qimo::SessionOwner<TQ508rwBox>::make(options);
    auto box61 = qimo::SessionOwner<TQ61wBox>::make(options);
    box508.runLoop();
    box61.runLoop();

    // Each loop ends when its link drops (or at once when its link could not be made).
    box508.joinLoop();
    box61.joinLoop();

    // Nothing the sessions started may outlive the ports it uses.
    box508->waitDetached();
    box61->waitDetached();
    PortManager::instance().stopAll(onPortsClosed);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::fputs("App Close...", stdout);
    std::fflush(stdout);

    box61.reset();
    box508.reset();
    return 0;
}
