// Stand-in for the GUI's link server on loopback: accepts one backend, sends and collects bytes.
#pragma once

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace fakes {

// Plain POSIX sockets, no threads: every wait polls with a limit, so a test never hangs.
// The socket is bound at construction and listens only on listen(), so a test can hold the
// port while "no GUI listens yet".
class FakeGuiServer {
public:
    explicit FakeGuiServer(const std::string& address = "127.0.0.1", uint16_t port = 0);
    ~FakeGuiServer();

    FakeGuiServer(const FakeGuiServer&) = delete;
    FakeGuiServer& operator=(const FakeGuiServer&) = delete;

    bool isBound() const { return m_listenFd >= 0; }
    uint16_t port() const { return m_port; }

    bool listen(int backlog = 8);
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

private:
    // One poll and read; false on end of stream or error.
    bool readSome(std::chrono::milliseconds limit);

    int m_listenFd = -1;
    int m_clientFd = -1;
    uint16_t m_port = 0;
    uint16_t m_clientPort = 0;
    bool m_clientClosed = false;
    std::string m_received;
};

} // namespace fakes
