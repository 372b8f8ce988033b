// sevra: the backend of the TQ508RW and TQ61W units, one session per model on its own GUI link.
#include "backends/sevralib/qimo/PortManager.h"
#include "backends/sevralib/session/SessionOptions.h"
#include "backends/sevralib/session/TQ508rwBox.h"
#include "backends/sevralib/session/TQ61wBox.h"
#include "common/CrashDump.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

namespace {

void tq508rwThread(std::shared_ptr<TQ508rwBox> box) { box->run(); }

void tq61wThread(std::shared_ptr<TQ61wBox> box) { box->run(); }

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
    std::vector<std::thread> threads;

    auto box508 = std::make_shared<TQ508rwBox>(options);
    box508->start();
    threads.emplace_back(tq508rwThread, box508);

    auto box61 = std::make_shared<TQ61wBox>(options);
    box61->start();
    threads.emplace_back(tq61wThread, box61);

    // Each loop ends when its link drops (or at once when its link could not be made).
    for (auto& t : threads)
        t.join();

    // Nothing the sessions started may outlive the ports it uses.
    box508->waitDetached();
    box61->waitDetached();
    PortManager::instance().stopAll(onPortsClosed);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::fputs("App Close...", stdout);
    std::fflush(stdout);

    box61.reset();
    box508.reset();
    threads.clear();
    return 0;
}
