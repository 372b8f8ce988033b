// Ends processes left over from an earlier run: same user, and running one of the given executables.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace platform {

// What /proc/<pid>/exe points at, with a " (deleted)" mark of a replaced file dropped; empty when
// it cannot be read (the process is gone, or belongs to a user whose processes we may not see).
std::string processExecutable(int pid);

// Real user id of the process, or -1 when it cannot be read.
long processUid(int pid);

// True when no process has this pid any more, or it has ended and only waits to be reaped.
bool processGone(int pid);

// Pids of the processes of the calling user (the caller excluded) whose executable is one of
// executables. Paths are compared after making them absolute and canonical, never by name alone.
std::vector<int> findProcessesRunning(const std::vector<std::string>& executables);

struct StaleEndResult {
    std::vector<int> ended;        // signalled and gone within the wait
    std::vector<int> stillRunning; // signalled, or not signallable, and still there at the deadline
    std::vector<std::string> errors;
};

// Kills (SIGKILL) every process that findProcessesRunning names and waits up to `wait` for all of
// them to be gone, so a backend started afterwards can never meet a stale one.
StaleEndResult endProcessesRunning(const std::vector<std::string>& executables, std::chrono::milliseconds wait);

} // namespace platform
