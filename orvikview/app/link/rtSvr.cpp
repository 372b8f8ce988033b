// The GUI's end of the local link: accepts the backends, dispatches their reports into caches
// and signals, serves the caches to the pages and sends every operator command.
#include "orvikview/app/link/rtSvr.h"

#include "common/ParamPayload.h"
#include "common/rtmsg.h"
#include "orvikview/app/kit/MsgBox.h"
#include "platform/PeerCheck.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>
#include <deque>
#include <map>
#include <set>
#include <tuple>
#include <utility>

namespace {

using json = nlohmann::json;

constexpr uint8_t code(RtFid f)
{
    return fidByte(f);
}

// What a record of the system can hold; a longer array in a report is refused whole.
constexpr std::size_t kMaxChannels = 256; // per side of one device
constexpr std::size_t kMaxMeterEntries = 2 * kMaxChannels;
constexpr std::size_t kMaxPresets = 255;  // preset numbers are one byte
constexpr std::size_t kMaxFirTaps = 1024; // the FIR record's maximum taps

void checkBound(const char* what, std::size_t count, std::size_t limit)
{
    if (count > limit)
        throw std::runtime_error(std::string(what) + " of " + std::to_string(count) + " entries, more than " +
                                 std::to_string(limit));
}

// Reads the payload of a cached parameter code, so a malformed or oversized report is refused
// on arrival instead of replacing a good value.
void checkPayload(RtFid c, const json& msg)
{
    const rtmsg::ParamValue value = rtmsg::readParamPayload(c, msg);
    if (const auto* row = std::get_if<std::vector<float>>(&value))
        checkBound("route row", row->size(), kMaxChannels);
    if (const auto* fir = std::get_if<rtmsg::FirParam>(&value))
        checkBound("FIR coefficients", fir->coefs.size(), kMaxFirTaps);
}

json parseBuilt(const std::string& text)
{
    return json::parse(text, nullptr, false);
}

} // namespace

struct rtSvr::Impl {
    // Channel caches: device address, side, channel, then command code / band / block code.
    using ChannelKey = std::tuple<std::string, uint8_t, int32_t, uint8_t>;

    // One accepted connection.
    struct Link {
        QTcpSocket* socket = nullptr;
        uint16_t peerPort = 0;
        bool announced = false; // sent BindCfgs: only such a backend's loss breaks the core
        std::set<std::string> netKeys, uartKeys; // the search keys it announced, at most kMaxKeysPerLink each
        rtmsg::LinkReceiver receiver{kMaxMessageBytes};
    };

    // One thing to handle, in arrival order.
    struct Pending {
        QPointer<QTcpSocket> socket;
        bool lost = false; // the connection dropped (after its last message)
        RtHeader header;
        json msg;
    };

    using Handler = void (Impl::*)(QTcpSocket*, const RtHeader&, const json&);
    struct Slot {
        RtFid code;
        Handler handler;
    };
    static const Slot g_slots[];

    explicit Impl(rtSvr& owner) : q(owner) {}

    static ChannelKey keyOf(const RtHeader& header, uint8_t last)
    {
        return ChannelKey(header.composeAddr, header.dir, header.index, last);
    }

    FileLogger& log() const { return q.m_logger; }
    Link* linkOf(QTcpSocket* socket) const
    {
        auto it = m_links.find(socket);
        return it == m_links.end() ? nullptr : it->second.get();
    }
    uint16_t peerPortOf(QTcpSocket* socket) const
    {
        const Link* link = linkOf(socket);
        return link == nullptr ? 0 : link->peerPort;
    }
    std::string nameOf(const std::string& composeAddr) const
    {
        const kyv::devheader_ptr header = q.deviceHeader(composeAddr);
        return header ? header->name : composeAddr + " (unknown device)";
    }

    void readLink(QTcpSocket* socket);
    void drainQueue();
    void handleMessage(QTcpSocket* socket, const RtHeader& header, const json& msg);
    void handleLost(QTcpSocket* socket);
    void showCoreBroken();

    // --- handlers, one per reported code (see g_slots) ---
    void onUartKeys(QTcpSocket* socket, const RtHeader& header, const json& msg);
    void onNetKeys(QTcpSocket* socket, const RtHeader& header, const json& msg);
    // The keys of one announcement that the link may still add (known ones and new ones up to
    // the bound); the excess is refused with one log line.
    std::vector<std::string> admitKeys(QTcpSocket* socket, const json& msg, bool net);
    void onBindCfgs(QTcpSocket* socket, const RtHeader& header, const json& msg);
    void onOnline(QTcpSocket* socket, const RtHeader& header, const json& msg);
    void onPhyHeader(QTcpSocket* socket, const RtHeader& header, const json& msg);
    void onVirHeader(QTcpSocket* socket, const RtHeader& header, const json& msg);
    void onAES67Dev(QTcpSocket* socket, const RtHeader& header, const json& msg);
    void onAES67Route(QTcpSocket* socket, const RtHeader& header, const json& msg);
    void onInvokeSucc(QTcpSocket* socket, const RtHeader& header, const json& msg);
    void onInvokeTimeout(QTcpSocket* socket, const RtHeader& header, const json& msg);
    void onInvokeErr(QTcpSocket* socket, const RtHeader& header, const json& msg);
    void onHeartBeatTimeout(QTcpSocket* socket, const RtHeader& header, const json& msg);
    void onCheckTypeFailed(QTcpSocket* socket, const RtHeader& header, const json& msg);
    void onFileImportSucc(QTcpSocket* socket, const RtHeader& header, const json& msg);
    void onVoltage(QTcpSocket* socket, const RtHeader& header, const json& msg);
    void onPresetList(QTcpSocket* socket, const RtHeader& header, const json& msg);
    void onPeq(QTcpSocket* socket, const RtHeader& header, const json& msg);
    void onBypass(QTcpSocket* socket, const RtHeader& header, const json& msg);

    // --- write path ---
    void writeTo(const std::string& composeAddr, const std::string& text);
    void writeToSocket(QTcpSocket* socket, const std::string& text);
    void cacheParam(const RtHeader& header, uint8_t code, const std::string& text);
    // Builds the message, caches it under the channel and writes it to the device's link.
    template <typename Build>
    void sendSingle(RtHeader header, uint8_t code, Build build);
    // Builds one message per target (caches it through `store`) and writes one batch per link.
    template <typename Build, typename Store>
    void sendBatch(RtHeader& header, uint8_t code, const std::set<std::string>& friends, Build build, Store store,
                   bool logSetDb = false);
    // sendBatch that caches every message as the channel's parameter of its code.
    template <typename Build>
    void sendParamBatch(RtHeader& header, uint8_t code, const std::set<std::string>& friends, Build build,
                        bool logSetDb = false);
    // The edited preset list as the device's cached list message (never sent).
    void storePresetList(const std::string& composeAddr, const std::vector<std::string>& names);

    // --- read path ---
    const json* findParam(const RtHeader& header, uint8_t code) const;
    template <typename T, typename Read>
    T readParam(const RtHeader& header, uint8_t code, T fallback, Read read) const;

    // --- state ---
    rtSvr& q;
    std::map<QTcpSocket*, std::unique_ptr<Link>> m_links;
    std::vector<QTcpSocket*> m_linkOrder; // open connections in accept order
    std::map<std::string, QTcpSocket*> m_uartKeySockets;
    std::map<std::string, QTcpSocket*> m_netKeySockets;
    std::map<std::string, kyv::devheader_ptr> m_devHeaders;
    std::map<std::string, QTcpSocket*> m_devSockets;
    std::map<std::string, kyv::aes67ptr> m_aes67Streams;
    std::map<ChannelKey, uint8_t> m_bypassCache;
    std::map<ChannelKey, json> m_paramCache;
    std::map<ChannelKey, json> m_peqCache;
    std::map<std::string, json> m_presetCache;
    std::string m_chosenIp; // the card of the last useIp, for backends that announce later

    std::deque<Pending> m_queue;
    bool m_dispatching = false;
    int m_brokenLinks = 0;  // "Core Broken" boxes still to show
    bool m_boxOpen = false; // one such box at a time
};

// The codes the GUI handles itself; every other known code is a parameter report to cache.
const rtSvr::Impl::Slot rtSvr::Impl::g_slots[] = {
    {RtFid::SupportUartKey, &Impl::onUartKeys},
    {RtFid::SupportNetKey, &Impl::onNetKeys},
    {RtFid::BindCfgs, &Impl::onBindCfgs},
    {RtFid::Online, &Impl::onOnline},
    {RtFid::PhyHeader, &Impl::onPhyHeader},
    {RtFid::VirHeader, &Impl::onVirHeader},
    {RtFid::AES67Dev, &Impl::onAES67Dev},
    {RtFid::AES67Route, &Impl::onAES67Route},
    {RtFid::PresetInvokeSucc, &Impl::onInvokeSucc},
    {RtFid::PresetInvokeTimeout, &Impl::onInvokeTimeout},
    {RtFid::PresetInvokeErr, &Impl::onInvokeErr},
    {RtFid::HeartBeatTimeout, &Impl::onHeartBeatTimeout},
    {RtFid::DeviceCheckTypeFailed, &Impl::onCheckTypeFailed},
    {RtFid::FileImportSucc, &Impl::onFileImportSucc},
    {RtFid::Voltage, &Impl::onVoltage},
    {RtFid::PresetList, &Impl::onPresetList},
    {RtFid::Peq, &Impl::onPeq},
    {RtFid::Bypass, &Impl::onBypass},
};

// ---------------------------------------------------------------- construction

rtSvr::rtSvr(uint16_t port, std::string logFolder)
    : QObject(nullptr), m_port(port), m_logger(std::move(logFolder)), m_d(std::make_unique<Impl>(*this))
{
    registerLinkMetaTypes();
    m_logger.open("Dornak.Log");
    m_logger.setMinLevel(FileLogger::Info);
    m_logger.setConsole(false);
}

rtSvr::~rtSvr()
{
    // Closing the GUI is not a lost backend: no handler may run from here on.
    m_closing = true;
    m_d->m_queue.clear();
    for (auto& entry : m_d->m_links)
        QObject::disconnect(entry.first, nullptr, this, nullptr);
    if (m_tcpServer != nullptr) {
        QObject::disconnect(m_tcpServer, nullptr, this, nullptr);
        m_tcpServer->close();
    }
    m_logger.log(FileLogger::Info, "close rt succ...\n", __LINE__);
}

void rtSvr::start()
{
    if (m_tcpServer != nullptr) {
        m_logger.log(FileLogger::Warn, "start rt: already started", __LINE__);
        return;
    }
    m_tcpServer = new QTcpServer(this);
    if (!m_tcpServer->listen(QHostAddress::LocalHost, m_port)) {
        const QString error = m_tcpServer->errorString();
        m_logger.log(FileLogger::Error, "start rt failed. {}", __LINE__, error.toStdString());
        emit onsigStartError(error);
        return;
    }
    m_logger.log(FileLogger::Info, "start rt succ...", __LINE__);
    connect(m_tcpServer, &QTcpServer::newConnection, this, [this]() {
        while (QTcpSocket* socket = m_tcpServer->nextPendingConnection())
            onNewClient(socket);
    });
    emit onsigStart();
}

uint16_t rtSvr::serverPort() const
{
    return m_tcpServer != nullptr && m_tcpServer->isListening() ? m_tcpServer->serverPort() : 0;
}

std::size_t rtSvr::linkCount() const
{
    return m_d->m_links.size();
}

bool rtSvr::isServed(const std::string& composeAddr) const
{
    if (composeAddr.empty())
        return false;
    auto it = m_d->m_devSockets.find(composeAddr);
    return it != m_d->m_devSockets.end() && it->second != nullptr &&
           it->second->state() == QAbstractSocket::ConnectedState;
}

// ---------------------------------------------------------------- connections

void rtSvr::onNewClient(QTcpSocket* socket)
{
    if (socket == nullptr)
        return;
    const uint16_t peer = socket->peerPort();
    m_logger.log(FileLogger::Info, "new client={}", __LINE__, peer);
    // The link carries file paths and device commands: only our own user's processes may use it.
    if (!platform::isSameUserPeer(peer, serverPort())) {
        m_logger.log(FileLogger::Warn, "client={} refused: it does not run as this user", __LINE__, peer);
        socket->abort();
        socket->deleteLater();
        return;
    }
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    auto link = std::make_unique<Impl::Link>();
    link->socket = socket;
    link->peerPort = peer;
    m_d->m_links.emplace(socket, std::move(link));
    m_d->m_linkOrder.push_back(socket);
    connect(socket, &QTcpSocket::disconnected, this, [this, socket]() { onClientDisconnected(socket); });
    connect(socket, &QTcpSocket::readyRead, this, [this, socket]() { dispatchMessages(socket); });
}

void rtSvr::Impl::readLink(QTcpSocket* socket)
{
    Link* link = linkOf(socket);
    if (link == nullptr || q.m_closing)
        return;
    while (socket->bytesAvailable() > 0) {
        const QByteArray bytes = socket->readAll();
        if (bytes.isEmpty())
            break;
        std::vector<rtmsg::Received> got =
            link->receiver.feed(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
        for (rtmsg::Received& r : got) {
            if (r.ok()) {
                m_queue.push_back(Pending{socket, false, std::move(r.header), std::move(r.msg)});
                continue;
            }
            log().log(FileLogger::Warn, "client={} {}", __LINE__, link->peerPort, r.error);
        }
    }
}

void rtSvr::dispatchMessages(QTcpSocket* socket)
{
    m_d->readLink(socket);
    m_d->drainQueue();
}

void rtSvr::onClientDisconnected(QTcpSocket* socket)
{
    if (m_closing || m_d->linkOf(socket) == nullptr)
        return;
    // Behind every message that came before the link dropped.
    m_d->readLink(socket);
    Impl::Pending lost;
    lost.socket = socket;
    lost.lost = true;
    m_d->m_queue.push_back(std::move(lost));
    m_d->drainQueue();
}

void rtSvr::Impl::drainQueue()
{
    // A handler may run a nested event loop (a modal dialog); newer messages then wait here
    // instead of overtaking the one being handled.
    if (m_dispatching)
        return;
    m_dispatching = true;
    while (!q.m_closing) {
        if (m_queue.empty()) {
            // Qt does not repeat readyRead for bytes it read during a nested loop inside that
            // very signal: take them now, or they would wait for the link's next bytes.
            const std::vector<QTcpSocket*> open = m_linkOrder;
            for (QTcpSocket* socket : open)
                readLink(socket);
            if (m_queue.empty())
                break;
        }
        Pending p = std::move(m_queue.front());
        m_queue.pop_front();
        if (p.socket.isNull())
            continue;
        try {
            if (p.lost)
                handleLost(p.socket);
            else
                handleMessage(p.socket, p.header, p.msg);
        } catch (const std::exception& e) {
            log().log(FileLogger::Warn, "client={} code={} {} dropped: {}", __LINE__, peerPortOf(p.socket),
                      int(p.header.fid), p.header.composeAddr, e.what());
        } catch (...) {
            log().log(FileLogger::Warn, "client={} code={} {} dropped", __LINE__, peerPortOf(p.socket),
                      int(p.header.fid), p.header.composeAddr);
        }
    }
    m_dispatching = false;
    showCoreBroken();
}

void rtSvr::Impl::showCoreBroken()
{
    // The box waits for the operator; other links go on being served meanwhile. Losses while
    // it is open are only logged, so a storm of closing links cannot stack boxes.
    if (m_boxOpen) {
        if (m_brokenLinks > 0)
            log().log(FileLogger::Error, "Core Broken: {} more link(s) lost while the box is open", __LINE__,
                      m_brokenLinks);
        m_brokenLinks = 0;
        return;
    }
    if (m_brokenLinks <= 0 || q.m_closing)
        return;
    m_brokenLinks = 0;
    m_boxOpen = true;
    MsgBox::critical(nullptr, QString(), QStringLiteral("Core Broken"));
    m_boxOpen = false;
}

void rtSvr::Impl::handleLost(QTcpSocket* socket)
{
    Link* link = linkOf(socket);
    const bool announced = link != nullptr && link->announced;
    log().log(FileLogger::Warn, "client={} disconnected", __LINE__, peerPortOf(socket));
    const std::map<std::string, QTcpSocket*> served = m_devSockets;
    for (const auto& [addr, s] : served) {
        if (s != socket)
            continue;
        // Commands to the device are refused (and logged) until a live link reports it again.
        m_devSockets.erase(addr);
        const kyv::devheader_ptr header = q.deviceHeader(addr);
        std::string name;
        if (header) {
            header->stat = 0;
            name = header->name;
        }
        emit q.onsigHeartBeatTimeout(name, addr);
    }
    for (auto* keys : {&m_uartKeySockets, &m_netKeySockets}) {
        for (auto it = keys->begin(); it != keys->end();)
            it = it->second == socket ? keys->erase(it) : std::next(it);
    }
    m_linkOrder.erase(std::remove(m_linkOrder.begin(), m_linkOrder.end(), socket), m_linkOrder.end());
    m_links.erase(socket);
    QObject::disconnect(socket, nullptr, &q, nullptr);
    socket->deleteLater();
    if (announced)
        ++m_brokenLinks;
}

void rtSvr::Impl::handleMessage(QTcpSocket* socket, const RtHeader& header, const json& msg)
{
    const uint8_t fid = header.fid;
    for (const Slot& slot : g_slots) {
        if (fidByte(slot.code) == fid) {
            (this->*slot.handler)(socket, header, msg);
            return;
        }
    }
    if (!isKnownFid(fid)) {
        log().log(FileLogger::Warn, "client={} unknown code={} from {} dropped", __LINE__, peerPortOf(socket), int(fid),
                  header.composeAddr);
        return;
    }
    checkPayload(static_cast<RtFid>(fid), msg);
    m_paramCache[keyOf(header, fid)] = msg;
}

// ---------------------------------------------------------------- handlers

std::vector<std::string> rtSvr::Impl::admitKeys(QTcpSocket* socket, const json& msg, bool net)
{
    std::vector<std::string> keys = rtmsg::parseKeys(msg);
    Link* link = linkOf(socket);
    if (link == nullptr)
        return {};
    // A backend announces a handful of keys; every one becomes a menu entry.
    std::set<std::string>& known = net ? link->netKeys : link->uartKeys;
    std::size_t refused = 0;
    auto kept = keys.begin();
    for (auto it = keys.begin(); it != keys.end(); ++it) {
        if (known.count(*it) == 0 && known.size() >= kMaxKeysPerLink) {
            ++refused;
            continue;
        }
        known.insert(*it);
        if (kept != it)
            *kept = std::move(*it);
        ++kept;
    }
    keys.erase(kept, keys.end());
    if (refused > 0)
        log().log(FileLogger::Warn, "client={} {} search keys refused: a link announces at most {}", __LINE__,
                  peerPortOf(socket), refused, kMaxKeysPerLink);
    return keys;
}

void rtSvr::Impl::onUartKeys(QTcpSocket* socket, const RtHeader&, const json& msg)
{
    for (const std::string& key : admitKeys(socket, msg, false)) {
        m_uartKeySockets[key] = socket;
        emit q.onsigSupportUartKey(key);
    }
}

void rtSvr::Impl::onNetKeys(QTcpSocket* socket, const RtHeader&, const json& msg)
{
    for (const std::string& key : admitKeys(socket, msg, true)) {
        m_netKeySockets[key] = socket;
        emit q.onsigSupportNetKey(key);
    }
}

void rtSvr::Impl::onBindCfgs(QTcpSocket* socket, const RtHeader&, const json& msg)
{
    const std::vector<std::string> types = rtmsg::parseBindCfgs(msg);
    const std::string ty1 = types.size() > 0 ? types[0] : std::string();
    const std::string ty2 = types.size() > 1 ? types[1] : std::string();
    log().log(FileLogger::Info, "client={}.  bindCfgs={}/{}", __LINE__, peerPortOf(socket), ty1, ty2);
    if (Link* link = linkOf(socket))
        link->announced = true;
    // A backend started (or restarted) after the operator chose a card must search on it too.
    if (!m_chosenIp.empty()) {
        log().log(FileLogger::Info, "client={} useIp={}", __LINE__, peerPortOf(socket), m_chosenIp);
        writeToSocket(socket, rtmsg::buildUseIp(RtHeader(), m_chosenIp));
    }
    emit q.onsigCfgs(ty1, ty2);
}

void rtSvr::Impl::onOnline(QTcpSocket*, const RtHeader& header, const json& msg)
{
    const rtmsg::OnlineState state = rtmsg::parseOnline(msg);
    if (const kyv::devheader_ptr h = q.deviceHeader(header.composeAddr))
        h->stat = state.st;
}

void rtSvr::Impl::onPhyHeader(QTcpSocket* socket, const RtHeader&, const json& msg)
{
    const kyv::devheader_ptr rec = rtmsg::parsePhyHeader(msg);
    const std::string a = rec->composeAddr();
    auto known = m_devHeaders.find(a);
    if (known == m_devHeaders.end()) {
        m_devHeaders[a] = rec;
        m_devSockets[a] = socket;
        log().log(FileLogger::Info, "New phyDev={}. {}. {} x {}", __LINE__, rec->name, a, rec->ic, rec->oc);
        emit q.onsigPhyHeader(rec);
        return;
    }
    // The record the pages hold stays; the link that reports the device serves it from now on
    // (a restarted backend reports its units again on a new link).
    auto served = m_devSockets.find(a);
    if (served == m_devSockets.end() || served->second != socket) {
        m_devSockets[a] = socket;
        known->second->stat = rec->stat;
        log().log(FileLogger::Info, "phyDev={}. {} now served by client={}", __LINE__, known->second->name, a,
                  peerPortOf(socket));
    }
    log().log(FileLogger::Info, "Old phyDev={}. {}. {} x {}", __LINE__, rec->name, a, rec->ic, rec->oc);
}

void rtSvr::Impl::onVirHeader(QTcpSocket* socket, const RtHeader&, const json& msg)
{
    const kyv::devheader_ptr rec = rtmsg::parseVirHeader(msg);
    const std::string a = rec->composeAddr();
    m_devHeaders[a] = rec;
    m_devSockets[a] = socket;
    log().log(FileLogger::Info, "New virDev={}. {}", __LINE__, rec->name, a);
    emit q.onsigVirHeader(rec);
}

void rtSvr::Impl::onAES67Dev(QTcpSocket*, const RtHeader&, const json& msg)
{
    const kyv::aes67ptr stream = rtmsg::parseAES67Dev(msg);
    auto it = m_aes67Streams.find(stream->devaddr);
    if (it == m_aes67Streams.end())
        m_aes67Streams.emplace(stream->devaddr, stream);
    else if (!stream->devname.empty())
        it->second = stream;
    emit q.onsigAES67Dev(stream);
}

void rtSvr::Impl::onAES67Route(QTcpSocket*, const RtHeader&, const json& msg)
{
    emit q.onsig_has_aes67routeinfo(rtmsg::parseAES67Route(msg));
}

void rtSvr::Impl::onInvokeSucc(QTcpSocket*, const RtHeader& header, const json&)
{
    const std::string& addr = header.composeAddr;
    if (const kyv::devheader_ptr h = q.deviceHeader(addr))
        h->stat = 2;
    log().log(FileLogger::Info, "{} Invoke Succ.", __LINE__, nameOf(addr));
    emit q.onsigPresetInvokeSucc(addr);
}

void rtSvr::Impl::onInvokeTimeout(QTcpSocket*, const RtHeader& header, const json& msg)
{
    const std::string& addr = header.composeAddr;
    const rtmsg::PresetChange change = rtmsg::parseInvokeTimeout(msg);
    if (const kyv::devheader_ptr h = q.deviceHeader(addr)) {
        h->stat = 0;
        h->pid = static_cast<uint8_t>(change.oldPreset);
    }
    log().log(FileLogger::Error, "{} Invoke Timeout Callback={}.", __LINE__, nameOf(addr), change.oldPreset);
    emit q.onsigPresetInvokeTimeout(addr, change.oldPreset, change.newPreset);
}

void rtSvr::Impl::onInvokeErr(QTcpSocket*, const RtHeader& header, const json& msg)
{
    const std::string& addr = header.composeAddr;
    const rtmsg::PresetInvokeError err = rtmsg::parseInvokeErr(msg);
    if (const kyv::devheader_ptr h = q.deviceHeader(addr)) {
        h->stat = 0;
        h->pid = static_cast<uint8_t>(err.oldPreset);
    }
    log().log(FileLogger::Error, "{} Invoke Error Callback={}.", __LINE__, nameOf(addr), err.oldPreset);
    emit q.onsigPresetInvokeErr(addr, err.oldPreset, err.newPreset, err.msg);
}

void rtSvr::Impl::onHeartBeatTimeout(QTcpSocket*, const RtHeader& header, const json&)
{
    const std::string& addr = header.composeAddr;
    const kyv::devheader_ptr h = q.deviceHeader(addr);
    if (h)
        h->stat = 0;
    emit q.onsigHeartBeatTimeout(h ? h->name : addr, addr);
}

void rtSvr::Impl::onCheckTypeFailed(QTcpSocket*, const RtHeader&, const json& msg)
{
    emit q.onsigDeviceCheckTypeFailed(rtmsg::parseName(msg));
}

void rtSvr::Impl::onFileImportSucc(QTcpSocket*, const RtHeader& header, const json&)
{
    log().log(FileLogger::Info, "{} file import succ...", __LINE__, nameOf(header.composeAddr));
    emit q.onsigFileImportSucc(header.composeAddr);
}

void rtSvr::Impl::onVoltage(QTcpSocket*, const RtHeader& header, const json& msg)
{
    const std::vector<rtmsg::MeterEntry> entries = rtmsg::parseVoltage(msg);
    checkBound("meter list", entries.size(), kMaxMeterEntries);
    for (const rtmsg::MeterEntry& e : entries)
        emit q.onsigVoltage(header.composeAddr, e.dir == 0, e.chaidx, e.drcFlag, e.voltage);
}

void rtSvr::Impl::onPresetList(QTcpSocket*, const RtHeader& header, const json& msg)
{
    checkBound("preset list", rtmsg::parsePresetList(msg).size(), kMaxPresets);
    m_presetCache[header.composeAddr] = msg;
    log().log(FileLogger::Info, "{} Read PresetList OK...", __LINE__, nameOf(header.composeAddr));
}

void rtSvr::Impl::onPeq(QTcpSocket*, const RtHeader& header, const json& msg)
{
    const rtmsg::PeqParam peq = rtmsg::parsePeq(msg);
    m_peqCache[keyOf(header, peq.eqid)] = msg;
}

void rtSvr::Impl::onBypass(QTcpSocket*, const RtHeader& header, const json& msg)
{
    const rtmsg::BypassState bypass = rtmsg::parseBypass(msg);
    m_bypassCache[keyOf(header, bypass.block)] = bypass.on ? 1 : 0;
}

// ---------------------------------------------------------------- write path

void rtSvr::writeTo(const std::string& composeAddr, const std::string& text)
{
    m_d->writeTo(composeAddr, text);
}

void rtSvr::Impl::writeTo(const std::string& composeAddr, const std::string& text)
{
    auto it = m_devSockets.find(composeAddr);
    if (it == m_devSockets.end() || it->second == nullptr) {
        log().log(FileLogger::Error, "{} can't find socket...", __LINE__, composeAddr);
        return;
    }
    QTcpSocket* socket = it->second;
    if (socket->state() != QAbstractSocket::ConnectedState) {
        log().log(FileLogger::Warn, "{} link of client={} is closed: {} bytes not written", __LINE__, composeAddr,
                  peerPortOf(socket), text.size());
        return;
    }
    const qint64 written = socket->write(text.data(), static_cast<qint64>(text.size()));
    socket->flush();
    log().log(FileLogger::Debug, "{} write data={}/{}...", __LINE__, composeAddr, written, text.size());
}

void rtSvr::Impl::writeToSocket(QTcpSocket* socket, const std::string& text)
{
    // A link that is closing but not yet handled as lost: writing would only make Qt complain.
    if (socket != nullptr && socket->state() == QAbstractSocket::ConnectedState) {
        socket->write(text.data(), static_cast<qint64>(text.size()));
        return;
    }
    log().log(FileLogger::Warn, "{} link is closed: {} bytes not written", __LINE__, text.size());
}

void rtSvr::Impl::cacheParam(const RtHeader& header, uint8_t c, const std::string& text)
{
    m_paramCache[keyOf(header, c)] = parseBuilt(text);
}

// ---------------------------------------------------------------- channel senders

template <typename Build>
void rtSvr::Impl::sendSingle(RtHeader header, uint8_t c, Build build)
{
    header.fid = c;
    const std::string text = build(header);
    cacheParam(header, c, text);
    writeTo(header.composeAddr, text);
}

void rtSvr::setMute(RtHeader header, bool on)
{
    m_d->sendSingle(header, code(RtFid::Mute), [&](const RtHeader& h) { return rtmsg::buildMute(h, on); });
}

void rtSvr::setInv(RtHeader header, bool on)
{
    m_d->sendSingle(header, code(RtFid::Inv), [&](const RtHeader& h) { return rtmsg::buildInv(h, on); });
}

void rtSvr::setSolo(RtHeader header, bool on)
{
    m_d->sendSingle(header, code(RtFid::Solo), [&](const RtHeader& h) { return rtmsg::buildSolo(h, on); });
}

void rtSvr::setGroupLink(RtHeader header, int group)
{
    m_d->sendSingle(header, code(RtFid::GroupLink), [&](const RtHeader& h) { return rtmsg::buildGroupLink(h, group); });
}

void rtSvr::setFir(RtHeader header, const rtmsg::FirParam& fir)
{
    m_d->sendSingle(header, code(RtFid::Fir), [&](const RtHeader& h) { return rtmsg::buildFir(h, fir); });
}

void rtSvr::setRoute(RtHeader header, const std::vector<float>& row)
{
    m_d->sendSingle(header, code(RtFid::Route), [&](const RtHeader& h) { return rtmsg::buildRoute(h, row); });
}

void rtSvr::setFeedback(RtHeader header, const rtmsg::FeedbackParam& fb)
{
    m_d->sendSingle(header, code(RtFid::Feedback), [&](const RtHeader& h) { return rtmsg::buildFeedback(h, fb); });
}

void rtSvr::setNoiseGate(RtHeader header, const rtmsg::NoiseGateParam& gate)
{
    m_d->sendSingle(header, code(RtFid::NoiseGate), [&](const RtHeader& h) { return rtmsg::buildNoiseGate(h, gate); });
}

void rtSvr::setSigGen(RtHeader header, const rtmsg::SigGenParam& gen)
{
    m_d->sendSingle(header, code(RtFid::SigGen), [&](const RtHeader& h) { return rtmsg::buildSigGen(h, gen); });
}

template <typename Build, typename Store>
void rtSvr::Impl::sendBatch(RtHeader& header, uint8_t c, const std::set<std::string>& friends, Build build, Store store,
                            bool logSetDb)
{
    header.fid = c;
    std::set<std::string> targets = friends;
    targets.insert(header.composeAddr);

    // One batch per link that serves any of the targets (a line array may mix models served by
    // different links), ascending address order inside each; the links in the order of their
    // first target.
    struct Group {
        QTcpSocket* socket;
        std::string lastAddr;
        std::vector<std::string> texts;
    };
    std::vector<Group> groups;
    for (const std::string& target : targets) {
        header.composeAddr = target;
        std::string text = build(header);
        store(header, text);
        if (logSetDb) {
            if (const kyv::devheader_ptr h = q.deviceHeader(target))
                log().log(FileLogger::Detail, "[{}] setDb", __LINE__, h->name);
        }
        auto it = m_devSockets.find(target);
        if (it == m_devSockets.end() || it->second == nullptr) {
            log().log(FileLogger::Error, "{} can't find socket...", __LINE__, target);
            continue;
        }
        Group* group = nullptr;
        for (Group& g : groups)
            if (g.socket == it->second)
                group = &g;
        if (group == nullptr) {
            groups.push_back(Group{it->second, std::string(), {}});
            group = &groups.back();
        }
        group->lastAddr = target;
        group->texts.push_back(std::move(text));
    }
    for (const Group& g : groups)
        writeTo(g.lastAddr, rtmsg::buildSyncPack(g.texts));
}

template <typename Build>
void rtSvr::Impl::sendParamBatch(RtHeader& header, uint8_t c, const std::set<std::string>& friends, Build build,
                                 bool logSetDb)
{
    sendBatch(
        header, c, friends, build, [this](const RtHeader& h, const std::string& text) { cacheParam(h, h.fid, text); },
        logSetDb);
}

void rtSvr::setDb(RtHeader& header, float db, const std::set<std::string>& friends)
{
    m_d->sendParamBatch(
        header, code(RtFid::Gain), friends, [&](const RtHeader& h) { return rtmsg::buildGain(h, db); }, true);
}

void rtSvr::setDelay(RtHeader& header, uint32_t delay, const std::set<std::string>& friends)
{
    m_d->sendParamBatch(header, code(RtFid::Delay), friends,
                        [&](const RtHeader& h) { return rtmsg::buildDelay(h, delay); });
}

void rtSvr::setPeq(RtHeader header, const rtmsg::PeqParam& peq, const std::set<std::string>& friends)
{
    m_d->sendBatch(
        header, code(RtFid::Peq), friends, [&](const RtHeader& h) { return rtmsg::buildPeq(h, peq); },
        [&](const RtHeader& h, const std::string& text) {
            m_d->m_peqCache[Impl::keyOf(h, peq.eqid)] = parseBuilt(text);
        });
}

void rtSvr::setHpf(RtHeader& header, const rtmsg::HlpfParam& hpf, const std::set<std::string>& friends)
{
    m_d->sendParamBatch(header, code(RtFid::Hpf), friends, [&](const RtHeader& h) { return rtmsg::buildHpf(h, hpf); });
}

void rtSvr::setLpf(RtHeader& header, const rtmsg::HlpfParam& lpf, const std::set<std::string>& friends)
{
    m_d->sendParamBatch(header, code(RtFid::Lpf), friends, [&](const RtHeader& h) { return rtmsg::buildLpf(h, lpf); });
}

void rtSvr::setComp(RtHeader& header, const rtmsg::DrcParam& drc, const std::set<std::string>& friends)
{
    m_d->sendParamBatch(header, code(RtFid::Comp), friends,
                        [&](const RtHeader& h) { return rtmsg::buildComp(h, drc); });
}

void rtSvr::setLimit(RtHeader& header, const rtmsg::DrcParam& drc, const std::set<std::string>& friends)
{
    m_d->sendParamBatch(header, code(RtFid::Limit), friends,
                        [&](const RtHeader& h) { return rtmsg::buildLimit(h, drc); });
}

void rtSvr::setExpand(RtHeader& header, const rtmsg::DrcParam& drc, const std::set<std::string>& friends)
{
    m_d->sendParamBatch(header, code(RtFid::Expand), friends,
                        [&](const RtHeader& h) { return rtmsg::buildExpand(h, drc); });
}

// ---------------------------------------------------------------- other senders

void rtSvr::setBypass(RtHeader header, uint8_t blockCode, bool on)
{
    m_d->m_bypassCache[Impl::keyOf(header, blockCode)] = on ? 1 : 0;
    header.fid = blockCode; // the builder carries the block's code from here
    m_d->writeTo(header.composeAddr, rtmsg::buildBypass(header, on ? 1 : 0));
}

void rtSvr::renameDevice(const std::string& composeAddr, const std::string& name)
{
    if (const kyv::devheader_ptr h = deviceHeader(composeAddr))
        h->name = name;
    m_d->writeTo(composeAddr, rtmsg::buildDeviceRename(RtHeader(composeAddr), name));
}

void rtSvr::saveToFile(const std::string& composeAddr, const std::string& path)
{
    m_d->writeTo(composeAddr, rtmsg::buildFileSave(RtHeader(composeAddr), path));
}

void rtSvr::importFile(const std::string& composeAddr, const std::string& path)
{
    m_d->writeTo(composeAddr, rtmsg::buildFileImport(RtHeader(composeAddr), path));
}

void rtSvr::invokePreset(const std::string& composeAddr, int presetNo)
{
    if (const kyv::devheader_ptr h = deviceHeader(composeAddr))
        h->pid = static_cast<uint8_t>(presetNo);
    m_d->writeTo(composeAddr, rtmsg::buildPresetInvoke(RtHeader(composeAddr), presetNo));
}

void rtSvr::Impl::storePresetList(const std::string& composeAddr, const std::vector<std::string>& names)
{
    m_presetCache[composeAddr] = parseBuilt(rtmsg::buildPresetList(RtHeader(composeAddr), names));
}

void rtSvr::removePreset(const std::string& composeAddr, int presetNo)
{
    if (presetNo <= 0) {
        m_logger.log(FileLogger::Warn, "{} remove preset {} refused: presets count from 1", __LINE__, composeAddr,
                     presetNo);
        return;
    }
    std::vector<std::string> names = getPresetList(composeAddr);
    if (static_cast<size_t>(presetNo) <= names.size()) {
        names[static_cast<size_t>(presetNo) - 1] = "NULL";
        m_d->storePresetList(composeAddr, names);
    } else {
        m_logger.log(FileLogger::Warn, "{} preset {} is not in the cached list of {}", __LINE__, composeAddr, presetNo,
                     names.size());
    }
    m_d->writeTo(composeAddr, rtmsg::buildPresetRemove(RtHeader(composeAddr), presetNo));
}

void rtSvr::renamePreset(const std::string& composeAddr, int presetNo, const std::string& name)
{
    if (presetNo <= 0) {
        m_logger.log(FileLogger::Warn, "{} rename preset {} refused: presets count from 1", __LINE__, composeAddr,
                     presetNo);
        return;
    }
    std::vector<std::string> names = getPresetList(composeAddr);
    if (static_cast<size_t>(presetNo) <= names.size()) {
        names[static_cast<size_t>(presetNo) - 1] = name;
        m_d->storePresetList(composeAddr, names);
    } else {
        m_logger.log(FileLogger::Warn, "{} preset {} is not in the cached list of {}", __LINE__, composeAddr, presetNo,
                     names.size());
    }
    m_d->writeTo(composeAddr, rtmsg::buildPresetRename(RtHeader(composeAddr), presetNo, name));
}

void rtSvr::savePreset(const std::string& composeAddr, int presetNo)
{
    m_d->writeTo(composeAddr, rtmsg::buildPresetSave(RtHeader(composeAddr), presetNo));
}

void rtSvr::saveAsPreset(const std::string& composeAddr, int sourceNo, int destNo)
{
    if (sourceNo <= 0 || destNo <= 0) {
        m_logger.log(FileLogger::Warn, "{} save preset {} as {} refused: presets count from 1", __LINE__, composeAddr,
                     sourceNo, destNo);
        return;
    }
    std::vector<std::string> names = getPresetList(composeAddr);
    if (static_cast<size_t>(sourceNo) <= names.size() && static_cast<size_t>(destNo) <= names.size()) {
        names[static_cast<size_t>(destNo) - 1] = names[static_cast<size_t>(sourceNo) - 1];
        m_d->storePresetList(composeAddr, names);
    } else {
        m_logger.log(FileLogger::Warn, "{} preset {} or {} is not in the cached list of {}", __LINE__, composeAddr,
                     sourceNo, destNo, names.size());
    }
    if (const kyv::devheader_ptr h = deviceHeader(composeAddr))
        h->pid = static_cast<uint8_t>(destNo);
    m_d->writeTo(composeAddr, rtmsg::buildPresetSaveAs(RtHeader(composeAddr), sourceNo, destNo));
}

void rtSvr::createVir(const std::string& composeAddr, const std::string& key)
{
    QTcpSocket* socket = nullptr;
    auto uart = m_d->m_uartKeySockets.find(key);
    if (uart != m_d->m_uartKeySockets.end())
        socket = uart->second;
    if (socket == nullptr) {
        auto net = m_d->m_netKeySockets.find(key);
        if (net != m_d->m_netKeySockets.end())
            socket = net->second;
    }
    if (socket == nullptr) {
        m_logger.log(FileLogger::Warn, "create virtual {}: no linked backend serves the key {}", __LINE__, composeAddr,
                     key);
        return;
    }
    m_d->writeToSocket(socket, rtmsg::buildCreateVir(RtHeader(composeAddr)));
}

void rtSvr::setAES67Route(const std::string& streamKey, const std::string& receiverAddr, int streamChannel,
                          int receiverChannel, bool route)
{
    auto it = m_d->m_aes67Streams.find(streamKey);
    if (it == m_d->m_aes67Streams.end())
        return;
    kyv::aes67_route_info info;
    info.is_route = route;
    info.s_ch = streamChannel;
    info.r_ch = receiverChannel;
    info.stream = it->second;
    info.recv_addr = receiverAddr;
    m_d->writeTo(receiverAddr, rtmsg::buildAES67Route(RtHeader(), info));
}

void rtSvr::setLed(const std::string& composeAddr, bool on)
{
    m_d->writeTo(composeAddr, rtmsg::buildLed(RtHeader(composeAddr), on));
}

void rtSvr::uartSearch(const std::string& key)
{
    auto it = m_d->m_uartKeySockets.find(key);
    if (it == m_d->m_uartKeySockets.end()) {
        m_logger.log(FileLogger::Warn, "uart search {}: no linked backend serves the key", __LINE__, key);
        return;
    }
    m_d->writeToSocket(it->second, rtmsg::buildUartSearch(RtHeader(), key));
}

void rtSvr::netSearch(const std::string& key)
{
    auto it = m_d->m_netKeySockets.find(key);
    if (it == m_d->m_netKeySockets.end()) {
        m_logger.log(FileLogger::Warn, "net search {}: no linked backend serves the key", __LINE__, key);
        return;
    }
    m_d->writeToSocket(it->second, rtmsg::buildNetSearch(RtHeader(), key));
}

void rtSvr::syncDevice(const std::string& baseAddr, const std::set<std::string>& targets)
{
    m_d->writeTo(baseAddr, rtmsg::buildDeviceSync(baseAddr, targets));
}

void rtSvr::useIp(const std::string& ip)
{
    m_d->m_chosenIp = ip;
    const std::string text = rtmsg::buildUseIp(RtHeader(), ip);
    for (QTcpSocket* socket : m_d->m_linkOrder)
        m_d->writeToSocket(socket, text);
}

// ---------------------------------------------------------------- getters

const json* rtSvr::Impl::findParam(const RtHeader& header, uint8_t c) const
{
    auto it = m_paramCache.find(keyOf(header, c));
    return it == m_paramCache.end() ? nullptr : &it->second;
}

template <typename T, typename Read>
T rtSvr::Impl::readParam(const RtHeader& header, uint8_t c, T fallback, Read read) const
{
    const json* msg = findParam(header, c);
    if (msg == nullptr)
        return fallback;
    try {
        return read(*msg);
    } catch (const std::exception& e) {
        log().log(FileLogger::Warn, "{} cached code={} does not read: {}", __LINE__, header.composeAddr, int(c),
                  e.what());
        return fallback;
    }
}

bool rtSvr::getMute(RtHeader header) const
{
    return m_d->readParam<bool>(header, code(RtFid::Mute), false, rtmsg::parseSwitch);
}

bool rtSvr::getInv(RtHeader header) const
{
    return m_d->readParam<bool>(header, code(RtFid::Inv), false, rtmsg::parseSwitch);
}

bool rtSvr::getSolo(RtHeader header) const
{
    return m_d->readParam<bool>(header, code(RtFid::Solo), false, rtmsg::parseSwitch);
}

float rtSvr::getDb(RtHeader header) const
{
    return m_d->readParam<float>(header, code(RtFid::Gain), 0.0f, rtmsg::parseGain);
}

int rtSvr::getGroupLink(RtHeader header) const
{
    return m_d->readParam<int>(header, code(RtFid::GroupLink), 0, rtmsg::parseGroupLink);
}

uint32_t rtSvr::getDelay(RtHeader header) const
{
    return m_d->readParam<uint32_t>(header, code(RtFid::Delay), 0u, rtmsg::parseDelay);
}

rtmsg::HlpfParam rtSvr::getHpf(RtHeader header) const
{
    rtmsg::HlpfParam fallback;
    fallback.type = 18;
    fallback.cutoff = 20.0f;
    return m_d->readParam<rtmsg::HlpfParam>(header, code(RtFid::Hpf), fallback, rtmsg::parseHlpf);
}

rtmsg::HlpfParam rtSvr::getLpf(RtHeader header) const
{
    // A low-pass that was never reported passes the whole band; at 20 Hz it would silence the
    // output as soon as only its type is edited.
    rtmsg::HlpfParam fallback;
    fallback.type = 18;
    fallback.cutoff = 20000.0f;
    return m_d->readParam<rtmsg::HlpfParam>(header, code(RtFid::Lpf), fallback, rtmsg::parseHlpf);
}

rtmsg::FirParam rtSvr::getFir(RtHeader header) const
{
    return m_d->readParam<rtmsg::FirParam>(header, code(RtFid::Fir), rtmsg::FirParam(), rtmsg::parseFir);
}

std::vector<float> rtSvr::getRoute(RtHeader header) const
{
    return m_d->readParam<std::vector<float>>(header, code(RtFid::Route), {}, rtmsg::parseRoute);
}

rtmsg::DrcParam rtSvr::getComp(RtHeader header) const
{
    return m_d->readParam<rtmsg::DrcParam>(header, code(RtFid::Comp), rtmsg::DrcParam(), rtmsg::parseDrc);
}

rtmsg::DrcParam rtSvr::getLimit(RtHeader header) const
{
    return m_d->readParam<rtmsg::DrcParam>(header, code(RtFid::Limit), rtmsg::DrcParam(), rtmsg::parseDrc);
}

rtmsg::DrcParam rtSvr::getExpand(RtHeader header) const
{
    return m_d->readParam<rtmsg::DrcParam>(header, code(RtFid::Expand), rtmsg::DrcParam(), rtmsg::parseDrc);
}

rtmsg::FeedbackParam rtSvr::getFeedback(RtHeader header) const
{
    rtmsg::FeedbackParam fallback;
    fallback.level = 1;
    return m_d->readParam<rtmsg::FeedbackParam>(header, code(RtFid::Feedback), fallback, rtmsg::parseFeedback);
}

rtmsg::NoiseGateParam rtSvr::getNoiseGate(RtHeader header) const
{
    rtmsg::NoiseGateParam fallback;
    fallback.threshold = -90.0f;
    fallback.open = 0;
    fallback.close = 0;
    return m_d->readParam<rtmsg::NoiseGateParam>(header, code(RtFid::NoiseGate), fallback, rtmsg::parseNoiseGate);
}

rtmsg::SigGenParam rtSvr::getSigGen(RtHeader header) const
{
    rtmsg::SigGenParam fallback;
    fallback.type = 1;
    fallback.freq = 20;
    fallback.level = -60.0f;
    return m_d->readParam<rtmsg::SigGenParam>(header, code(RtFid::SigGen), fallback, rtmsg::parseSigGen);
}

rtmsg::PeqParam rtSvr::getPeq(RtHeader header, int eqid) const
{
    if (eqid < 0 || eqid > 255)
        return rtmsg::PeqParam();
    auto it = m_d->m_peqCache.find(Impl::keyOf(header, static_cast<uint8_t>(eqid)));
    if (it == m_d->m_peqCache.end())
        return rtmsg::PeqParam();
    try {
        return rtmsg::parsePeq(it->second);
    } catch (const std::exception& e) {
        m_logger.log(FileLogger::Warn, "{} cached PEQ band {} does not read: {}", __LINE__, header.composeAddr, eqid,
                     e.what());
        return rtmsg::PeqParam();
    }
}

uint8_t rtSvr::getBypass(RtHeader header, uint8_t blockCode) const
{
    auto it = m_d->m_bypassCache.find(Impl::keyOf(header, blockCode));
    return it == m_d->m_bypassCache.end() ? 0 : it->second;
}

std::vector<std::string> rtSvr::getPresetList(const std::string& composeAddr) const
{
    auto it = m_d->m_presetCache.find(composeAddr);
    if (it == m_d->m_presetCache.end())
        return {};
    try {
        return rtmsg::parsePresetList(it->second);
    } catch (const std::exception& e) {
        m_logger.log(FileLogger::Warn, "{} cached preset list does not read: {}", __LINE__, composeAddr, e.what());
        return {};
    }
}

kyv::devheader_ptr rtSvr::deviceHeader(const std::string& composeAddr) const
{
    auto it = m_d->m_devHeaders.find(composeAddr);
    return it == m_d->m_devHeaders.end() ? nullptr : it->second;
}

std::set<kyv::devheader_ptr> rtSvr::devices() const
{
    std::set<kyv::devheader_ptr> out;
    for (const auto& entry : m_d->m_devHeaders)
        out.insert(entry.second);
    return out;
}
