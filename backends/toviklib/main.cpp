// tovik: the backend of the LN31, LN57 and LN93 processors, on serial ports and the network.
#include "backends/qimo/PortManager.h"
#include "backends/qimo/SessionOwner.h"
#include "backends/toviklib/session/LnOptions.h"
#include "backends/toviklib/session/TovikSettings.h"
#include "backends/toviklib/session/lnbox.h"
#include "common/AppConfig.h"
#include "common/CrashDump.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>

namespace {

void onPortsClosed()
{
    std::fputs("Close ports...\n", stdout);
    std::fflush(stdout);
}

} // namespace

int main()
{
    CrashDump::install("TovikApp");
    // A write on a link the GUI just closed must end that link, not the program.
    std::signal(SIGPIPE, SIG_IGN);

    AppConfig& config = AppConfig::instance();
    tovik::applySettings(config.intValue("[backend_zelmar_ln_vol_start]"),
                         config.intValue("[backend_zelmar_ln_vol_ms]"),
                         config.intValue("[backend_zelmar_ln_lang_idx]"));

    // The owner runs the box's loop on a thread of its own and shuts the box down before it goes.
    auto box = qimo::SessionOwner<lnbox>::make(tovik::LnOptions::fromEnvironment());
    box.runLoop();
    box.joinLoop();

    PortManager::instance().stopAll(onPortsClosed);
    // An import thread still waiting wakes when its port stops; it must be done before the box goes.
    box->waitDetached();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::fputs("TovikApp Close...", stdout);
    std::fflush(stdout);
    box.reset();
    return 0;
}
