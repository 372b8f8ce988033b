// The GUI's end of the local link: accepts the backends, dispatches their reports into caches
// and signals, serves the caches to the pages and sends every operator command.
#include "orvikview/app/link/rtSvr.h"

#include "orvikview/app/link/LinkQueue.h"
#include "orvikview/app/link/LinkSocket.h"
#include "orvikview/app/link/rtSvrCore.h"

#include <QHostAddress>
#include <QTcpServer>

#include <unistd.h>

#include <functional>
#include <utility>

namespace {

static_assert(rtSvr::kMaxKeysPerLink == LinkBounds::kMaxKeysPerLink, "one bound of search keys");

// Hands each accepted descriptor over before Qt wraps it in a socket of its own.
class LinkListener : public QTcpServer
{
public:
    LinkListener(QObject* parent, std::function<void(qintptr)> take) : QTcpServer(parent), m_take(std::move(take)) {}

protected:
    void incomingConnection(qintptr descriptor) override { m_take(descriptor); }

private:
    std::function<void(qintptr)> m_take;
};

} // namespace

// The core's events as the server's signals, and its writes to the links of the queue.
struct rtSvr::Impl final : rtSvrCore::Events {
    explicit Impl(rtSvr& owner) : q(owner), core(owner.m_logger, *this), queue(owner, core, owner.m_logger) {}

    void voltage(const std::string& caddr, bool isin, int chaidx, bool drcFlag, uint8_t v) override
    {
        emit q.onsigVoltage(caddr, isin, chaidx, drcFlag, v);
    }
    void fileImportSucc(const std::string& caddr) override { emit q.onsigFileImportSucc(caddr); }
    void presetInvokeSucc(const std::string& caddr) override { emit q.onsigPresetInvokeSucc(caddr); }
    void presetInvokeTimeout(const std::string& caddr, int oldpid, int newpid) override
    {
        emit q.onsigPresetInvokeTimeout(caddr, oldpid, newpid);
    }
    void presetInvokeErr(const std::string& caddr, int oldpid, int newpid, const std::string& msg) override
    {
        emit q.onsigPresetInvokeErr(caddr, oldpid, newpid, msg);
    }
    void heartBeatTimeout(const std::string& name, const std::string& caddr) override
    {
        emit q.onsigHeartBeatTimeout(name, caddr);
    }
    void deviceCheckTypeFailed(const std::string& name) override { emit q.onsigDeviceCheckTypeFailed(name); }
    void cfgs(const std::string& ty1, const std::string& ty2) override { emit q.onsigCfgs(ty1, ty2); }
    void supportUartKey(const std::string& key) override { emit q.onsigSupportUartKey(key); }
    void supportNetKey(const std::string& key) override { emit q.onsigSupportNetKey(key); }
    void phyHeader(const kyv::devheader_ptr& header) override { emit q.onsigPhyHeader(header); }
    void virHeader(const kyv::devheader_ptr& header) override { emit q.onsigVirHeader(header); }
    void aes67Dev(const kyv::aes67ptr& stream) override { emit q.onsigAES67Dev(stream); }
    void aes67Route(const kyv::aes67_route_info& info) override { emit q.onsig_has_aes67routeinfo(info); }
    bool isOpen(LinkId id) const override { return queue.isOpen(id); }
    void write(LinkId id, const std::string& text) override { queue.write(id, text); }

    rtSvr& q;
    rtSvrCore core;
    LinkQueue queue;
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
    m_d->queue.close();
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
    m_tcpServer = new LinkListener(this, [this](qintptr descriptor) {
        if (m_d->queue.closing()) {
            ::close(static_cast<int>(descriptor));
            return;
        }
        onNewClient(new LinkSocket(static_cast<int>(descriptor), this));
    });
    if (!m_tcpServer->listen(QHostAddress::LocalHost, m_port)) {
        const QString error = m_tcpServer->errorString();
        m_logger.log(FileLogger::Error, "start rt failed. {}", __LINE__, error.toStdString());
        emit onsigStartError(error);
        return;
    }
    m_logger.log(FileLogger::Info, "start rt succ...", __LINE__);
    emit onsigStart();
}

uint16_t rtSvr::serverPort() const
{
    return m_tcpServer != nullptr && m_tcpServer->isListening() ? m_tcpServer->serverPort() : 0;
}

std::size_t rtSvr::linkCount() const
{
    return m_d->core.linkCount();
}

bool rtSvr::isServed(const std::string& composeAddr) const
{
    return m_d->core.isServed(composeAddr);
}

void rtSvr::noteLaunchedBackend(int64_t pid)
{
    m_d->queue.noteLaunched(pid);
}

void rtSvr::setMeterFilter(std::function<bool(const std::string& composeAddr)> shown)
{
    m_d->core.setMeterFilter(std::move(shown));
}

// ---------------------------------------------------------------- connections

void rtSvr::onNewClient(LinkSocket* socket)
{
    if (socket == nullptr || !m_d->queue.accept(socket))
        return;
    connect(socket, &LinkSocket::readable, this, [this, socket]() { dispatchMessages(socket); });
}

void rtSvr::dispatchMessages(LinkSocket* socket)
{
    m_d->queue.onReadable(socket);
}

void rtSvr::onClientDisconnected(LinkSocket* socket)
{
    m_d->queue.onEnded(socket);
}

// ---------------------------------------------------------------- senders and getters

void rtSvr::writeTo(const std::string& composeAddr, const std::string& text)
{
    m_d->core.senders().writeTo(composeAddr, text);
}

void rtSvr::setMute(RtHeader header, bool on)
{
    m_d->core.senders().setMute(header, on);
}

void rtSvr::setInv(RtHeader header, bool on)
{
    m_d->core.senders().setInv(header, on);
}

void rtSvr::setSolo(RtHeader header, bool on)
{
    m_d->core.senders().setSolo(header, on);
}

void rtSvr::setGroupLink(RtHeader header, int group)
{
    m_d->core.senders().setGroupLink(header, group);
}

void rtSvr::setFir(RtHeader header, const rtmsg::FirParam& fir)
{
    m_d->core.senders().setFir(header, fir);
}

void rtSvr::setRoute(RtHeader header, const std::vector<float>& row)
{
    m_d->core.senders().setRoute(header, row);
}

void rtSvr::setFeedback(RtHeader header, const rtmsg::FeedbackParam& fb)
{
    m_d->core.senders().setFeedback(header, fb);
}

void rtSvr::setNoiseGate(RtHeader header, const rtmsg::NoiseGateParam& gate)
{
    m_d->core.senders().setNoiseGate(header, gate);
}

void rtSvr::setSigGen(RtHeader header, const rtmsg::SigGenParam& gen)
{
    m_d->core.senders().setSigGen(header, gen);
}

void rtSvr::setDb(RtHeader& header, float db, const std::set<std::string>& friends)
{
    m_d->core.senders().setDb(header, db, friends);
}

void rtSvr::setDelay(RtHeader& header, uint32_t delay, const std::set<std::string>& friends)
{
    m_d->core.senders().setDelay(header, delay, friends);
}

void rtSvr::setPeq(RtHeader header, const rtmsg::PeqParam& peq, const std::set<std::string>& friends)
{
    m_d->core.senders().setPeq(header, peq, friends);
}

void rtSvr::setHpf(RtHeader& header, const rtmsg::HlpfParam& hpf, const std::set<std::string>& friends)
{
    m_d->core.senders().setHpf(header, hpf, friends);
}

void rtSvr::setLpf(RtHeader& header, const rtmsg::HlpfParam& lpf, const std::set<std::string>& friends)
{
    m_d->core.senders().setLpf(header, lpf, friends);
}

void rtSvr::setComp(RtHeader& header, const rtmsg::DrcParam& drc, const std::set<std::string>& friends)
{
    m_d->core.senders().setComp(header, drc, friends);
}

void rtSvr::setLimit(RtHeader& header, const rtmsg::DrcParam& drc, const std::set<std::string>& friends)
{
    m_d->core.senders().setLimit(header, drc, friends);
}

void rtSvr::setExpand(RtHeader& header, const rtmsg::DrcParam& drc, const std::set<std::string>& friends)
{
    m_d->core.senders().setExpand(header, drc, friends);
}

void rtSvr::setBypass(RtHeader header, uint8_t blockCode, bool on)
{
    m_d->core.senders().setBypass(header, blockCode, on);
}

void rtSvr::renameDevice(const std::string& composeAddr, const std::string& name)
{
    m_d->core.senders().renameDevice(composeAddr, name);
}

void rtSvr::saveToFile(const std::string& composeAddr, const std::string& path)
{
    m_d->core.senders().saveToFile(composeAddr, path);
}

void rtSvr::importFile(const std::string& composeAddr, const std::string& path)
{
    m_d->core.senders().importFile(composeAddr, path);
}

void rtSvr::invokePreset(const std::string& composeAddr, int presetNo)
{
    m_d->core.senders().invokePreset(composeAddr, presetNo);
}

void rtSvr::removePreset(const std::string& composeAddr, int presetNo)
{
    m_d->core.senders().removePreset(composeAddr, presetNo);
}

void rtSvr::renamePreset(const std::string& composeAddr, int presetNo, const std::string& name)
{
    m_d->core.senders().renamePreset(composeAddr, presetNo, name);
}

void rtSvr::savePreset(const std::string& composeAddr, int presetNo)
{
    m_d->core.senders().savePreset(composeAddr, presetNo);
}

void rtSvr::saveAsPreset(const std::string& composeAddr, int sourceNo, int destNo)
{
    m_d->core.senders().saveAsPreset(composeAddr, sourceNo, destNo);
}

void rtSvr::createVir(const std::string& composeAddr, const std::string& key)
{
    m_d->core.senders().createVir(composeAddr, key);
}

void rtSvr::setAES67Route(const std::string& streamKey, const std::string& receiverAddr, int streamChannel,
                          int receiverChannel, bool route)
{
    m_d->core.senders().setAES67Route(streamKey, receiverAddr, streamChannel, receiverChannel, route);
}

void rtSvr::setLed(const std::string& composeAddr, bool on)
{
    m_d->core.senders().setLed(composeAddr, on);
}

void rtSvr::uartSearch(const std::string& key)
{
    m_d->core.senders().uartSearch(key);
}

void rtSvr::netSearch(const std::string& key)
{
    m_d->core.senders().netSearch(key);
}

void rtSvr::syncDevice(const std::string& baseAddr, const std::set<std::string>& targets)
{
    m_d->core.senders().syncDevice(baseAddr, targets);
}

void rtSvr::useIp(const std::string& ip)
{
    m_d->core.senders().useIp(ip);
}

bool rtSvr::getMute(RtHeader header) const
{
    return m_d->core.caches().getMute(header);
}

bool rtSvr::getInv(RtHeader header) const
{
    return m_d->core.caches().getInv(header);
}

bool rtSvr::getSolo(RtHeader header) const
{
    return m_d->core.caches().getSolo(header);
}

float rtSvr::getDb(RtHeader header) const
{
    return m_d->core.caches().getDb(header);
}

int rtSvr::getGroupLink(RtHeader header) const
{
    return m_d->core.caches().getGroupLink(header);
}

uint32_t rtSvr::getDelay(RtHeader header) const
{
    return m_d->core.caches().getDelay(header);
}

rtmsg::HlpfParam rtSvr::getHpf(RtHeader header) const
{
    return m_d->core.caches().getHpf(header);
}

rtmsg::HlpfParam rtSvr::getLpf(RtHeader header) const
{
    return m_d->core.caches().getLpf(header);
}

rtmsg::FirParam rtSvr::getFir(RtHeader header) const
{
    return m_d->core.caches().getFir(header);
}

std::vector<float> rtSvr::getRoute(RtHeader header) const
{
    return m_d->core.caches().getRoute(header);
}

rtmsg::DrcParam rtSvr::getComp(RtHeader header) const
{
    return m_d->core.caches().getComp(header);
}

rtmsg::DrcParam rtSvr::getLimit(RtHeader header) const
{
    return m_d->core.caches().getLimit(header);
}

rtmsg::DrcParam rtSvr::getExpand(RtHeader header) const
{
    return m_d->core.caches().getExpand(header);
}

rtmsg::FeedbackParam rtSvr::getFeedback(RtHeader header) const
{
    return m_d->core.caches().getFeedback(header);
}

rtmsg::NoiseGateParam rtSvr::getNoiseGate(RtHeader header) const
{
    return m_d->core.caches().getNoiseGate(header);
}

rtmsg::SigGenParam rtSvr::getSigGen(RtHeader header) const
{
    return m_d->core.caches().getSigGen(header);
}

rtmsg::PeqParam rtSvr::getPeq(RtHeader header, int eqid) const
{
    return m_d->core.caches().getPeq(header, eqid);
}

uint8_t rtSvr::getBypass(RtHeader header, uint8_t blockCode) const
{
    return m_d->core.caches().getBypass(header, blockCode);
}

std::vector<std::string> rtSvr::getPresetList(const std::string& composeAddr) const
{
    return m_d->core.caches().getPresetList(composeAddr);
}

kyv::devheader_ptr rtSvr::deviceHeader(const std::string& composeAddr) const
{
    return m_d->core.caches().deviceHeader(composeAddr);
}

std::set<kyv::devheader_ptr> rtSvr::devices() const
{
    return m_d->core.caches().devices();
}
