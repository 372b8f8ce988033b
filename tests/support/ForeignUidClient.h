// A loopback client run under another uid (a forked child), for tests of the same-user check.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string>

namespace fakes {

// Needs root to change uid; canRun() says whether this process may. The child only makes
// system calls between fork and _exit, so it is safe in a program with threads.
class ForeignUidClient
{
public:
    enum class Outcome { Running, ClosedByServer, StillOpen, Failed };

    static bool canRun();

    ForeignUidClient() = default;
    ~ForeignUidClient();
    ForeignUidClient(const ForeignUidClient&) = delete;
    ForeignUidClient& operator=(const ForeignUidClient&) = delete;

    // How the child connects. By default from 127.0.0.1 and any free port, and it keeps the link
    // open after writing.
    struct Source {
        std::string address;     // the child's own end ("127.0.0.2"); empty: any
        uint16_t port = 0;       // its source port; 0: any
        bool closeAfter = false; // close right after writing, leaving an orphaned socket
    };

    // Forks the child: it takes uid/gid `uid`, connects to 127.0.0.1:port, writes `bytes`, then
    // waits up to `limit` for the server to close the link (or, with closeAfter, closes at once
    // and ends; localPort() is then readable once poll() says it ended).
    bool start(uint16_t port, uint32_t uid, const std::string& bytes, std::chrono::milliseconds limit);
    bool start(uint16_t port, uint32_t uid, const std::string& bytes, std::chrono::milliseconds limit,
               const Source& source);
    // Blocks until the child has ended (a closeAfter child ends once its bytes are written).
    Outcome wait();
    // Non-blocking: Running until the child has ended.
    Outcome poll();
    // The child's own port once it connected (0 before or on failure); non-blocking.
    uint16_t localPort();

private:
    Outcome ended(int status);

    pid_t m_pid = -1;
    int m_pipe = -1;
    uint16_t m_localPort = 0;
    Outcome m_outcome = Outcome::Running;
};

} // namespace fakes
