// Session of the TQ508RW units: its own GUI link, discovery with a full fetch per unit, reports.
#pragma once

#include "backends/sevralib/commands/Tq508rwModel.h"
#include "backends/sevralib/session/SevraSession.h"

#include <string>

class TQ508rwBox final : public sevra::SevraSession
{
public:
    // The model this session serves: its descriptor, records and command set.
    using Model = sevra::commands::Tq508rwModel;

    explicit TQ508rwBox(const sevra::SessionOptions& options = sevra::SessionOptions{});

    // One text with every parameter message of the device, its preset list and Online 2, sent
    // in one write; nothing for a device without a current scene.
    void reportDevice(const std::string& path) override;

    // --- GUI commands (TQ508rwBoxCommands.cpp) ---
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
    void onReadBypass(const nlohmann::json& msg) override;
    void onReadAES67Route(const nlohmann::json& msg) override;
    void onReadDeviceSync(const nlohmann::json& msg) override;
    // Queues the whole current scene for the unit; returns the number of requests (32).
    int applyScene(const std::string& path, int pauseMs);

protected:
    DeviceView view(const std::string& path) const override;
    std::optional<std::vector<rtmsg::MeterEntry>>
    meterEntries(const std::vector<sevra::ProcValue<int32_t>>& levels) const override;
    void discoveryTask(const qimo::PortPtr& ctx) override;

private:
    // Steps for one sender whose reply passed the check: preset, header, fetch, register, report.
    void probeDevice(const qimo::PortPtr& ctx, const std::string& useIp, const std::string& senderIp,
                     const std::string& bytes);
};
