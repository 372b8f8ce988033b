// A child process that takes the instance lock, reports the result over a pipe and then waits
// to be killed, as a running program would hold it.
#pragma once

#include "platform/InstanceLock.h"

#include <string>
#include <sys/types.h>
#include <unistd.h>

// The child's pid (-1 when no child started); `result` is 'A' when it holds the lock, 'F' when refused.
inline pid_t lockInChild(const std::string& path, char& result)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        platform::InstanceLock lock(path);
        const char c = lock.acquire() == platform::InstanceLock::Result::Acquired ? 'A' : 'F';
        (void)!::write(fds[1], &c, 1);
        for (;;)
            ::pause();
    }
    ::close(fds[1]);
    result = 0;
    (void)!::read(fds[0], &result, 1);
    ::close(fds[0]);
    return pid;
}
