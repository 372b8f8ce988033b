// Stand-in for the GUI's link server that serves several backend links at once (sevra has two).
#pragma once

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace fakes {

// Plain POSIX sockets and no thread: pump() accepts and reads with a time limit, so a test
// never hangs. Links are numbered in accept order; each keeps every message it delivered.
class FakeGuiHub {
public:
    explicit FakeGuiHub(const std::string& address = "127.0.0.1");
    ~FakeGuiHub();
    FakeGuiHub(const FakeGuiHub&) = delete;
    FakeGuiHub& operator=(const FakeGuiHub&) = delete;

    bool isListening() const { return m_listenFd >= 0; }
    uint16_t port() const { return m_port; }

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
    void accept();
    void read(Link& link);

    int m_listenFd = -1;
    uint16_t m_port = 0;
    std::vector<std::unique_ptr<Link>> m_links;
};

} // namespace fakes
