// A TQ508RW or TQ61W unit played in the test process, on a loopback address of its own.
#pragma once

#include "tests/support/FakeTqModel.h"
#include "tests/support/LoopbackTransport.h"
#include "tests/support/UnitExchange.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace fakes {

// The unit binds a loopback address that no other test process holds (the bind is the claim),
// answers the device protocol from a parameter model, and records every request it receives.
// Ports: discovery 9996, settings/gets/presets/levels 8999 (UDP), rename 9995, LED 7999,
// the routing port it announces, and for the TQ61W the configuration link on TCP 8999.
// The sockets, thread, rules and record are a LoopbackTransport; this class adds the TQ protocol.
class FakeTqUnit
{
public:
    using Model = TqModel;
    using Transport = UnitTransport;

    static constexpr uint16_t kDiscoveryPort = 9996;
    static constexpr uint16_t kDevicePort = 8999;
    static constexpr uint16_t kRenamePort = 9995;
    static constexpr uint16_t kLedPort = 7999;

    using Request = UnitRequest;
    using Rule = ReplyRule;

    struct Options {
        Model model = Model::TQ508RW;
        std::string name;  // default "TQ508RW fake" / "TQ61W fake"
        std::string devId; // default derived from the address
        uint16_t routingPort = 9100;
        bool answerSets = false; // echo set commands as replies
        std::string ip;          // a loopback address to bind; default: a free one
    };

    explicit FakeTqUnit(Model model);
    explicit FakeTqUnit(Options options);
    ~FakeTqUnit();
    FakeTqUnit(const FakeTqUnit&) = delete;
    FakeTqUnit& operator=(const FakeTqUnit&) = delete;

    // --- identity ---
    Model model() const { return m_options.model; }
    const std::string& ip() const { return m_transport.ip(); }
    const std::string& otherIp() const { return m_transport.otherIp(); }
    uint16_t routingPort() const { return m_options.routingPort; }
    std::string devId() const;
    std::string name() const;
    void setName(const std::string& name);
    void setReportedIp(const std::string& ip); // the "ip" the discovery reply claims

    // --- behaviour ---
    void setRule(const std::string& ops, Rule rule); // "" is the rule for every other ops
    void clearRules();

    // --- parameter model (what the get requests answer) ---
    void setBlock(const std::string& nodeId, const std::string& portIndex, const std::string& procIndex,
                  nlohmann::json obj);
    nlohmann::json block(const std::string& nodeId, const std::string& portIndex, const std::string& procIndex) const;
    void eraseBlock(const std::string& nodeId, const std::string& portIndex, const std::string& procIndex);
    void setBypass(const std::string& nodeId, const std::string& portIndex, const std::string& procIndex,
                   const std::string& val);
    void setEq(const std::string& nodeId, const std::string& portIndex, int eqIndex, nlohmann::json obj);
    nlohmann::json eq(const std::string& nodeId, const std::string& portIndex, int eqIndex) const;
    // family: "Mute", "Inverse", "GainDb", "VolumeDb"
    void setPortArrays(const std::string& family, std::vector<std::string> in, std::vector<std::string> out);
    std::vector<std::string> portArray(const std::string& family, bool output) const;
    // The input channel (port 4): a peaking band and the gain.
    void setInputBand(int band, double freq, double gainDb);
    void setInputGain(double db);
    void setPresetFiles(std::vector<std::string> nameArr);
    std::vector<std::string> presetFiles() const;
    void setDefaultFile(const std::string& name);
    std::string defaultFile() const;
    void setMcastRx(nlohmann::json arr);
    void setFir(nlohmann::json firObj); // the FIR "obj" of the configuration reply
    nlohmann::json fir() const;

    // The reply the model gives to a request (nullptr when it gives none); for composing rules.
    nlohmann::json replyTo(const nlohmann::json& request) const;
    std::string configReplyText() const; // the TCP "getConfig" reply text

    // --- records ---
    std::vector<Request> requests() const;
    std::vector<Request> requests(const std::string& ops) const;
    std::size_t count(const std::string& ops) const;
    void clearRequests();
    // Polls the record until pred holds or the time is up; returns whether it held.
    bool waitFor(const std::function<bool(const std::vector<Request>&)>& pred, std::chrono::milliseconds timeout) const;
    bool waitForCount(const std::string& ops, std::size_t n, std::chrono::milliseconds timeout) const;

private:
    bool accept(UnitRequest& request);

    Options m_options;
    // The parameters outlive the transport's thread: the destructor stops it first.
    mutable std::mutex m_mutex;          // parameters
    std::optional<FakeTqModel> m_params; // made once the address is known
    LoopbackTransport m_transport;
};

// A UDP port on the address that no socket holds at the moment (for a test's local side).
uint16_t freeUdpPort(const std::string& ip);

} // namespace fakes
