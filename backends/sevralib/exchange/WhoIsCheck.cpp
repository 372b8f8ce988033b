// Check of one sender's discovery reply: exactly one reply, the right model, a unit of our subnet.
#include "backends/sevralib/exchange/WhoIsCheck.h"

#include "backends/qimo/Ipv4Subnet.h"
#include "backends/sevralib/model/ModelTable.h"
#include "backends/sevralib/model/Tq508rwDescriptor.h"
#include "backends/sevralib/model/Tq61wDescriptor.h"
#include "backends/sevralib/tq/TqProtocol.h"
#include "backends/sevralib/tq/TqReplies.h"
#include "platform/AdapterMask.h"

#include <nlohmann/json.hpp>

#include <vector>

namespace sevra {

LocalCard LocalCard::of(const std::string& ip)
{
    LocalCard card{ip, std::nullopt};
    if (const auto addr = qimo::parseIpv4(ip))
        if (const auto adapter = platform::findAdapterAddress(*addr))
            card.mask = adapter->mask;
    return card;
}

namespace {

// Every complete reply object at the front of the text, in order.
std::vector<nlohmann::json> replyObjects(std::string text)
{
    std::vector<nlohmann::json> out;
    for (;;) {
        nlohmann::json j;
        qimo::IoResult r = takeDeviceReply(text, j);
        if (r.code <= 0 || !j.is_object())
            break;
        out.push_back(std::move(j));
    }
    return out;
}

bool unitOnCard(const LocalCard& card, const std::string& unitIp, const std::string& senderIp)
{
    const auto local = qimo::parseIpv4(card.ip);
    const auto unit = qimo::parseIpv4(unitIp);
    // No card chosen yet (or an unreadable one): nothing is accepted, nothing fails.
    if (!local || !unit)
        return false;
    if (!senderIp.empty() && senderIp != unitIp)
        return false;
    return qimo::isUnicastHostInSubnet(*unit, *local, qimo::effectiveMask(*local, card.mask));
}

// The reply must be the one row of the model table that is `model`'s.
template <typename Head, typename Decode>
WhoIsCheckOf<Head> check(const LocalCard& card, const std::string& text, const std::string& senderIp,
                         const ModelDescriptor& model, Decode decode)
{
    WhoIsCheckOf<Head> r;
    const auto objects = replyObjects(text);
    if (objects.size() != 1) {
        r.code = 2;
        r.text = "resList > 1";
        return r;
    }
    const nlohmann::json& reply = objects.front();
    if (opsOf(reply) != "iAmVantris") {
        r.code = 3;
        r.text = "invaild key";
        return r;
    }
    if (modelOfReply(reply) != &model) {
        r.code = 4;
        r.text = model.wrongModelText;
        return r;
    }
    auto head = decode(reply);
    if (!head.ok || !head.value) {
        r.code = 6;
        r.text = "bad head. " + head.error;
        return r;
    }
    const std::string devId = head.value->devIdText();
    // The identity keys the device table and ends the link address: it must be one plain part.
    if (devId.empty() || devId.find('/') != std::string::npos) {
        r.code = 6;
        r.text = "bad head. devId \"" + devId + "\"";
        return r;
    }
    r.head = head.value;
    r.path = model.devicePath(devId);
    if (!unitOnCard(card, r.head->ipText(), senderIp)) {
        r.code = 5;
        r.text = "match ip failed...";
    }
    return r;
}

} // namespace

namespace tq508rw {

std::string deviceAddress(const std::string& devId)
{
    return kDescriptor.devicePath(devId);
}

WhoIsCheck checkWhoIsReply(const LocalCard& card, const std::string& text, const std::string& senderIp)
{
    return check<TQ508DevHead>(card, text, senderIp, kDescriptor,
                               [](const nlohmann::json& j) { return decodeDevHead(j); });
}

WhoIsCheck checkWhoIsReply(const qimo::PortPtr&, const std::string& useIp, const std::string& text,
                           const std::string& senderIp)
{
    return checkWhoIsReply(LocalCard::of(useIp), text, senderIp);
}

} // namespace tq508rw

namespace tq61w {

std::string deviceAddress(const std::string& devId)
{
    return kDescriptor.devicePath(devId);
}

WhoIsCheck checkWhoIsReply(const LocalCard& card, const std::string& text, const std::string& senderIp)
{
    return check<TQ61WDevHead>(card, text, senderIp, kDescriptor,
                               [](const nlohmann::json& j) { return decodeDevHead(j); });
}

WhoIsCheck checkWhoIsReply(const qimo::PortPtr&, const std::string& useIp, const std::string& text,
                           const std::string& senderIp)
{
    return checkWhoIsReply(LocalCard::of(useIp), text, senderIp);
}

} // namespace tq61w

} // namespace sevra
