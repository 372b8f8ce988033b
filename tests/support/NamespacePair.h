// Two private network namespaces joined by a veth pair, made and removed by a test.
#pragma once

#include <functional>
#include <string>

namespace fakes {

// Runs a shell command; returns its exit status and fills output with what it printed.
int runCommand(const std::string& command, std::string* output = nullptr);

// "vsrv" in the server's namespace, "vcli" in the client's; both cards and both loopbacks up.
// Needs root; ok() says whether it could be made.
class NamespacePair
{
public:
    // Names are "<prefix>-s-<tag>" and "<prefix>-c-<tag>"; an empty client address leaves vcli
    // without one.
    NamespacePair(const std::string& tag, const std::string& serverCidr, const std::string& clientCidr = "",
                  const std::string& prefix = "velmora-dhcp");
    ~NamespacePair();
    NamespacePair(const NamespacePair&) = delete;
    NamespacePair& operator=(const NamespacePair&) = delete;

    bool ok() const { return m_ok; }
    const std::string& error() const { return m_error; }
    const std::string& server() const { return m_server; }
    const std::string& client() const { return m_client; }

    // Runs fn on a thread that entered the namespace, so the sockets fn makes belong there.
    // False when the namespace could not be entered (fn did not run).
    static bool runIn(const std::string& ns, const std::function<void()>& fn);

private:
    std::string m_server;
    std::string m_client;
    bool m_ok = false;
    std::string m_error;
};

} // namespace fakes
