// Stand-in for the GUI's link server on loopback: one backend link driven step by step, or several
// (a backend with more than one session) pumped together.
#pragma once

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace fakes {

// Plain POSIX sockets, no threads: every wait polls with a limit, so a test never hangs.
// The socket is bound at construction and listens only on listen(), so a test can hold the
// port while "no GUI listens yet". A test uses one style: acceptClient() and the calls after it
// for a single link, or pump() and the numbered links (FakeGuiHub listens at once for those).
class FakeGuiServer
{
public:
    explicit FakeGuiServer(const std::string& address = "127.0.0.1", uint16_t port = 0);
    ~FakeGuiServer();

    FakeGuiServer(const FakeGuiServer&) = delete;
    FakeGuiServer& operator=(const FakeGuiServer&) = delete;

    bool isBound() const { return m_listenFd >= 0; }
    uint16_t port() const { return m_port; }

    bool listen(int backlog = 8);
    bool isListening() const { return m_listening; }
    // Closes the listening socket; an accepted client stays.
    void stopListening();

    // Takes the next client off the queue (replacing a previous one); false when none came.
    bool acceptClient(std::chrono::milliseconds limit);
    bool hasClient() const { return m_clientFd >= 0; }
    // The client's own port, as the server sees it.
    uint16_t clientPort() const { return m_clientPort; }

    // Writes all bytes to the client.
    bool send(const std::string& bytes);
    // Collects the client's bytes until done(all bytes so far) holds or the limit passes.
    bool waitReceived(const std::function<bool(const std::string&)>& done, std::chrono::milliseconds limit);
    bool waitReceivedAtLeast(std::size_t count, std::chrono::milliseconds limit);
    const std::string& received() const { return m_received; }
    // Collects until at least count complete link messages have arrived (they stay received).
    bool waitMessages(std::size_t count, std::chrono::milliseconds limit);
    // Cuts the complete link messages off the front of what was received, in order.
    std::vector<nlohmann::json> takeMessages();
    // Writes one message as the GUI's senders do: its compact text, nothing in between.
    bool sendMessage(const nlohmann::json& msg);
    void clearReceived() { m_received.clear(); }

    // Drops the link to the client, as the GUI does when it quits.
    void closeClient();
    // Ends only the server's sending side: the client sees the end of the stream, while what it
    // still writes can be received.
    void closeSending();
    // True once the client has closed its side (end of stream seen) within the limit.
    bool waitClientClosed(std::chrono::milliseconds limit);

    // --- several links, numbered in accept order; each keeps every message it delivered ---
    // Accepts waiting backends and reads what every link sent, for up to `limit`.
    void pump(std::chrono::milliseconds limit);
    // Pumps for the whole duration (to see that nothing more arrives).
    void pumpFor(std::chrono::milliseconds duration);
    // Pumps until pred() holds or the limit passes; returns pred().
    bool waitUntil(const std::function<bool()>& pred, std::chrono::milliseconds limit);

    std::size_t linkCount() const { return m_links.size(); }
    // The link whose BindCfgs announced this model word ("TQ508RW"); -1 while none did.
    int linkOf(const std::string& model) const;
    // Every complete message of the link so far, in arrival order.
    const std::vector<nlohmann::json>& messages(int link) const;
    // Messages of the link with this command code (and this device address, when not empty).
    std::vector<nlohmann::json> messages(int link, int fid, const std::string& address = {}) const;
    // Raw bytes of the link so far (the report of one device comes in one write).
    const std::string& bytes(int link) const;

    bool send(int link, const std::string& text);
    // Closes the link as the GUI does when it quits.
    void closeLink(int link);
    // The backend closed its side of the link.
    bool peerClosed(int link) const;

    // The command code and the device address of a message (-1 and "" when it has none).
    static int fidOf(const nlohmann::json& msg);
    static std::string addressOf(const nlohmann::json& msg);

private:
    struct Link;

    // One poll and read; false on end of stream or error.
    bool readSome(std::chrono::milliseconds limit);
    void acceptLinks();
    void readLink(Link& link);

    int m_listenFd = -1;
    int m_clientFd = -1;
    uint16_t m_port = 0;
    uint16_t m_clientPort = 0;
    bool m_clientClosed = false;
    bool m_listening = false;
    std::string m_received;
    std::vector<std::unique_ptr<Link>> m_links;
};

} // namespace fakes
