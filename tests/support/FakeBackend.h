// Stand-in for a backend on the GUI's local link: connects, announces, reports, records commands.
#pragma once

#include "common/RtFid.h"
#include "common/RtHeader.h"
#include "common/kyv/dev_headers.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace fakes {

// Plain POSIX socket with one receiver thread, so it can run next to the GUI's event loop in
// the same test: sends go straight out, received messages are collected in the background and
// read with the accessors (from a Qt test, poll them with QTest::qWaitFor).
class FakeBackend
{
public:
    // One message the GUI sent. Messages of a SyncPack batch are recorded one by one, unpacked,
    // with the number of their batch; the batch itself is not recorded as a message.
    struct Message {
        std::string text;    // the message text as it came
        nlohmann::json json; // parsed
        RtHeader header;     // default when the header does not parse
        uint8_t code = 0;    // header fid
        int batch = -1;      // 0-based number of the SyncPack it came in; -1 when sent alone
        int batchSlot = -1;  // position inside that batch
    };

    explicit FakeBackend(uint16_t serverPort, std::string serverAddress = "127.0.0.1");
    ~FakeBackend();
    FakeBackend(const FakeBackend&) = delete;
    FakeBackend& operator=(const FakeBackend&) = delete;

    // --- link ---
    bool connect();
    void close();
    bool isConnected() const { return m_fd >= 0; }
    uint16_t localPort() const { return m_localPort; }
    uint16_t serverPort() const { return m_serverPort; }
    // True once the GUI closed its end (end of stream seen by the receiver).
    bool peerClosed() const { return m_peerClosed.load(); }
    // True when the GUI's end of this link has read every byte sent so far (its kernel receive
    // queue is empty), so a test can make the GUI see chunks one read at a time.
    bool peerHasReadAll() const;

    // --- sending (each returns false when the bytes could not all be written) ---
    bool sendRaw(std::string_view bytes);
    // Writes the bytes in pieces of `chunk` bytes and calls between() after each piece but the
    // last (a Qt test lets the GUI read there).
    bool sendInChunks(std::string_view bytes, std::size_t chunk, const std::function<void()>& between);

    bool announce(const std::string& ty1, const std::string& ty2); // BindCfgs
    bool announceNetKeys(const std::vector<std::string>& keys);    // SupportNetKey
    bool announceUartKeys(const std::vector<std::string>& keys);   // SupportUartKey
    bool reportPhyHeader(const kyv::devheader_ptr& header);
    bool reportVirHeader(const kyv::devheader_ptr& header);

    // A device header record as the backends report them (stat 2, found, not virtual).
    static kyv::devheader_ptr makeHeader(const std::string& ty1, const std::string& ty2, const std::string& addr,
                                         const std::string& name, int32_t ic = 2, int32_t oc = 4);
    static std::string addressOf(const kyv::devheader_ptr& header);

    // --- what the GUI sent ---
    std::vector<Message> received() const;
    std::vector<Message> receivedWithCode(RtFid code) const;
    std::size_t receivedCount() const;
    // Number of SyncPack batches seen.
    int batchCount() const;
    std::vector<Message> batch(int number) const;
    // Every byte the GUI sent, as it came.
    std::string rawReceived() const;
    // Bytes that were not a message start ("header error"), skipped up to the next "{".
    std::size_t skippedBytes() const;
    void clearReceived();
    // Blocking wait for tests without an event loop to run.
    bool waitReceived(std::size_t count, std::chrono::milliseconds limit) const;

private:
    void receiveLoop();
    void record(const nlohmann::json& msg, std::string text, int batch, int slot);
    std::vector<Message> receivedWhere(const std::function<bool(const Message&)>& keep) const;

    std::string m_serverAddress;
    uint16_t m_serverPort = 0;
    uint16_t m_localPort = 0;
    int m_fd = -1;
    int m_wake[2] = {-1, -1};
    std::thread m_receiver;
    std::atomic<bool> m_peerClosed{false};

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::string m_buffer;
    std::string m_raw;
    std::vector<Message> m_messages;
    int m_batches = 0;
    std::size_t m_skipped = 0;
};

} // namespace fakes
