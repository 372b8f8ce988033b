// Session of the TQ508RW units: its own GUI link, discovery with a full fetch per unit, reports.
#pragma once

#include "backends/sevralib/session/SevraSession.h"

#include <string>

class TQ508rwBox : public sevra::SevraSession {
public:
    static const Traits& modelTraits();
    // The pause after each datagram of a command handler.
    static constexpr int kSendPauseMs = 10;

    explicit TQ508rwBox(const sevra::SessionOptions& options = sevra::SessionOptions{});
    ~TQ508rwBox() override;

    // One text with every parameter message of the device, its preset list and Online 2, sent
    // in one write; nothing for a device without a current scene.
    void reportDevice(const std::string& path);

protected:
    DeviceView view(const std::string& path) const override;
    std::optional<std::vector<rtmsg::MeterEntry>>
    meterEntries(const std::vector<sevra::ProcValue<int32_t>>& levels) const override;
    void discoveryTask(const sevra::PortPtr& ctx) override;

private:
    // Steps for one sender whose reply passed the check: preset, header, fetch, register, report.
    void probeDevice(const sevra::PortPtr& ctx, const std::string& useIp, const std::string& senderIp,
                     const std::string& bytes);
};
