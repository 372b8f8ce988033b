// Check of one sender's discovery reply: exactly one reply, the right model, a unit of our subnet.
#pragma once

#include "backends/qimo/DeviceExchange.h"
#include "backends/sevralib/tq/TqDevHead.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace sevra {

// Result codes: 0 "succ"; 2 "resList > 1" (not exactly one complete reply); 3 "invaild key" (not an
// "iAmVantris" reply); 4 "not 508rw head" / "not 61w head" (the model table gives the reply to
// another model); 5 "match ip failed..."
// (the unit's "ip" is no unicast address of the card's subnet, or not the sender's address);
// 6 "bad head. " + the decoder's reason. head and path are set for codes 0 and 5.
template <typename Head>
struct WhoIsCheckOf {
    int32_t code = 0;
    std::shared_ptr<Head> head;
    std::string path;
    std::string text = "succ";
};

// The chosen network card: its address and, when known, its mask (host byte order).
struct LocalCard {
    std::string ip;
    std::optional<uint32_t> mask;

    // The card of the address, with the mask the system reports for it.
    static LocalCard of(const std::string& ip);
};

namespace tq508rw {

using WhoIsCheck = WhoIsCheckOf<TQ508DevHead>;

// "Speaker/TQ508RW/<devId>"
std::string deviceAddress(const std::string& devId);

// text: every byte received from one sender during the discovery window. senderIp, when given, is
// that sender's address, which the reply's "ip" must equal. The context is not used.
WhoIsCheck checkWhoIsReply(const qimo::PortPtr& ctx, const std::string& useIp, const std::string& text,
                           const std::string& senderIp = {});
WhoIsCheck checkWhoIsReply(const LocalCard& card, const std::string& text, const std::string& senderIp = {});

} // namespace tq508rw

namespace tq61w {

using WhoIsCheck = WhoIsCheckOf<TQ61WDevHead>;

// "Speaker/TQ61W/<devId>"
std::string deviceAddress(const std::string& devId);

WhoIsCheck checkWhoIsReply(const qimo::PortPtr& ctx, const std::string& useIp, const std::string& text,
                           const std::string& senderIp = {});
WhoIsCheck checkWhoIsReply(const LocalCard& card, const std::string& text, const std::string& senderIp = {});

} // namespace tq61w

} // namespace sevra
