// The real brael program in a network namespace of the test's own, with a fake GUI and an
// announcement sender. Header-only: used by the program tests and the VLC test.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/PollUntil.h"
#include "tests/support/TempFolder.h"

extern char** environ;

namespace brael_rig {

using fakes::readFile;

inline int countOf(const std::string& text, const std::string& what)
{
    int n = 0;
    for (auto p = text.find(what); p != std::string::npos; p = text.find(what, p + 1))
        ++n;
    return n;
}

// Moves the calling thread (and what it starts later) into a new network namespace with lo up,
// multicast on lo and the multicast range routed there. Call before any socket or thread.
// Returns an empty text on success, else why it could not be made.
inline std::string enterNetworkNamespace()
{
    if (::unshare(CLONE_NEWNET) != 0)
        return std::string("unshare(CLONE_NEWNET): ") + std::strerror(errno);
    for (const char* cmd : {"ip link set lo up", "ip link set lo multicast on", "ip route add 224.0.0.0/4 dev lo"})
        if (std::system(cmd) != 0)
            return std::string("failed: ") + cmd;
    return {};
}

// A second interface: a veth pair, v0 192.0.2.1/24 and v1 192.0.2.2/24, inside the namespace.
inline bool addSecondInterface()
{
    return std::system("ip link add v0 type veth peer name v1 && ip addr add 192.0.2.1/24 dev v0 && "
                       "ip addr add 192.0.2.2/24 dev v1 && ip link set v0 up && ip link set v1 up") == 0;
}

// True while some UDP socket is bound to the port (listener open).
inline bool udpPortBound(uint16_t port)
{
    char hex[8];
    std::snprintf(hex, sizeof hex, ":%04X ", port);
    std::istringstream in(readFile("/proc/net/udp"));
    std::string line;
    std::getline(in, line);
    int n = 0;
    while (std::getline(in, line)) {
        std::istringstream row(line);
        std::string slot, local;
        row >> slot >> local;
        if ((local + " ").find(hex) != std::string::npos)
            ++n;
    }
    return n > 0;
}

// The announcement `base` (a fixture) made into stream number i of many: its own multicast group
// and session name, so each number is a stream of its own.
inline std::string numberedStream(const std::string& base, int i)
{
    std::string a = base;
    const std::string group = "c=IN IP4 239.69.1.10/32";
    const std::string session = "s=Stage Left";
    const auto g = a.find(group);
    if (g != std::string::npos)
        a.replace(g, group.size(),
                  "c=IN IP4 239.70." + std::to_string(i / 250 % 256) + "." + std::to_string(i % 250 + 1) + "/32");
    const auto s = a.find(session);
    if (s != std::string::npos)
        a.replace(s, session.size(), "s=Stream " + std::to_string(i));
    return a;
}

// Sends announcements to 239.255.255.255:9875 from one fixed source port over one interface.
class Announcer
{
public:
    explicit Announcer(const std::string& interfaceIp = "127.0.0.1")
    {
        m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        ::inet_pton(AF_INET, interfaceIp.c_str(), &local.sin_addr);
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
        in_addr ifaddr{};
        ::inet_pton(AF_INET, interfaceIp.c_str(), &ifaddr);
        ::setsockopt(m_fd, IPPROTO_IP, IP_MULTICAST_IF, &ifaddr, sizeof ifaddr);
        const int one = 1;
        ::setsockopt(m_fd, IPPROTO_IP, IP_MULTICAST_LOOP, &one, sizeof one);
    }
    ~Announcer() { ::close(m_fd); }
    Announcer(const Announcer&) = delete;
    Announcer& operator=(const Announcer&) = delete;

    bool send(const std::string& datagram)
    {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(9875);
        ::inet_pton(AF_INET, "239.255.255.255", &to.sin_addr);
        return ::sendto(m_fd, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) ==
               static_cast<ssize_t>(datagram.size());
    }

private:
    int m_fd = -1;
};

// The real program in its own temporary working folder, output to files there.
class BraelProcess
{
public:
    BraelProcess(uint16_t linkPort, const std::vector<std::string>& args = {},
                 const std::string& program = BRAEL_PROGRAM)
    {
        char pattern[] = "/tmp/brael-test-XXXXXX";
        if (!::mkdtemp(pattern))
            throw std::runtime_error("BraelProcess: no temporary folder");
        m_folder = pattern;
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            if (std::strncmp(*e, "VELMORA_LINK_PORT=", 18) != 0)
                env.emplace_back(*e);
        env.push_back("VELMORA_LINK_PORT=" + std::to_string(linkPort));
        std::vector<char*> envp;
        for (auto& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        std::vector<std::string> argStore{program};
        argStore.insert(argStore.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : argStore)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        const int out = ::open((m_folder + "/stdout.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const int err = ::open((m_folder + "/stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        m_pid = ::fork();
        if (m_pid == 0) {
            if (::chdir(m_folder.c_str()) != 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0)
                ::_exit(126);
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        ::close(out);
        ::close(err);
        ::close(in);
    }
    ~BraelProcess()
    {
        if (m_pid > 0 && !m_status) {
            ::kill(m_pid, SIGKILL);
            int status = 0;
            ::waitpid(m_pid, &status, 0);
        }
        std::error_code ec;
        std::filesystem::remove_all(m_folder, ec);
    }
    BraelProcess(const BraelProcess&) = delete;
    BraelProcess& operator=(const BraelProcess&) = delete;

    // The exit code once it ended normally within the limit.
    std::optional<int> waitExit(std::chrono::milliseconds limit)
    {
        fakes::pollUntil(
            [&] {
                int status = 0;
                if (!m_status && ::waitpid(m_pid, &status, WNOHANG) == m_pid)
                    m_status = status;
                return m_status.has_value();
            },
            limit);
        if (m_status && WIFEXITED(*m_status))
            return WEXITSTATUS(*m_status);
        return std::nullopt;
    }
    bool running()
    {
        int status = 0;
        if (!m_status && ::waitpid(m_pid, &status, WNOHANG) == m_pid)
            m_status = status;
        return !m_status;
    }
    void interrupt() { ::kill(m_pid, SIGINT); }
    std::string output() const { return readFile(m_folder + "/stdout.txt"); }
    std::string errors() const { return readFile(m_folder + "/stderr.txt"); }
    std::string log() const
    {
        std::string text;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(m_folder + "/logs", ec))
            text += readFile(e.path().string());
        return text;
    }
    bool waitOutput(const std::string& text, std::chrono::milliseconds limit = std::chrono::seconds(10)) const
    {
        return fakes::pollUntil([&] { return output().find(text) != std::string::npos; }, limit);
    }
    bool waitErrors(const std::string& text, std::chrono::milliseconds limit = std::chrono::seconds(10)) const
    {
        return fakes::pollUntil([&] { return errors().find(text) != std::string::npos; }, limit);
    }
    const std::string& folder() const { return m_folder; }
    pid_t pid() const { return m_pid; }

private:
    pid_t m_pid = -1;
    std::optional<int> m_status;
    std::string m_folder;
};

} // namespace brael_rig
