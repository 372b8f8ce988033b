// Session of the TQ61W units: its own GUI link, discovery with a two-thread probe, the FIR link
// over TCP, reports and the LED keep-alive.
#pragma once

#include "backends/sevralib/session/ProbeState.h"
#include "backends/sevralib/session/SevraSession.h"

#include <mutex>
#include <set>
#include <string>

class TQ61wBox : public sevra::SevraSession {
public:
    static const Traits& modelTraits();
    // The pause after each datagram of a command handler.
    static constexpr int kSendPauseMs = 1;
    static constexpr uint16_t kLedPort = 7999;
    static constexpr int kLedPauseMs = 10;
    // Time a probed unit has to complete, per unit still missing.
    static constexpr double kProbeSecondsPerUnit = 5.0;

    explicit TQ61wBox(const sevra::SessionOptions& options = sevra::SessionOptions{});
    ~TQ61wBox() override;

    // One text with every parameter message of the device, its preset list and Online 2, sent
    // in one write; nothing for a device without a current scene.
    void reportDevice(const std::string& path);
    // Queues one write on the device's TCP connection (FIR data).
    void sendTcpCommand(const std::string& path, const std::string& text, int pauseMs);
    // The keep-alive datagram to every device whose LED the GUI switched on.
    void sendLedKeepAlive(TickPorts& ports);
    // The LED set (the LED command fills it).
    void setLed(const std::string& path, bool on);
    std::set<std::string> ledDevices() const;

    // The probe's two threads, both on the discovery port.
    void sendProbeRequests(const sevra::PortPtr& ctx, const sevra::tq61w::ProbeMap& probes);
    void collectProbeReplies(const sevra::PortPtr& ctx, sevra::tq61w::ProbeMap& probes);

protected:
    DeviceView view(const std::string& path) const override;
    std::optional<std::vector<rtmsg::MeterEntry>>
    meterEntries(const std::vector<sevra::ProcValue<int32_t>>& levels) const override;
    void discoveryTask(const sevra::PortPtr& ctx) override;
    void afterPolls(TickPorts& ports) override { sendLedKeepAlive(ports); }
    void onDeviceLost(const std::string& path, qimo::GenericDevice& device) override;

private:
    // Walk step for one sender: check, preset, configuration over TCP, header; adds its probe.
    void admitDevice(const sevra::PortPtr& ctx, const std::string& useIp, const std::string& senderIp,
                     const std::string& bytes, sevra::tq61w::ProbeMap& probes);
    // Every reply of one unit cut so far; true once the unit is done (registered and reported, or
    // refused by the registration).
    bool takeReplies(const sevra::PortPtr& ctx, const std::string& ip, sevra::tq61w::ProbeState& probe);
    void completeDevice(const sevra::PortPtr& ctx, sevra::tq61w::ProbeState& probe);

    mutable std::mutex m_ledMutex;
    std::set<std::string> m_ledSet;
};
