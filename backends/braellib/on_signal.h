// Ctrl+C handler of brael: asks the run loop to end.
#pragma once

void on_signal(int sig);
// Installs on_signal for SIGINT; false when it could not be installed.
bool install_on_signal();
