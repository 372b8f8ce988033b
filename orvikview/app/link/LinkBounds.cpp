// What one link may report, and the refusals' log lines.
#include "orvikview/app/link/LinkBounds.h"

#include "common/ParamPayload.h"

#include <stdexcept>
#include <utility>
#include <variant>

// Limits how much one link can make the GUI store. The payload checks throw, while the admission
// checks log a refusal and return false or a shortened list. Known devices, keys and refusal
// counts live in the Link, so each link has its own allowance. admitDevice does not look at the
// address length, so admitAddress belongs before it.
void LinkBounds::checkCount(const char* what, std::size_t count, std::size_t limit)
{
    // A count equal to the limit still passes.
    if (count > limit)
        throw std::runtime_error(std::string(what) + " of " + std::to_string(count) + " entries, more than " +
                                 std::to_string(limit));
}

void LinkBounds::checkParameter(RtFid code, const rtmsg::json& msg)
{
    // Reading is itself the check for malformed payloads; the value is then used only to measure
    // the two array kinds.
    const rtmsg::ParamValue value = rtmsg::readParamPayload(code, msg);
    if (const auto* row = std::get_if<std::vector<float>>(&value))
        checkCount("route row", row->size(), kMaxChannels);
    if (const auto* fir = std::get_if<rtmsg::FirParam>(&value))
        checkCount("FIR coefficients", fir->coefs.size(), kMaxFirTaps);
}

void LinkBounds::refuse(std::size_t& count, const std::string& text, uint16_t peerPort)
{
    ++count;
    // True when count is a power of two: refusals 1, 2, 4 and 8 are logged, while 3 gives 3 & 2 =
    // 2 and stays silent.
    if ((count & (count - 1)) == 0)
        m_log.log(FileLogger::Warn, "client={} {} ({} refused so far)", __LINE__, peerPort, text, count);
}

bool LinkBounds::admitAddress(LinkRoutes::Link& link, const std::string& composeAddr)
{
    if (composeAddr.size() <= kMaxAddressBytes)
        return true;
    refuse(link.refusedDevices, "device address of " + std::to_string(composeAddr.size()) + " bytes refused",
           link.peerPort);
    return false;
}

bool LinkBounds::admitDevice(LinkRoutes::Link& link, const std::string& composeAddr)
{
    // Known devices pass before the bound is tested, so a full link can keep updating them.
    if (link.devices.count(composeAddr) != 0)
        return true;
    if (link.devices.size() + link.streams.size() >= kMaxDevicesPerLink) {
        refuse(link.refusedDevices,
               "device " + composeAddr + " refused: the link reported " + std::to_string(kMaxDevicesPerLink) +
                   " devices already",
               link.peerPort);
        return false;
    }
    link.devices.insert(composeAddr);
    return true;
}

bool LinkBounds::admitChannel(LinkRoutes::Link& link, const RtHeader& header, std::size_t channels)
{
    // With 8 channels, indexes 0 to 7 pass. The sign is tested before the cast, which would turn
    // -1 into a huge number.
    if (header.dir <= 1 && header.index >= 0 && static_cast<std::size_t>(header.index) < channels)
        return true;
    refuse(link.refusedChannels,
           "channel " + std::to_string(int(header.dir)) + "+" + std::to_string(header.index) + " of " +
               header.composeAddr + " refused: the device has no such channel",
           link.peerPort);
    return false;
}

std::vector<std::string> LinkBounds::admitKeys(LinkRoutes::Link& link, std::vector<std::string> keys, bool net)
{
    // A backend announces a handful of keys; every one becomes a menu entry.
    std::set<std::string>& known = net ? link.netKeys : link.uartKeys;
    std::size_t refused = 0;
    auto kept = keys.begin();
    for (auto it = keys.begin(); it != keys.end(); ++it) {
        // With 30 keys known and 4 new ones announced, the first 2 are kept and the others
        // refused.
        if (known.count(*it) == 0 && known.size() >= kMaxKeysPerLink) {
            ++refused;
            continue;
        }
        // The key must be recorded before the move below empties it.
        known.insert(*it);
        if (kept != it)
            *kept = std::move(*it);
        ++kept;
    }
    keys.erase(kept, keys.end());
    if (refused > 0)
        m_log.log(FileLogger::Warn, "client={} {} search keys refused: a link announces at most {}", __LINE__,
                  link.peerPort, refused, kMaxKeysPerLink);
    return keys;
}
