// Session of the TQ61W units: its own GUI link, discovery with a two-thread probe, the FIR link
// over TCP, reports and the LED keep-alive.
#pragma once

#include "backends/sevralib/commands/Tq61wModel.h"
#include "backends/sevralib/exchange/ProbeState.h"
#include "backends/sevralib/session/SevraSession.h"

#include <mutex>
#include <set>
#include <string>

class TQ61wBox final : public sevra::SevraSession
{
public:
    // The model this session serves: its descriptor, records and command set.
    using Model = sevra::commands::Tq61wModel;
    static constexpr uint16_t kLedPort = 7999;
    static constexpr int kLedPauseMs = 10;
    // Time a probed unit has to complete, per unit still missing.
    static constexpr double kProbeSecondsPerUnit = 5.0;

    explicit TQ61wBox(const sevra::SessionOptions& options = sevra::SessionOptions{});

    // One text with every parameter message of the device, its preset list and Online 2, sent
    // in one write; nothing for a device without a current scene.
    void reportDevice(const std::string& path) override;
    // Queues one write on the device's TCP connection (FIR data).
    void sendTcpCommand(const std::string& path, const std::string& text, int pauseMs) override;
    // The keep-alive datagram to every device whose LED the GUI switched on.
    void sendLedKeepAlive(TickPorts& ports);
    // The LED set (the LED command fills it).
    void setLed(const std::string& path, bool on);
    std::set<std::string> ledDevices() const;

    // --- GUI commands (TQ61wBoxCommands.cpp) ---
    void onReadDeviceRename(const nlohmann::json& msg) override;
    void onReadCreateVir(const nlohmann::json& msg) override;
    void onReadFileSave(const nlohmann::json& msg) override;
    void onReadFileImport(const nlohmann::json& msg) override;
    void onReadPresetSave(const nlohmann::json& msg) override;
    void onReadPresetSaveAs(const nlohmann::json& msg) override;
    void onReadPresetRename(const nlohmann::json& msg) override;
    void onReadPresetRemove(const nlohmann::json& msg) override;
    void onReadPresetInvoke(const nlohmann::json& msg) override;
    void onReadMute(const nlohmann::json& msg) override;
    void onReadInv(const nlohmann::json& msg) override;
    void onReadGain(const nlohmann::json& msg) override;
    void onReadDelay(const nlohmann::json& msg) override;
    void onReadComp(const nlohmann::json& msg) override;
    void onReadLimit(const nlohmann::json& msg) override;
    void onReadHpf(const nlohmann::json& msg) override;
    void onReadLpf(const nlohmann::json& msg) override;
    void onReadPeq(const nlohmann::json& msg) override;
    void onReadExpand(const nlohmann::json& msg) override;
    void onReadFeedback(const nlohmann::json& msg) override;
    void onReadNoiseGate(const nlohmann::json& msg) override;
    void onReadSigGen(const nlohmann::json& msg) override;
    void onReadFir(const nlohmann::json& msg) override;
    void onReadBypass(const nlohmann::json& msg) override;
    void onReadAES67Route(const nlohmann::json& msg) override;
    void onReadDeviceSync(const nlohmann::json& msg) override;
    void onReadLed(const nlohmann::json& msg) override;
    // Queues the whole current scene for the unit; returns the number of requests (81).
    int applyScene(const std::string& path, int pauseMs);

    // The probe's two threads, both on the discovery port.
    void sendProbeRequests(const qimo::PortPtr& ctx, const sevra::tq61w::ProbeMap& probes);
    void collectProbeReplies(const qimo::PortPtr& ctx, sevra::tq61w::ProbeMap& probes);

protected:
    DeviceView view(const std::string& path) const override;
    std::optional<std::vector<rtmsg::MeterEntry>>
    meterEntries(const std::vector<sevra::ProcValue<int32_t>>& levels) const override;
    void discoveryTask(const qimo::PortPtr& ctx) override;
    void afterPolls(TickPorts& ports) override { sendLedKeepAlive(ports); }
    bool hasTickWork() const override;
    void onDeviceLost(const std::string& path, qimo::GenericDevice& device) override;

private:
    // Walk step for one sender: check, preset, configuration over TCP, header; adds its probe.
    void admitDevice(const qimo::PortPtr& ctx, const std::string& useIp, const std::string& senderIp,
                     const std::string& bytes, sevra::tq61w::ProbeMap& probes);
    // Every reply of one unit cut so far; true once the unit is done (registered and reported, or
    // refused by the registration).
    bool takeReplies(const qimo::PortPtr& ctx, const std::string& ip, sevra::tq61w::ProbeState& probe);
    void completeDevice(const qimo::PortPtr& ctx, sevra::tq61w::ProbeState& probe);

    mutable std::mutex m_ledMutex;
    std::set<std::string> m_ledSet;
};
