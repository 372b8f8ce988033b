// The sockets and thread of a fake unit on loopback: what every fake unit shares, whatever its protocol.
#pragma once

#include "tests/support/UnitExchange.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace fakes {

// Binds its UDP and TCP ports on a loopback address of its own, reads datagrams and framed TCP
// messages on one thread, records each as a UnitRequest and answers it by the ReplyRule of its
// ops. What a request means and what the answer says is the handler's business.
class LoopbackTransport
{
public:
    // How TCP bytes are cut into messages and how a reply is framed for the stream.
    struct TcpFraming {
        // Takes the next whole message off the front of the buffer; nullopt while it is incomplete.
        std::function<std::optional<std::string>(std::string& buffer)> next;
        std::function<std::string(const std::string& text)> frame;
    };
    // Each message a 4-byte little-endian length and the text; a length past 1 MiB hands the
    // whole buffer on as one message, so a broken peer is on record instead of stalling the stream.
    static TcpFraming lengthPrefixed();

    struct Options {
        std::string owner = "LoopbackTransport"; // names the fake in errors
        std::string ip;                          // empty: claim a free loopback address
        std::vector<uint16_t> udpPorts;
        std::vector<uint16_t> tcpPorts; // listening ports
        TcpFraming framing = lengthPrefixed();
    };

    struct Handler {
        // Reads the request (fills its json and ops) and makes its effects; false when the unit
        // does not serve it (still on record, never answered). Runs before the request is on
        // record, so a test that saw the request sees its effect.
        std::function<bool(UnitRequest&)> accept;
        // The replies to a served request whose rule says Answer; none for no answer.
        std::function<std::vector<std::string>(const UnitRequest&)> answer;
    };

    // Binds every port (throws std::runtime_error when one cannot be bound) and claims a second
    // loopback address for replies that should come from elsewhere.
    explicit LoopbackTransport(Options options);
    ~LoopbackTransport();
    LoopbackTransport(const LoopbackTransport&) = delete;
    LoopbackTransport& operator=(const LoopbackTransport&) = delete;

    // Starts the thread; the handler is called on it until stop(). Once only.
    void start(Handler handler);
    // Joins the thread; after it no handler runs. Safe to call again.
    void stop();

    const std::string& ip() const { return m_ip; }
    const std::string& otherIp() const { return m_otherIp; }

    void setRule(const std::string& ops, ReplyRule rule); // "" is the rule for every other ops
    void clearRules();

    std::vector<UnitRequest> requests() const;
    std::vector<UnitRequest> requests(const std::string& ops) const;
    std::size_t count(const std::string& ops) const;
    void clearRequests();
    // Waits on the record until pred holds or the time is up; returns whether it held.
    bool waitFor(const std::function<bool(const std::vector<UnitRequest>&)>& pred,
                 std::chrono::milliseconds timeout) const;
    bool waitForCount(const std::string& ops, std::size_t n, std::chrono::milliseconds timeout) const;

private:
    struct Pending;
    struct Conn;

    void run();
    void handleUdp(int fd, uint16_t port);
    void acceptTcp(int listenFd, uint16_t port);
    void readTcp(Conn& conn);
    void handleRequest(UnitTransport transport, uint16_t port, int replyFd, const std::string& toIp, uint16_t toPort,
                       const std::string& bytes);
    void schedule(UnitTransport transport, int fd, const std::string& toIp, uint16_t toPort,
                  const std::vector<std::string>& replies, const ReplyRule& rule);
    void flushDue();

    Options m_options;
    std::string m_ip;
    std::string m_otherIp;

    // sockets (the thread uses them; created in the constructor)
    std::map<int, uint16_t> m_udp;    // fd -> unit port
    std::map<int, uint16_t> m_listen; // fd -> unit port
    int m_claimFd = -1;               // the claim, when the unit does not serve its port
    int m_otherFd = -1;
    int m_wakeFd = -1;
    std::vector<std::unique_ptr<Conn>> m_conns;

    mutable std::mutex m_mutex; // rules, record
    mutable std::condition_variable m_recorded;
    std::map<std::string, ReplyRule> m_rules;
    std::vector<UnitRequest> m_requests;

    Handler m_handler;                               // thread only once started
    std::vector<std::unique_ptr<Pending>> m_pending; // thread only
    bool m_stop = false;                             // thread only, set through m_wakeFd
    std::thread m_thread;
};

} // namespace fakes
