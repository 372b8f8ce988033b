// What the fake programs share: reading their list arguments and loopback addresses, and the
// stop signals they wait for.
#pragma once

#include <arpa/inet.h>
#include <signal.h>

#include <cstddef>
#include <string>
#include <vector>

namespace tools {

// "a,b,,c" -> {"a", "b", "c"}: empty items are dropped.
inline std::vector<std::string> splitList(const std::string& text)
{
    std::vector<std::string> out;
    std::size_t from = 0;
    while (from <= text.size()) {
        const std::size_t comma = text.find(',', from);
        const std::string item = text.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
        if (!item.empty())
            out.push_back(item);
        if (comma == std::string::npos)
            break;
        from = comma + 1;
    }
    return out;
}

// An IPv4 address in 127.0.0.0/8: the fakes answer on loopback only.
inline bool isLoopback(const std::string& ip)
{
    in_addr a{};
    return ::inet_pton(AF_INET, ip.c_str(), &a) == 1 && (ntohl(a.s_addr) >> 24) == 127;
}

// SIGINT and SIGTERM, blocked in the calling thread (call it before any thread starts, so only
// the program's own wait takes them) and restored to their default action: a shell starts
// background programs with SIGINT ignored, and an ignored signal is never waited for.
inline sigset_t blockStopSignals()
{
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    ::signal(SIGINT, SIG_DFL);
    ::signal(SIGTERM, SIG_DFL);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    return stopSignals;
}

} // namespace tools
