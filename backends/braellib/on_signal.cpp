// Ctrl+C handler of brael.
#include "backends/braellib/on_signal.h"

#include <csignal>
#include <unistd.h>

#include "backends/baselib/base_ad_service.h"

void on_signal(int sig)
{
    if (sig != SIGINT)
        return;
    static const char text[] = "Catch Exit-signal, Goto Exit\n";
    // Only async-signal-safe calls here: write(2), a lock-free atomic and the eventfd's write(2).
    const ssize_t n = ::write(STDERR_FILENO, text, sizeof text - 1);
    (void)n;
    base_ad_service::request_exit();
}

bool install_on_signal()
{
    // Made here, so the handler never runs its first construction.
    base_ad_service::exit_flag();
    base_ad_service::exit_wake();
    struct sigaction sa {
    };
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    return ::sigaction(SIGINT, &sa, nullptr) == 0;
}
