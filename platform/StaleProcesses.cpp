// Stale-process cleanup (Linux: /proc/<pid>/exe and status, pidfd where the kernel has it).
#include "platform/StaleProcesses.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <set>
#include <sys/syscall.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace platform {

namespace {

// Finds processes by the file they run and the user they belong to, kills them and waits for their
// end. The given paths are resolved into a set, and numeric /proc entries are matched by user and
// by their exe link. Killing follows a fixed order: take a handle, match again, signal, then wait
// against one shared deadline. Processes can vanish at any moment, so an entry that can no longer
// be read counts as no match, or as gone, not as an error.
std::string canonicalPath(const std::string& path)
{
    std::error_code ec;
    auto p = std::filesystem::absolute(path, ec);
    if (ec)
        return path;
    auto c = std::filesystem::weakly_canonical(p, ec);
    return ec ? p.lexically_normal().string() : c.string();
}

std::string systemMessage(int err)
{
    return std::error_code(err, std::generic_category()).message();
}

// A process handle that survives pid reuse; -1 where the kernel has no pidfd.
int openPidFd(int pid)
{
#ifdef SYS_pidfd_open
    // A kernel without the call answers -1 here too, so callers can treat both builds alike.
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    errno = ENOSYS;
    return -1;
#endif
}

int sendKill(int pid, int pidFd)
{
#ifdef SYS_pidfd_send_signal
    if (pidFd >= 0)
        return static_cast<int>(::syscall(SYS_pidfd_send_signal, pidFd, SIGKILL, nullptr, 0));
#else
    (void)pidFd;
#endif
    return ::kill(pid, SIGKILL);
}

bool isTarget(int pid, const std::set<std::string>& targets, long uid)
{
    // An unreadable user is -1 and matches no real user.
    if (processUid(pid) != uid)
        return false;
    const std::string exe = processExecutable(pid);
    return !exe.empty() && targets.count(exe) != 0;
}

} // namespace

std::string processExecutable(int pid)
{
    const std::string link = "/proc/" + std::to_string(pid) + "/exe";
    std::string buf(4096, '\0');
    const ssize_t n = ::readlink(link.c_str(), buf.data(), buf.size());
    // readlink gives no sign of truncation, so a result that fills the buffer counts as
    // unreadable.
    if (n <= 0 || static_cast<size_t>(n) >= buf.size())
        return {};
    buf.resize(static_cast<size_t>(n));
    static const std::string deleted = " (deleted)";
    if (buf.size() > deleted.size() && buf.compare(buf.size() - deleted.size(), deleted.size(), deleted) == 0)
        buf.resize(buf.size() - deleted.size());
    return buf;
}

long processUid(int pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("Uid:", 0) == 0) {
            char* end = nullptr;
            // strtol skips the blank after the label and stops after the first number, the real
            // user id: from "Uid: 1000 0 0 0" it takes 1000.
            const long uid = std::strtol(line.c_str() + 4, &end, 10);
            return end == line.c_str() + 4 ? -1 : uid;
        }
    }
    return -1;
}

bool processGone(int pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    if (!std::getline(in, stat))
        return true;
    // The state follows the command name, which is in parentheses and may itself hold ") ".
    const auto close = stat.rfind(')');
    if (close == std::string::npos || close + 2 >= stat.size())
        return false;
    // In "42 (a) b) Z 1" the last ')' is at index 8 and the state at index 10.
    const char state = stat[close + 2];
    // A killed process keeps its /proc entry as 'Z' until its parent reaps it; waiting for the
    // entry to vanish could use up the whole deadline.
    return state == 'Z' || state == 'X';
}

std::vector<int> findProcessesRunning(const std::vector<std::string>& executables)
{
    std::set<std::string> targets;
    for (const auto& e : executables)
        targets.insert(canonicalPath(e));
    std::vector<int> found;
    DIR* dir = ::opendir("/proc");
    if (dir == nullptr)
        return found;
    const long uid = static_cast<long>(::getuid());
    const int self = static_cast<int>(::getpid());
    while (dirent* entry = ::readdir(dir)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        // The whole name must be a positive number: "self" has no digits and is passed over.
        if (end == entry->d_name || *end != '\0' || pid <= 0 || pid == self)
            continue;
        if (isTarget(static_cast<int>(pid), targets, uid))
            found.push_back(static_cast<int>(pid));
    }
    ::closedir(dir);
    return found;
}

StaleEndResult endProcessesRunning(const std::vector<std::string>& executables, std::chrono::milliseconds wait)
{
    StaleEndResult result;
    std::set<std::string> targets;
    for (const auto& e : executables)
        targets.insert(canonicalPath(e));
    const long uid = static_cast<long>(::getuid());

    struct Victim {
        int pid;
        int fd;
    };
    std::vector<Victim> victims;
    for (int pid : findProcessesRunning(executables)) {
        const int fd = openPidFd(pid);
        // Checked again once the handle is held, so a pid reused meanwhile is never hit.
        if (!isTarget(pid, targets, uid)) {
            if (fd >= 0)
                ::close(fd);
            continue;
        }
        // ESRCH means the process has already ended, which is no error. Either way the pid joins
        // the victims, and the wait below sorts it into ended or still running.
        if (sendKill(pid, fd) != 0 && errno != ESRCH) {
            result.errors.push_back("kill " + std::to_string(pid) + ": " + systemMessage(errno));
        }
        victims.push_back({pid, fd});
    }

    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (const Victim& v : victims) {
        for (;;) {
            // Looked at before the deadline, so a victim whose turn comes after the time is up
            // still gets one check.
            if (processGone(v.pid)) {
                result.ended.push_back(v.pid);
                break;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                result.stillRunning.push_back(v.pid);
                break;
            }
            if (v.fd >= 0) {
                // Wakes as soon as the process ends; the 50 ms cap has /proc looked at again
                // regardless.
                pollfd p{v.fd, POLLIN, 0};
                ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 50)));
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
        if (v.fd >= 0)
            ::close(v.fd);
    }
    return result;
}

} // namespace platform
