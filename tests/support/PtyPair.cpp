// Two linked pseudo-terminals made by socat: what one side writes, the other reads, like a null-modem cable.
#include "tests/support/PtyPair.h"

#include "tests/support/PollUntil.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace fakes {

PtyPair::PtyPair()
{
    char pattern[] = "/tmp/ptypair-XXXXXX";
    if (!::mkdtemp(pattern))
        return;
    m_folder = pattern;
    m_a = m_folder + "/A";
    m_b = m_folder + "/B";
    m_ready = spawn();
}

bool PtyPair::spawn()
{
    std::string left = "pty,raw,echo=0,link=" + m_a;
    std::string right = "pty,raw,echo=0,link=" + m_b;
    std::string program = "/usr/bin/socat";
    char* argv[] = {program.data(), left.data(), right.data(), nullptr};
    const int devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    m_pid = ::fork();
    if (m_pid == 0) {
        ::dup2(devNull, 0);
        ::dup2(devNull, 1);
        ::execv(argv[0], argv);
        ::_exit(127);
    }
    ::close(devNull);
    if (m_pid < 0)
        return false;
    std::error_code ec;
    return pollUntil([&] { return std::filesystem::exists(m_a, ec) && std::filesystem::exists(m_b, ec); });
}

bool PtyPair::reopen()
{
    if (m_folder.empty())
        return false;
    hangUp();
    // socat removes its links when it ends; links left by a hard end would make the new ones fail.
    std::error_code ec;
    std::filesystem::remove(m_a, ec);
    std::filesystem::remove(m_b, ec);
    m_ready = spawn();
    return m_ready;
}

PtyPair::~PtyPair()
{
    hangUp();
    std::error_code ec;
    if (!m_folder.empty())
        std::filesystem::remove_all(m_folder, ec);
}

void PtyPair::hangUp()
{
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGTERM);
    int status = 0;
    ::waitpid(m_pid, &status, 0);
    m_pid = -1;
}

} // namespace fakes
