// LN31/LN57/LN93 processors played in the test process: on UDP 10086 of an own loopback address,
// or several ids on side B of a pty pair (an RS-485 bus).
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fakes {

struct LnFakeUnit {
    enum class Mode {
        Answer,   // answers head, levels and scene reads
        Silent,   // answers nothing
        Garbage,  // answers every request with bytes that are no frame
        StopAt49, // a scene read ends after preset entry 49 (the list is never complete)
    };

    uint32_t id = 1;
    uint8_t type = 0x48; // 0x26 LN31, 0x48 LN57, 0x88 LN93
    std::string name = "Fake LN";
    int32_t number = 1; // appended to the name by the backend
    uint8_t preset = 1;
    Mode mode = Mode::Answer;
    int lateMs = 0; // every answer goes out this late
    std::array<uint8_t, 8> inLevels{};
    std::array<uint8_t, 12> outLevels{};
    uint8_t inFlags = 0;
    uint8_t outFlags = 0;
    // Names of the preset entries 1..n (used); the entries after them are empty. With no names
    // every entry is used and named presetName(index).
    std::vector<std::string> presetNames;
};

class FakeLnDevice
{
public:
    static constexpr uint16_t kPort = 10086;

    struct Request {
        uint32_t id = 0; // the frame's device id (0 in a head search)
        uint8_t cmd = 0;
        std::string frame;
        std::string fromIp; // empty on the serial bus
        uint16_t fromPort = 0;
        std::chrono::steady_clock::time_point at;
    };

    // One unit on UDP 10086 of a loopback address no other fake holds.
    explicit FakeLnDevice(LnFakeUnit unit);
    // One unit on UDP 10086 of that address ("0.0.0.0" takes broadcasts); only inside a private
    // network namespace, where no other process binds.
    FakeLnDevice(LnFakeUnit unit, const std::string& bindIp);
    // Units sharing one serial line (the pty side a test hands in); each answers its own id,
    // all answer a head search, one after the other.
    FakeLnDevice(const std::string& ptyPath, std::vector<LnFakeUnit> units);
    ~FakeLnDevice();
    FakeLnDevice(const FakeLnDevice&) = delete;
    FakeLnDevice& operator=(const FakeLnDevice&) = delete;

    bool ok() const { return m_fd >= 0; }
    const std::string& ip() const { return m_ip; }
    std::string target() const { return m_ip + ":" + std::to_string(kPort); }

    void setMode(uint32_t id, LnFakeUnit::Mode mode);
    void setLateMs(uint32_t id, int ms);
    void setLevels(uint32_t id, std::array<uint8_t, 8> in, std::array<uint8_t, 12> out, uint8_t inFlags,
                   uint8_t outFlags);
    // The settings a scene read reports: the gain of every channel (the rest is fixed).
    static float gainOf(bool output, int channel) { return output ? -1.0f - channel : 1.0f + channel; }
    static std::string presetName(int index) { return "Preset " + std::to_string(index); }

    // Sends bytes as one datagram from the unit's own address and port (UDP units only), as a
    // device would send anything.
    bool sendRaw(const std::string& bytes, const std::string& toIp, uint16_t toPort);
    // Called on the fake's own thread with every request as it arrives (after it is recorded).
    // Returns how many requests were recorded before the hook was set.
    using RequestHook = std::function<void(const Request&)>;
    std::size_t setOnRequest(RequestHook hook);

    std::vector<Request> requests() const;
    std::size_t count(uint8_t cmd, uint32_t id = 0xFFFFFFFF) const;
    bool waitCount(uint8_t cmd, std::size_t n, std::chrono::milliseconds limit, uint32_t id = 0xFFFFFFFF) const;
    void clearRequests();

    // The model word tovik reports for a unit of this type under its default names ("\xCE\xA3" "c5700").
    static std::string sigmaModelOf(uint8_t type);
    // The device address tovik reports for this unit: "Digital Processor/<model>/<id>".
    static std::string linkAddressOf(const LnFakeUnit& unit);

    // Frames of the protocol as this fake writes them.
    static std::string frame(uint8_t cmd, uint8_t rs, const std::string& data, uint32_t id);
    static std::string headData(const LnFakeUnit& unit);
    static std::string levelsData(const LnFakeUnit& unit);
    // Every setting of the model and the preset entries 1..last.
    static std::string sceneAnswer(const LnFakeUnit& unit, int last);

private:
    struct Pending {
        std::chrono::steady_clock::time_point due;
        std::string bytes;
        std::string ip;
        uint16_t port = 0;
    };

    void run();
    void handle(const std::string& frame, const std::string& fromIp, uint16_t fromPort);
    void answer(const LnFakeUnit& unit, std::string bytes, const std::string& ip, uint16_t port);
    void flushDue();
    void writeOut(const Pending& p);

    int m_fd = -1;
    int m_claim = -1;
    bool m_serial = false;
    std::string m_ip;
    std::string m_rx;
    mutable std::mutex m_mutex;
    std::vector<LnFakeUnit> m_units; // under m_mutex
    std::vector<Request> m_requests; // under m_mutex
    RequestHook m_onRequest;         // under m_mutex
    std::deque<Pending> m_pending;   // worker only
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace fakes
