// UDP socket of the DHCP server: bound on the server port, limited to one card, wakeable from stop.
//
// Requests arrive as broadcasts, so the socket is bound to the wildcard address (or an injected
// one) and datagrams that came in on any other card are dropped (IP_PKTINFO). Replies leave
// through the same card with the card's address as source, also to 255.255.255.255.
// One thread receives; another may call wake() to end a blocked receive. open() and close()
// belong to the owner: the socket is closed there, once.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

class DhcpSocket
{
public:
    struct Options {
        std::uint32_t bindAddress = 0; // host byte order; 0 is every address
        std::uint16_t port = 67;
        unsigned cardIndex = 0;          // interface index; 0 takes datagrams from every card
        std::uint32_t sourceAddress = 0; // source of the replies; 0 lets the system choose
    };

    enum class Step { None, Open, Options, Bind };

    struct OpenResult {
        bool ok = false;
        Step failedStep = Step::None;
        int error = 0; // errno of the failed step
    };

    enum class Status { Datagram, Stopped, Interrupted, Error };

    struct Received {
        Status status = Status::Error;
        std::size_t size = 0;
        int error = 0;
    };

    DhcpSocket() = default;
    ~DhcpSocket();
    DhcpSocket(const DhcpSocket&) = delete;
    DhcpSocket& operator=(const DhcpSocket&) = delete;

    // Opens, sets SO_BROADCAST and IP_PKTINFO, and binds. On failure nothing stays open.
    OpenResult open(const Options& options);
    bool isOpen() const { return m_fd >= 0; }
    // The port actually bound (useful when 0 was asked for).
    std::uint16_t localPort() const;

    // Waits for the next datagram from the chosen card, or for wake(). After wake() every call
    // returns Stopped until the socket is closed.
    Received receive(std::uint8_t* buffer, std::size_t capacity);

    // Sends one datagram out of the chosen card; returns 0 or the errno.
    int send(const std::uint8_t* data, std::size_t size, std::uint32_t address, std::uint16_t port);

    // Ends a blocked or later receive. Safe from any thread while the socket is open.
    void wake();

    void close();

private:
    int m_fd = -1;
    int m_wakeFd = -1;
    Options m_options;
};

} // namespace platform
