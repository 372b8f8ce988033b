// Two private network namespaces joined by a veth pair, made and removed by a test.
#include "tests/support/NamespacePair.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <thread>
#include <vector>

namespace fakes {

// Builds a small two-sided test network by running ip commands through a shell, and runs code
// inside either side. The constructor works through its steps in order and stops at the first
// failure, keeping that command and its output as the error. The destructor deletes both
// namespaces whatever the outcome, and runIn enters one by name on a thread of its own.
int runCommand(const std::string& command, std::string* output)
{
    std::FILE* p = ::popen((command + " 2>&1").c_str(), "r");
    if (p == nullptr)
        return -1;
    std::string text;
    std::array<char, 512> buf{};
    while (std::fgets(buf.data(), int(buf.size()), p) != nullptr)
        text += buf.data();
    const int status = ::pclose(p);
    if (output != nullptr)
        *output = text;
    // A command ended by a signal has no exit status and gives -1, as a failed popen does.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

NamespacePair::NamespacePair(const std::string& tag, const std::string& serverCidr, const std::string& clientCidr,
                             const std::string& prefix)
    : m_server(prefix + "-s-" + tag), m_client(prefix + "-c-" + tag)
{
    // The order matters: the link needs both namespaces, and the addresses need the link.
    std::vector<std::string> steps = {
        "ip netns add " + m_server,
        "ip netns add " + m_client,
        "ip link add vsrv netns " + m_server + " type veth peer name vcli netns " + m_client,
        "ip -n " + m_server + " addr add " + serverCidr + " dev vsrv",
        "ip -n " + m_server + " link set lo up",
        "ip -n " + m_server + " link set vsrv up",
        "ip -n " + m_client + " link set lo up",
        "ip -n " + m_client + " link set vcli up",
    };
    if (!clientCidr.empty())
        steps.push_back("ip -n " + m_client + " addr add " + clientCidr + " dev vcli");
    for (const std::string& step : steps) {
        std::string out;
        if (runCommand(step, &out) != 0) {
            m_error = step + ": " + out;
            return;
        }
    }
    m_ok = true;
}

NamespacePair::~NamespacePair()
{
    // The veth pair needs no step of its own, since it goes with its namespace. Failures are
    // ignored, as the constructor may have stopped early.
    runCommand("ip netns del " + m_client);
    runCommand("ip netns del " + m_server);
}

bool NamespacePair::runIn(const std::string& ns, const std::function<void()>& fn)
{
    bool entered = false;
    // setns moves only the calling thread, so the caller stays in its own namespace. fn must not
    // throw, because an exception leaving a thread ends the program.
    std::thread t([&] {
        const int fd = ::open(("/run/netns/" + ns).c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return;
        entered = ::setns(fd, CLONE_NEWNET) == 0;
        ::close(fd);
        if (entered)
            fn();
    });
    t.join();
    return entered;
}

} // namespace fakes
