// Built-in DHCP server of the GUI: hands out addresses to devices on one directly connected card.
//
// One process-wide object (instance()) with one worker thread. start() finds the card of the
// given address, binds the server port and starts the thread; stop() wakes the thread, joins it
// and closes the socket. Every acknowledged address is reported through the callback, on the
// server thread. Tests build their own object with injected ports, addresses and adapter list.
#pragma once

#include "orvikview/app/dhcp/DhcpProtocol.h"
#include "platform/AdapterMask.h"
#include "platform/DhcpSocket.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

class FileLogger;

// Result of start and configure: whether the server runs, and a report for the operator.
struct DhcpStartResult {
    bool ok = false;
    std::string text;
};

class DhcpServer
{
public:
    using LeaseCallback = std::function<void(const std::string& address)>;
    using AdapterLookup = std::function<std::optional<platform::AdapterAddress>(std::uint32_t address)>;
    // Console output: stream 1 is the standard output, 2 the error output; text ends as printed.
    using ConsoleSink = std::function<void(int stream, const std::string& text)>;

    struct Options {
        std::string bindAddress = "0.0.0.0";
        std::uint16_t serverPort = 67;
        std::uint16_t clientPort = 68;
        std::string broadcastAddress = "255.255.255.255";
        std::function<std::string()> hostName; // empty: the machine's host name
        AdapterLookup adapterLookup;           // empty: the system's interface list
        ConsoleSink console;                   // empty: stdout and stderr
    };

    // --- construction ---
    static DhcpServer& instance();
    DhcpServer();
    explicit DhcpServer(Options options);
    virtual ~DhcpServer();
    DhcpServer(const DhcpServer&) = delete;
    DhcpServer& operator=(const DhcpServer&) = delete;

    // --- control (GUI thread) ---
    // Refused while running. On success the socket is bound and the thread serves; on failure
    // the text says why (no mask, bad mask, port taken or not permitted) and nothing runs.
    virtual DhcpStartResult start(const std::string& serverAddress);
    // Wakes and joins the thread and closes the socket; the lease table of the run is gone.
    virtual void stop();
    // True from a successful start until stop, also when the thread has ended on a failure.
    virtual bool isRunning() const;
    // Replaces the lease report; an empty function puts the default printer back.
    virtual void setCallback(LeaseCallback callback);
    // Also writes the server's lines to this log (the GUI's); set it before start. May be null.
    void setLogger(FileLogger* logger);

    std::uint32_t leaseSeconds() const { return m_leaseSeconds; }

private:
    DhcpStartResult configure();
    std::string subnetMask(const std::string& address);
    DhcpStartResult openSocket();
    void threadEntry();
    void serve();
    void handleRequest(const std::uint8_t* datagram, std::size_t length, const dhcp::ServerConfig& config,
                       std::vector<dhcp::Lease>& table);
    void print(int stream, const std::string& text, bool failure = false);
    void printLine(const std::string& text);
    void printFailure(int code, const std::string& message);
    void report(const std::string& address);

    // --- configuration ---
    const Options m_options;
    const std::uint32_t m_leaseSeconds = dhcp::kLeaseSeconds;

    // --- state of the GUI thread ---
    std::atomic<bool> m_running{false};
    std::string m_serverAddress;
    std::string m_rangeStart;
    std::string m_rangeEnd;
    std::string m_mask;
    std::optional<platform::AdapterAddress> m_card;
    std::thread m_thread;

    // --- shared with the server thread ---
    platform::DhcpSocket m_socket;
    std::mutex m_callbackMutex;
    LeaseCallback m_newLeaseCallback;
    std::atomic<FileLogger*> m_logger{nullptr};

    // --- state of the server thread; kept between runs ---
    std::optional<std::uint32_t> m_lastOffered;
};
