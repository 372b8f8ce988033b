// The GUI's end of the local link: accepts the backends, dispatches their reports into caches
// and signals, serves the caches to the pages and sends every operator command.
#include "orvikview/app/link/rtSvr.h"

#include "orvikview/app/kit/MsgBox.h"
#include "platform/PeerCheck.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <utility>

namespace {

using json = nlohmann::json;

constexpr uint8_t code(RtFid f)
{
    return fidByte(f);
}

// Codes the link defines; anything else is dropped with a log line.
bool isLinkCode(uint8_t c)
{
    switch (static_cast<RtFid>(c)) {
    case RtFid::UseIp: case RtFid::Online: case RtFid::Voltage: case RtFid::Mute: case RtFid::Inv:
    case RtFid::Solo: case RtFid::Gain: case RtFid::GroupLink: case RtFid::Delay: case RtFid::Peq:
    case RtFid::Hpf: case RtFid::Lpf: case RtFid::Fir: case RtFid::Route: case RtFid::Comp:
    case RtFid::Limit: case RtFid::Expand: case RtFid::Feedback: case RtFid::NoiseGate:
    case RtFid::SigGen: case RtFid::Bypass: case RtFid::DeviceRename: case RtFid::FileSave:
    case RtFid::FileImport: case RtFid::PresetList: case RtFid::PresetInvoke: case RtFid::PresetRemove:
    case RtFid::PresetRename: case RtFid::PresetSave: case RtFid::PresetSaveAs: case RtFid::CreateVir:
    case RtFid::VirHeader: case RtFid::PhyHeader: case RtFid::AES67Dev: case RtFid::AES67Route:
    case RtFid::FileImportSucc: case RtFid::Led: case RtFid::RtDis: case RtFid::ScenePeq:
    case RtFid::SupportUartKey: case RtFid::SupportNetKey: case RtFid::UartSearch: case RtFid::NetSearch:
    case RtFid::BindCfgs: case RtFid::PresetInvokeTimeout: case RtFid::PresetInvokeSucc:
    case RtFid::PresetInvokeErr: case RtFid::HeartBeatTimeout: case RtFid::DeviceCheckTypeFailed:
    case RtFid::DeviceSync: case RtFid::SyncPack:
        return true;
    }
    return false;
}

// Reads the payload of a cached parameter code, so a malformed report is refused on arrival
// instead of replacing a good value. Codes without a reader are taken as they are.
void checkPayload(uint8_t c, const json& msg)
{
    switch (static_cast<RtFid>(c)) {
    case RtFid::Mute: case RtFid::Inv: case RtFid::Solo: case RtFid::Led: rtmsg::parseSwitch(msg); break;
    case RtFid::Gain: rtmsg::parseGain(msg); break;
    case RtFid::GroupLink: rtmsg::parseGroupLink(msg); break;
    case RtFid::Delay: rtmsg::parseDelay(msg); break;
    case RtFid::Hpf: case RtFid::Lpf: rtmsg::parseHlpf(msg); break;
    case RtFid::Fir: rtmsg::parseFir(msg); break;
    case RtFid::Route: rtmsg::parseRoute(msg); break;
    case RtFid::Comp: case RtFid::Limit: case RtFid::Expand: rtmsg::parseDrc(msg); break;
    case RtFid::Feedback: rtmsg::parseFeedback(msg); break;
    case RtFid::NoiseGate: rtmsg::parseNoiseGate(msg); break;
    case RtFid::SigGen: rtmsg::parseSigGen(msg); break;
    default: break;
    }
}

json parseBuilt(const std::string& text)
{
    return json::parse(text, nullptr, false);
}

} // namespace

// ---------------------------------------------------------------- construction

rtSvr::rtSvr(uint16_t port, std::string logFolder)
    : QObject(nullptr), m_port(port), m_logger(std::move(logFolder))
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
    m_queue.clear();
    for (auto& entry : m_links)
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
    auto link = std::make_unique<Link>();
    link->socket = socket;
    link->peerPort = peer;
    m_links.emplace(socket, std::move(link));
    m_linkOrder.push_back(socket);
    connect(socket, &QTcpSocket::disconnected, this, [this, socket]() { onClientDisconnected(socket); });
    connect(socket, &QTcpSocket::readyRead, this, [this, socket]() { dispatchMessages(socket); });
}

void rtSvr::readLink(QTcpSocket* socket)
{
    auto it = m_links.find(socket);
    if (it == m_links.end() || m_closing)
        return;
    Link& link = *it->second;
    while (socket->bytesAvailable() > 0) {
        const QByteArray bytes = socket->readAll();
        if (bytes.isEmpty())
            break;
        std::vector<rtmsg::Received> got =
            link.receiver.feed(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
        for (rtmsg::Received& r : got) {
            if (r.ok()) {
                m_queue.push_back(Pending{socket, false, std::move(r.header), std::move(r.msg)});
                continue;
            }
            m_logger.log(FileLogger::Warn, "client={} {}", __LINE__, link.peerPort, r.error);
        }
    }
}

void rtSvr::dispatchMessages(QTcpSocket* socket)
{
    readLink(socket);
    drainQueue();
}

void rtSvr::onClientDisconnected(QTcpSocket* socket)
{
    if (m_closing || m_links.find(socket) == m_links.end())
        return;
    // Behind every message that came before the link dropped.
    readLink(socket);
    Pending lost;
    lost.socket = socket;
    lost.lost = true;
    m_queue.push_back(std::move(lost));
    drainQueue();
}

void rtSvr::drainQueue()
{
    // A handler may run a nested event loop (a modal dialog); newer messages then wait here
    // instead of overtaking the one being handled.
    if (m_dispatching)
        return;
    m_dispatching = true;
    while (!m_closing) {
        if (m_queue.empty()) {
            // Qt does not repeat readyRead for bytes it read during a nested loop inside that
            // very signal: take them now, or they would wait for the link's next bytes.
            for (QTcpSocket* socket : m_linkOrder)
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
            m_logger.log(FileLogger::Warn, "client={} code={} {} dropped: {}", __LINE__, peerPortOf(p.socket),
                         int(p.header.fid), p.header.composeAddr, e.what());
        } catch (...) {
            m_logger.log(FileLogger::Warn, "client={} code={} {} dropped", __LINE__, peerPortOf(p.socket),
                         int(p.header.fid), p.header.composeAddr);
        }
    }
    m_dispatching = false;
    // The box waits for the operator; other links go on being served meanwhile.
    while (m_brokenLinks > 0 && !m_closing) {
        --m_brokenLinks;
        MsgBox::critical(nullptr, QString(), QStringLiteral("Core Broken"));
    }
}

void rtSvr::handleLost(QTcpSocket* socket)
{
    m_logger.log(FileLogger::Warn, "client={} disconnected", __LINE__, peerPortOf(socket));
    const std::map<std::string, QTcpSocket*> served = m_devSockets;
    for (const auto& [addr, s] : served) {
        if (s != socket)
            continue;
        const kyv::devheader_ptr header = deviceHeader(addr);
        std::string name;
        if (header) {
            header->stat = 0;
            name = header->name;
        }
        emit onsigHeartBeatTimeout(name, addr);
    }
    ++m_brokenLinks;
}

uint16_t rtSvr::peerPortOf(QTcpSocket* socket) const
{
    auto it = m_links.find(socket);
    return it == m_links.end() ? 0 : it->second->peerPort;
}

std::string rtSvr::nameOf(const std::string& composeAddr) const
{
    const kyv::devheader_ptr header = deviceHeader(composeAddr);
    return header ? header->name : composeAddr + " (unknown device)";
}

rtSvr::ChannelKey rtSvr::keyOf(const RtHeader& header, uint8_t last)
{
    return ChannelKey(header.composeAddr, header.dir, header.index, last);
}

void rtSvr::handleMessage(QTcpSocket* socket, const RtHeader& header, const json& msg)
{
    const std::string& addr = header.composeAddr;
    const uint8_t fid = header.fid;
    switch (static_cast<RtFid>(fid)) {
    case RtFid::SupportUartKey:
        for (const std::string& key : rtmsg::parseKeys(msg)) {
            m_uartKeySockets[key] = socket;
            emit onsigSupportUartKey(key);
        }
        return;
    case RtFid::SupportNetKey:
        for (const std::string& key : rtmsg::parseKeys(msg)) {
            m_netKeySockets[key] = socket;
            emit onsigSupportNetKey(key);
        }
        return;
    case RtFid::BindCfgs: {
        const std::vector<std::string> types = rtmsg::parseBindCfgs(msg);
        const std::string ty1 = types.size() > 0 ? types[0] : std::string();
        const std::string ty2 = types.size() > 1 ? types[1] : std::string();
        m_logger.log(FileLogger::Info, "client={}.  bindCfgs={}/{}", __LINE__, peerPortOf(socket), ty1, ty2);
        emit onsigCfgs(ty1, ty2);
        return;
    }
    case RtFid::Online: {
        const rtmsg::OnlineState state = rtmsg::parseOnline(msg);
        if (const kyv::devheader_ptr h = deviceHeader(addr))
            h->stat = state.st;
        return;
    }
    case RtFid::PhyHeader: {
        const kyv::devheader_ptr rec = rtmsg::parsePhyHeader(msg);
        const std::string a = rec->composeAddr();
        if (m_devHeaders.find(a) == m_devHeaders.end()) {
            m_devHeaders[a] = rec;
            m_devSockets[a] = socket;
            m_logger.log(FileLogger::Info, "New phyDev={}. {}. {} x {}", __LINE__, rec->name, a, rec->ic, rec->oc);
            emit onsigPhyHeader(rec);
        } else {
            m_logger.log(FileLogger::Info, "Old phyDev={}. {}. {} x {}", __LINE__, rec->name, a, rec->ic, rec->oc);
        }
        return;
    }
    case RtFid::VirHeader: {
        const kyv::devheader_ptr rec = rtmsg::parseVirHeader(msg);
        const std::string a = rec->composeAddr();
        m_devHeaders[a] = rec;
        m_devSockets[a] = socket;
        m_logger.log(FileLogger::Info, "New virDev={}. {}", __LINE__, rec->name, a);
        emit onsigVirHeader(rec);
        return;
    }
    case RtFid::AES67Dev: {
        const kyv::aes67ptr stream = rtmsg::parseAES67Dev(msg);
        auto it = m_aes67Streams.find(stream->devaddr);
        if (it == m_aes67Streams.end())
            m_aes67Streams.emplace(stream->devaddr, stream);
        else if (!stream->devname.empty())
            it->second = stream;
        emit onsigAES67Dev(stream);
        return;
    }
    case RtFid::AES67Route:
        emit onsig_has_aes67routeinfo(rtmsg::parseAES67Route(msg));
        return;
    case RtFid::PresetInvokeSucc:
        if (const kyv::devheader_ptr h = deviceHeader(addr))
            h->stat = 2;
        m_logger.log(FileLogger::Info, "{} Invoke Succ.", __LINE__, nameOf(addr));
        emit onsigPresetInvokeSucc(addr);
        return;
    case RtFid::PresetInvokeTimeout: {
        const rtmsg::PresetChange change = rtmsg::parseInvokeTimeout(msg);
        if (const kyv::devheader_ptr h = deviceHeader(addr)) {
            h->stat = 0;
            h->pid = static_cast<uint8_t>(change.oldPreset);
        }
        m_logger.log(FileLogger::Error, "{} Invoke Timeout Callback={}.", __LINE__, nameOf(addr), change.oldPreset);
        emit onsigPresetInvokeTimeout(addr, change.oldPreset, change.newPreset);
        return;
    }
    case RtFid::PresetInvokeErr: {
        const rtmsg::PresetInvokeError err = rtmsg::parseInvokeErr(msg);
        if (const kyv::devheader_ptr h = deviceHeader(addr)) {
            h->stat = 0;
            h->pid = static_cast<uint8_t>(err.oldPreset);
        }
        m_logger.log(FileLogger::Error, "{} Invoke Error Callback={}.", __LINE__, nameOf(addr), err.oldPreset);
        emit onsigPresetInvokeErr(addr, err.oldPreset, err.newPreset, err.msg);
        return;
    }
    case RtFid::HeartBeatTimeout: {
        const kyv::devheader_ptr h = deviceHeader(addr);
        if (h)
            h->stat = 0;
        emit onsigHeartBeatTimeout(h ? h->name : addr, addr);
        return;
    }
    case RtFid::DeviceCheckTypeFailed:
        emit onsigDeviceCheckTypeFailed(rtmsg::parseName(msg));
        return;
    case RtFid::FileImportSucc:
        m_logger.log(FileLogger::Info, "{} file import succ...", __LINE__, nameOf(addr));
        emit onsigFileImportSucc(addr);
        return;
    case RtFid::Voltage:
        for (const rtmsg::MeterEntry& e : rtmsg::parseVoltage(msg))
            emit onsigVoltage(addr, e.dir == 0, e.chaidx, e.drcFlag, e.voltage);
        return;
    case RtFid::PresetList:
        rtmsg::parsePresetList(msg);
        m_presetCache[addr] = msg;
        m_logger.log(FileLogger::Info, "{} Read PresetList OK...", __LINE__, nameOf(addr));
        return;
    case RtFid::Peq: {
        const rtmsg::PeqParam peq = rtmsg::parsePeq(msg);
        m_peqCache[keyOf(header, peq.eqid)] = msg;
        return;
    }
    case RtFid::Bypass: {
        const rtmsg::BypassState bypass = rtmsg::parseBypass(msg);
        m_bypassCache[keyOf(header, bypass.block)] = bypass.on ? 1 : 0;
        return;
    }
    default:
        break;
    }
    if (!isLinkCode(fid)) {
        m_logger.log(FileLogger::Warn, "client={} unknown code={} from {} dropped", __LINE__, peerPortOf(socket),
                     int(fid), addr);
        return;
    }
    checkPayload(fid, msg);
    m_paramCache[keyOf(header, fid)] = msg;
}

// ---------------------------------------------------------------- write path

void rtSvr::writeTo(const std::string& composeAddr, const std::string& text)
{
    auto it = m_devSockets.find(composeAddr);
    if (it == m_devSockets.end() || it->second == nullptr) {
        m_logger.log(FileLogger::Error, "{} can't find socket...", __LINE__, composeAddr);
        return;
    }
    QTcpSocket* socket = it->second;
    qint64 written = -1;
    if (socket->state() == QAbstractSocket::ConnectedState) {
        written = socket->write(text.data(), static_cast<qint64>(text.size()));
        socket->flush();
    }
    m_logger.log(FileLogger::Debug, "{} write data={}/{}...", __LINE__, composeAddr, written, text.size());
}

void rtSvr::writeToSocket(QTcpSocket* socket, const std::string& text)
{
    // A lost link stays known; writing to it would only make Qt complain.
    if (socket != nullptr && socket->state() == QAbstractSocket::ConnectedState)
        socket->write(text.data(), static_cast<qint64>(text.size()));
}

void rtSvr::cacheParam(const RtHeader& header, uint8_t c, const std::string& text)
{
    m_paramCache[keyOf(header, c)] = parseBuilt(text);
}

// ---------------------------------------------------------------- channel senders

template <typename Build>
void rtSvr::sendSingle(RtHeader header, uint8_t c, Build build)
{
    header.fid = c;
    const std::string text = build(header);
    cacheParam(header, c, text);
    writeTo(header.composeAddr, text);
}

void rtSvr::setMute(RtHeader header, bool on)
{
    sendSingle(header, code(RtFid::Mute), [&](const RtHeader& h) { return rtmsg::buildMute(h, on); });
}

void rtSvr::setInv(RtHeader header, bool on)
{
    sendSingle(header, code(RtFid::Inv), [&](const RtHeader& h) { return rtmsg::buildInv(h, on); });
}

void rtSvr::setSolo(RtHeader header, bool on)
{
    sendSingle(header, code(RtFid::Solo), [&](const RtHeader& h) { return rtmsg::buildSolo(h, on); });
}

void rtSvr::setGroupLink(RtHeader header, int group)
{
    sendSingle(header, code(RtFid::GroupLink), [&](const RtHeader& h) { return rtmsg::buildGroupLink(h, group); });
}

void rtSvr::setFir(RtHeader header, const rtmsg::FirParam& fir)
{
    sendSingle(header, code(RtFid::Fir), [&](const RtHeader& h) { return rtmsg::buildFir(h, fir); });
}

void rtSvr::setRoute(RtHeader header, const std::vector<float>& row)
{
    sendSingle(header, code(RtFid::Route), [&](const RtHeader& h) { return rtmsg::buildRoute(h, row); });
}

void rtSvr::setFeedback(RtHeader header, const rtmsg::FeedbackParam& fb)
{
    sendSingle(header, code(RtFid::Feedback), [&](const RtHeader& h) { return rtmsg::buildFeedback(h, fb); });
}

void rtSvr::setNoiseGate(RtHeader header, const rtmsg::NoiseGateParam& gate)
{
    sendSingle(header, code(RtFid::NoiseGate), [&](const RtHeader& h) { return rtmsg::buildNoiseGate(h, gate); });
}

void rtSvr::setSigGen(RtHeader header, const rtmsg::SigGenParam& gen)
{
    sendSingle(header, code(RtFid::SigGen), [&](const RtHeader& h) { return rtmsg::buildSigGen(h, gen); });
}

template <typename Build, typename Store>
void rtSvr::sendBatch(RtHeader& header, uint8_t c, const std::set<std::string>& friends, Build build, Store store,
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
            if (const kyv::devheader_ptr h = deviceHeader(target))
                m_logger.log(FileLogger::Detail, "[{}] setDb", __LINE__, h->name);
        }
        auto it = m_devSockets.find(target);
        if (it == m_devSockets.end() || it->second == nullptr) {
            m_logger.log(FileLogger::Error, "{} can't find socket...", __LINE__, target);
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
void rtSvr::sendParamBatch(RtHeader& header, uint8_t c, const std::set<std::string>& friends, Build build,
                           bool logSetDb)
{
    sendBatch(
        header, c, friends, build,
        [this](const RtHeader& h, const std::string& text) { cacheParam(h, h.fid, text); }, logSetDb);
}

void rtSvr::setDb(RtHeader& header, float db, const std::set<std::string>& friends)
{
    sendParamBatch(
        header, code(RtFid::Gain), friends, [&](const RtHeader& h) { return rtmsg::buildGain(h, db); }, true);
}

void rtSvr::setDelay(RtHeader& header, uint32_t delay, const std::set<std::string>& friends)
{
    sendParamBatch(header, code(RtFid::Delay), friends, [&](const RtHeader& h) { return rtmsg::buildDelay(h, delay); });
}

void rtSvr::setPeq(RtHeader header, const rtmsg::PeqParam& peq, const std::set<std::string>& friends)
{
    sendBatch(
        header, code(RtFid::Peq), friends, [&](const RtHeader& h) { return rtmsg::buildPeq(h, peq); },
        [&](const RtHeader& h, const std::string& text) { m_peqCache[keyOf(h, peq.eqid)] = parseBuilt(text); });
}

void rtSvr::setHpf(RtHeader& header, const rtmsg::HlpfParam& hpf, const std::set<std::string>& friends)
{
    sendParamBatch(header, code(RtFid::Hpf), friends, [&](const RtHeader& h) { return rtmsg::buildHpf(h, hpf); });
}

void rtSvr::setLpf(RtHeader& header, const rtmsg::HlpfParam& lpf, const std::set<std::string>& friends)
{
    sendParamBatch(header, code(RtFid::Lpf), friends, [&](const RtHeader& h) { return rtmsg::buildLpf(h, lpf); });
}

void rtSvr::setComp(RtHeader& header, const rtmsg::DrcParam& drc, const std::set<std::string>& friends)
{
    sendParamBatch(header, code(RtFid::Comp), friends, [&](const RtHeader& h) { return rtmsg::buildComp(h, drc); });
}

void rtSvr::setLimit(RtHeader& header, const rtmsg::DrcParam& drc, const std::set<std::string>& friends)
{
    sendParamBatch(header, code(RtFid::Limit), friends, [&](const RtHeader& h) { return rtmsg::buildLimit(h, drc); });
}

void rtSvr::setExpand(RtHeader& header, const rtmsg::DrcParam& drc, const std::set<std::string>& friends)
{
    sendParamBatch(header, code(RtFid::Expand), friends, [&](const RtHeader& h) { return rtmsg::buildExpand(h, drc); });
}

// ---------------------------------------------------------------- other senders

void rtSvr::setBypass(RtHeader header, uint8_t blockCode, bool on)
{
    m_bypassCache[keyOf(header, blockCode)] = on ? 1 : 0;
    header.fid = blockCode; // the builder carries the block's code from here
    writeTo(header.composeAddr, rtmsg::buildBypass(header, on ? 1 : 0));
}

void rtSvr::renameDevice(const std::string& composeAddr, const std::string& name)
{
    if (const kyv::devheader_ptr h = deviceHeader(composeAddr))
        h->name = name;
    writeTo(composeAddr, rtmsg::buildDeviceRename(RtHeader(composeAddr), name));
}

void rtSvr::saveToFile(const std::string& composeAddr, const std::string& path)
{
    writeTo(composeAddr, rtmsg::buildFileSave(RtHeader(composeAddr), path));
}

void rtSvr::importFile(const std::string& composeAddr, const std::string& path)
{
    writeTo(composeAddr, rtmsg::buildFileImport(RtHeader(composeAddr), path));
}

void rtSvr::invokePreset(const std::string& composeAddr, int presetNo)
{
    if (const kyv::devheader_ptr h = deviceHeader(composeAddr))
        h->pid = static_cast<uint8_t>(presetNo);
    writeTo(composeAddr, rtmsg::buildPresetInvoke(RtHeader(composeAddr), presetNo));
}

void rtSvr::storePresetList(const std::string& composeAddr, const std::vector<std::string>& names)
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
        storePresetList(composeAddr, names);
    } else {
        m_logger.log(FileLogger::Warn, "{} preset {} is not in the cached list of {}", __LINE__, composeAddr, presetNo,
                     names.size());
    }
    writeTo(composeAddr, rtmsg::buildPresetRemove(RtHeader(composeAddr), presetNo));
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
        storePresetList(composeAddr, names);
    } else {
        m_logger.log(FileLogger::Warn, "{} preset {} is not in the cached list of {}", __LINE__, composeAddr, presetNo,
                     names.size());
    }
    writeTo(composeAddr, rtmsg::buildPresetRename(RtHeader(composeAddr), presetNo, name));
}

void rtSvr::savePreset(const std::string& composeAddr, int presetNo)
{
    writeTo(composeAddr, rtmsg::buildPresetSave(RtHeader(composeAddr), presetNo));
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
        storePresetList(composeAddr, names);
    } else {
        m_logger.log(FileLogger::Warn, "{} preset {} or {} is not in the cached list of {}", __LINE__, composeAddr,
                     sourceNo, destNo, names.size());
    }
    if (const kyv::devheader_ptr h = deviceHeader(composeAddr))
        h->pid = static_cast<uint8_t>(destNo);
    writeTo(composeAddr, rtmsg::buildPresetSaveAs(RtHeader(composeAddr), sourceNo, destNo));
}

void rtSvr::createVir(const std::string& composeAddr, const std::string& key)
{
    QTcpSocket* socket = nullptr;
    auto uart = m_uartKeySockets.find(key);
    if (uart != m_uartKeySockets.end())
        socket = uart->second;
    if (socket == nullptr) {
        auto net = m_netKeySockets.find(key);
        if (net != m_netKeySockets.end())
            socket = net->second;
    }
    if (socket != nullptr)
        writeToSocket(socket, rtmsg::buildCreateVir(RtHeader(composeAddr)));
}

void rtSvr::setAES67Route(const std::string& streamKey, const std::string& receiverAddr, int streamChannel,
                          int receiverChannel, bool route)
{
    auto it = m_aes67Streams.find(streamKey);
    if (it == m_aes67Streams.end())
        return;
    kyv::aes67_route_info info;
    info.is_route = route;
    info.s_ch = streamChannel;
    info.r_ch = receiverChannel;
    info.stream = it->second;
    info.recv_addr = receiverAddr;
    writeTo(receiverAddr, rtmsg::buildAES67Route(RtHeader(), info));
}

void rtSvr::setLed(const std::string& composeAddr, bool on)
{
    writeTo(composeAddr, rtmsg::buildLed(RtHeader(composeAddr), on));
}

void rtSvr::uartSearch(const std::string& key)
{
    auto it = m_uartKeySockets.find(key);
    if (it != m_uartKeySockets.end())
        writeToSocket(it->second, rtmsg::buildUartSearch(RtHeader(), key));
}

void rtSvr::netSearch(const std::string& key)
{
    auto it = m_netKeySockets.find(key);
    if (it != m_netKeySockets.end())
        writeToSocket(it->second, rtmsg::buildNetSearch(RtHeader(), key));
}

void rtSvr::syncDevice(const std::string& baseAddr, const std::set<std::string>& targets)
{
    writeTo(baseAddr, rtmsg::buildDeviceSync(baseAddr, targets));
}

void rtSvr::useIp(const std::string& ip)
{
    const std::string text = rtmsg::buildUseIp(RtHeader(), ip);
    for (QTcpSocket* socket : m_linkOrder)
        writeToSocket(socket, text);
}

// ---------------------------------------------------------------- getters

const json* rtSvr::findParam(const RtHeader& header, uint8_t c) const
{
    auto it = m_paramCache.find(keyOf(header, c));
    return it == m_paramCache.end() ? nullptr : &it->second;
}

template <typename T, typename Read>
T rtSvr::readParam(const RtHeader& header, uint8_t c, T fallback, Read read) const
{
    const json* msg = findParam(header, c);
    if (msg == nullptr)
        return fallback;
    try {
        return read(*msg);
    } catch (const std::exception& e) {
        m_logger.log(FileLogger::Warn, "{} cached code={} does not read: {}", __LINE__, header.composeAddr, int(c),
                     e.what());
        return fallback;
    }
}

bool rtSvr::getMute(RtHeader header) const
{
    return readParam<bool>(header, code(RtFid::Mute), false, rtmsg::parseSwitch);
}

bool rtSvr::getInv(RtHeader header) const
{
    return readParam<bool>(header, code(RtFid::Inv), false, rtmsg::parseSwitch);
}

bool rtSvr::getSolo(RtHeader header) const
{
    return readParam<bool>(header, code(RtFid::Solo), false, rtmsg::parseSwitch);
}

float rtSvr::getDb(RtHeader header) const
{
    return readParam<float>(header, code(RtFid::Gain), 0.0f, rtmsg::parseGain);
}

int rtSvr::getGroupLink(RtHeader header) const
{
    return readParam<int>(header, code(RtFid::GroupLink), 0, rtmsg::parseGroupLink);
}

uint32_t rtSvr::getDelay(RtHeader header) const
{
    return readParam<uint32_t>(header, code(RtFid::Delay), 0u, rtmsg::parseDelay);
}

rtmsg::HlpfParam rtSvr::getHpf(RtHeader header) const
{
    rtmsg::HlpfParam fallback;
    fallback.type = 18;
    fallback.cutoff = 20.0f;
    return readParam<rtmsg::HlpfParam>(header, code(RtFid::Hpf), fallback, rtmsg::parseHlpf);
}

rtmsg::HlpfParam rtSvr::getLpf(RtHeader header) const
{
    // A low-pass that was never reported passes the whole band; at 20 Hz it would silence the
    // output as soon as only its type is edited.
    rtmsg::HlpfParam fallback;
    fallback.type = 18;
    fallback.cutoff = 20000.0f;
    return readParam<rtmsg::HlpfParam>(header, code(RtFid::Lpf), fallback, rtmsg::parseHlpf);
}

rtmsg::FirParam rtSvr::getFir(RtHeader header) const
{
    return readParam<rtmsg::FirParam>(header, code(RtFid::Fir), rtmsg::FirParam(), rtmsg::parseFir);
}

std::vector<float> rtSvr::getRoute(RtHeader header) const
{
    return readParam<std::vector<float>>(header, code(RtFid::Route), {}, rtmsg::parseRoute);
}

rtmsg::DrcParam rtSvr::getComp(RtHeader header) const
{
    return readParam<rtmsg::DrcParam>(header, code(RtFid::Comp), rtmsg::DrcParam(), rtmsg::parseDrc);
}

rtmsg::DrcParam rtSvr::getLimit(RtHeader header) const
{
    return readParam<rtmsg::DrcParam>(header, code(RtFid::Limit), rtmsg::DrcParam(), rtmsg::parseDrc);
}

rtmsg::DrcParam rtSvr::getExpand(RtHeader header) const
{
    return readParam<rtmsg::DrcParam>(header, code(RtFid::Expand), rtmsg::DrcParam(), rtmsg::parseDrc);
}

rtmsg::FeedbackParam rtSvr::getFeedback(RtHeader header) const
{
    rtmsg::FeedbackParam fallback;
    fallback.level = 1;
    return readParam<rtmsg::FeedbackParam>(header, code(RtFid::Feedback), fallback, rtmsg::parseFeedback);
}

rtmsg::NoiseGateParam rtSvr::getNoiseGate(RtHeader header) const
{
    rtmsg::NoiseGateParam fallback;
    fallback.threshold = -90.0f;
    fallback.open = 0;
    fallback.close = 0;
    return readParam<rtmsg::NoiseGateParam>(header, code(RtFid::NoiseGate), fallback, rtmsg::parseNoiseGate);
}

rtmsg::SigGenParam rtSvr::getSigGen(RtHeader header) const
{
    rtmsg::SigGenParam fallback;
    fallback.type = 1;
    fallback.freq = 20;
    fallback.level = -60.0f;
    return readParam<rtmsg::SigGenParam>(header, code(RtFid::SigGen), fallback, rtmsg::parseSigGen);
}

rtmsg::PeqParam rtSvr::getPeq(RtHeader header, int eqid) const
{
    if (eqid < 0 || eqid > 255)
        return rtmsg::PeqParam();
    auto it = m_peqCache.find(keyOf(header, static_cast<uint8_t>(eqid)));
    if (it == m_peqCache.end())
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
    auto it = m_bypassCache.find(keyOf(header, blockCode));
    return it == m_bypassCache.end() ? 0 : it->second;
}

std::vector<std::string> rtSvr::getPresetList(const std::string& composeAddr) const
{
    auto it = m_presetCache.find(composeAddr);
    if (it == m_presetCache.end())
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
    auto it = m_devHeaders.find(composeAddr);
    return it == m_devHeaders.end() ? nullptr : it->second;
}

std::set<kyv::devheader_ptr> rtSvr::devices() const
{
    std::set<kyv::devheader_ptr> out;
    for (const auto& entry : m_devHeaders)
        out.insert(entry.second);
    return out;
}
