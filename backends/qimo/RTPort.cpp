// Backend end of the local link: connects to the GUI, cuts the stream into messages and hands
// every command to a virtual handler; also the session's log and its poll hold-off clock.
#include "backends/qimo/RTPort.h"

#include "backends/qimo/_Tcp_c_helper.h"
#include "common/rtmsg_link.h"
#include "platform/AtomicFile.h"
#include "platform/PeerCheck.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <optional>
#include <thread>
#include <unistd.h>

namespace {

void printLine(const char* text)
{
    std::string line = text;
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

using Handler = void (RTPort::*)(const nlohmann::json&);

struct Slot {
    RtFid code;
    Handler handler;
};

// The commands a backend accepts from the GUI; every other code is refused.
const Slot g_slots[] = {
    {RtFid::UseIp, &RTPort::onReadUseIp},
    {RtFid::NetSearch, &RTPort::onReadNetSearch},
    {RtFid::UartSearch, &RTPort::onReadUartSearch},
    {RtFid::DeviceRename, &RTPort::onReadDeviceRename},
    {RtFid::CreateVir, &RTPort::onReadCreateVir},
    {RtFid::FileSave, &RTPort::onReadFileSave},
    {RtFid::FileImport, &RTPort::onReadFileImport},
    {RtFid::PresetSave, &RTPort::onReadPresetSave},
    {RtFid::PresetSaveAs, &RTPort::onReadPresetSaveAs},
    {RtFid::PresetRename, &RTPort::onReadPresetRename},
    {RtFid::PresetRemove, &RTPort::onReadPresetRemove},
    {RtFid::PresetInvoke, &RTPort::onReadPresetInvoke},
    {RtFid::Mute, &RTPort::onReadMute},
    {RtFid::Solo, &RTPort::onReadSolo},
    {RtFid::Inv, &RTPort::onReadInv},
    {RtFid::Gain, &RTPort::onReadGain},
    {RtFid::Delay, &RTPort::onReadDelay},
    {RtFid::GroupLink, &RTPort::onReadGroupLink},
    {RtFid::Comp, &RTPort::onReadComp},
    {RtFid::Limit, &RTPort::onReadLimit},
    {RtFid::Route, &RTPort::onReadRoute},
    {RtFid::Hpf, &RTPort::onReadHpf},
    {RtFid::Lpf, &RTPort::onReadLpf},
    {RtFid::ScenePeq, &RTPort::onReadScenePeq},
    {RtFid::Peq, &RTPort::onReadPeq},
    {RtFid::Expand, &RTPort::onReadExpand},
    {RtFid::Feedback, &RTPort::onReadFeedback},
    {RtFid::NoiseGate, &RTPort::onReadNoiseGate},
    {RtFid::SigGen, &RTPort::onReadSigGen},
    {RtFid::Fir, &RTPort::onReadFir},
    {RtFid::Bypass, &RTPort::onReadBypass},
    {RtFid::AES67Route, &RTPort::onReadAES67Route},
    {RtFid::DeviceSync, &RTPort::onReadDeviceSync},
    {RtFid::Led, &RTPort::onReadLed},
};

} // namespace

RTPort::RTPort(const std::string& logName, const qimo::LinkEndpoint& endpoint, PortManager& ports,
               const std::string& logFolder, std::shared_ptr<qimo::Pacer> pacer)
    : m_logger(logFolder), m_pacer(pacer ? std::move(pacer) : qimo::Pacer::steady()),
      m_holdOffStartNs(m_pacer->nowNs()), m_holdOffNs(kFirstHoldOffNs), m_ports(ports), m_endpoint(endpoint)
{
    if (!logName.empty())
        m_logger.open(logName);
    qimo::IoResult error;
    auto link = m_ports.createTcp(m_endpoint.port, m_endpoint.address, "127.0.0.1", error);
    if (error.code != 0 || !link) {
        m_logger.log(FileLogger::Error, "RT start failed.{}", __LINE__, error.text);
    } else {
        m_link = std::move(link);
        m_tcp = dynamic_cast<qimo::_Tcp_c_helper*>(m_link->helper().get());
    }
    m_logger.setConsole(true);
    m_logger.setMinLevel(FileLogger::Info);
}

RTPort::~RTPort()
{
    closeLink();
}

void RTPort::start()
{
    if (m_started.exchange(true))
        return;
    postConnect();
}

void RTPort::stop()
{
    m_linkActive.exchange(0);
    // A read waiting on the idle link sees the stop now, not at the end of its wait.
    if (m_link)
        m_link->wake();
}

void RTPort::closeLink()
{
    stop();
    if (m_link)
        m_ports.removePortAndWait(m_link);
}

void RTPort::postConnect()
{
    if (isLinkActive() && m_link)
        m_link->post([this] { connectTask(); });
}

void RTPort::connectTask()
{
    qimo::IoResult result;
    m_link->helper()->connect(result);
    if (result.code != 0) {
        // One line per change of the failure, not one per attempt.
        if (result.code != m_lastConnectCode)
            m_logger.log(FileLogger::Error, "RT connect failed.{}", __LINE__, result.text);
        m_lastConnectCode = result.code;
        std::this_thread::sleep_for(m_connectBackoff);
        m_connectBackoff = std::min(m_connectBackoff * 2, kMaxConnectBackoff);
        postConnect();
        return;
    }
    m_peerCheck = qimo::Stopwatch::start(kPeerCheckLimit);
    m_peerBackoff = std::chrono::microseconds(1000);
    checkPeerTask();
}

void RTPort::checkPeerTask()
{
    // The link carries file paths and device commands: talk only to a server of our own user.
    // One reading of the owner of this connection's far end: until the server accepts, it has
    // no owner to check yet.
    const std::optional<uint32_t> owner = m_tcp ? m_tcp->serverOwnerUid() : std::nullopt;
    if (owner && *owner == static_cast<uint32_t>(::geteuid())) {
        m_logger.log(FileLogger::Info, "RT connected to {}:{}", __LINE__, m_endpoint.address,
                     static_cast<int>(m_endpoint.port));
        onConnectted();
        postRead();
        return;
    }
    if (owner || m_peerCheck.expired()) {
        m_logger.log(FileLogger::Error, "RT peer check failed. the server on port {} {}", __LINE__,
                     static_cast<int>(m_endpoint.port),
                     std::string(owner ? "runs as another user" : "never accepted the link"));
        m_link->helper()->close();
        linkLost();
        return;
    }
    std::this_thread::sleep_for(m_peerBackoff);
    m_peerBackoff = std::min(m_peerBackoff * 2, std::chrono::microseconds(50000));
    if (isLinkActive())
        m_link->post([this] { checkPeerTask(); });
}

void RTPort::postRead()
{
    if (isLinkActive() && m_link)
        m_link->post([this] { readTask(); });
}

void RTPort::linkLost()
{
    m_linkActive.exchange(0);
    onDisConnectted();
}

void RTPort::readTask()
{
    qimo::IoResult result;
    std::string chunk;
    m_link->helper()->read(chunk, result);
    if (result.code < 0) {
        // The GUI closes the link when it ends: that end of the stream is no failure.
        if (result.code == qimo::IoResult::kEndOfStream)
            m_logger.log(FileLogger::Info, "RT link closed by the GUI.{}", __LINE__, result.text);
        else
            m_logger.log(FileLogger::Error, "RT read failed.{}", __LINE__, result.text);
        linkLost();
        return;
    }
    if (result.code > 0) {
        handleReceived(chunk);
    } else {
        // Nothing came: sleep on the socket, so an idle link costs nothing; a write queued
        // meanwhile ends the wait at once.
        m_link->waitReadableOrPosted(kIdleReadWaitMs);
    }
    postRead();
}

void RTPort::send(const std::string& text, int gapMs)
{
    if (isLinkActive() && m_link)
        m_link->post([this, text, gapMs] { writeTask(text, gapMs); });
}

void RTPort::writeTask(const std::string& text, int gapMs)
{
    qimo::IoResult result;
    m_link->helper()->write(text, result);
    if (result.code < 0) {
        m_logger.log(FileLogger::Error, "RT send failed.{}", __LINE__, result.text);
        return;
    }
    if (gapMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(gapMs));
}

void RTPort::handleReceived(const std::string& chunk)
{
    for (const rtmsg::Received& item : m_receiver.feed(chunk)) {
        if (!item.ok()) {
            // Dropped bytes and skipped objects are logged; the link reads on.
            m_logger.log(FileLogger::Error, "RT receive: {}", __LINE__, item.error);
            continue;
        }
        if (item.header.fid == fidByte(RtFid::SyncPack))
            dispatchSyncPack(item.msg);
        else
            dispatch(item.header.fid, item.msg);
    }
}

void RTPort::dispatchSyncPack(const nlohmann::json& msg)
{
    m_logger.log(FileLogger::Info, "<SYNC_PACK>", __LINE__);
    std::vector<std::string> texts;
    try {
        texts = rtmsg::splitSyncList(msg);
    } catch (const std::exception& e) {
        m_logger.log(FileLogger::Error, "RT sync pack dropped. {}", __LINE__, std::string(e.what()));
    }
    for (std::size_t i = 0; i < texts.size(); ++i) {
        // Only the first object of each text counts, as if it had arrived alone.
        std::vector<nlohmann::json> objects;
        const rtmsg::SplitResult split = rtmsg::splitMessages(texts[i], objects);
        if (objects.empty()) {
            if (!split.error.empty())
                m_logger.log(FileLogger::Error, "RT sync item {} skipped. {}", __LINE__, i, split.error);
            continue;
        }
        std::string why;
        const std::optional<RtHeader> header = rtmsg::parseHeader(objects.front(), &why);
        if (!header) {
            m_logger.log(FileLogger::Error, "RT sync item {} skipped. {}", __LINE__, i, why);
            continue;
        }
        dispatch(header->fid, objects.front());
    }
    m_logger.log(FileLogger::Info, "<SYNC_PACK_END>\n", __LINE__);
}

void RTPort::dispatch(uint8_t code, const nlohmann::json& msg)
{
    for (const Slot& slot : g_slots) {
        if (fidByte(slot.code) != code)
            continue;
        // A payload of the wrong shape costs this message only.
        try {
            (this->*slot.handler)(msg);
        } catch (const std::exception& e) {
            m_logger.log(FileLogger::Error, "RT handler of fid={} failed. {}", __LINE__, static_cast<unsigned>(code),
                         std::string(e.what()));
        }
        return;
    }
    m_logger.log(FileLogger::Error, "No fid={} RT Probe", __LINE__, static_cast<unsigned>(code));
}

void RTPort::deferPoll(double milliseconds)
{
    const int64_t now = m_pacer->nowNs();
    std::lock_guard<std::mutex> lock(m_pollMutex);
    m_holdOffStartNs = now;
    m_holdOffNs = std::llround(milliseconds * 1e6);
}

bool RTPort::holdOffExpired() const
{
    return m_holdOffNs <= m_pacer->nowNs() - m_holdOffStartNs;
}

double RTPort::elapsedSeconds(const qimo::Stopwatch& watch)
{
    return watch.elapsedSeconds();
}

bool RTPort::writeBinaryFile(const std::string& path, const std::string& bytes)
{
    std::string error;
    if (platform::replaceFile(path, bytes, error))
        return true;
    // The error names the file.
    m_logger.log(FileLogger::Error, "RT write file failed. {}", __LINE__, error);
    return false;
}

long long RTPort::readBinaryFile(const std::string& path, std::string& out, std::size_t count)
{
    std::ifstream file(path, std::ios::binary);
    if (!file.is_open()) {
        m_logger.log(FileLogger::Error, "RT read file failed. {}", __LINE__, path);
        return -1;
    }
    std::string data(count, '\0');
    file.read(data.data(), static_cast<std::streamsize>(count));
    const long long got = static_cast<long long>(file.gcount());
    out = std::move(data);
    return got;
}

void RTPort::onDisConnectted()
{
    printLine("RTPort::onDisConnectted");
}
void RTPort::onConnectted()
{
    printLine("RTPort::onConnectted");
}
void RTPort::onReadUseIp(const nlohmann::json&)
{
    printLine("RTPort::onReadUseIp");
}
void RTPort::onReadNetSearch(const nlohmann::json&)
{
    printLine("RTPort::onReadNetSearch");
}
void RTPort::onReadUartSearch(const nlohmann::json&)
{
    printLine("RTPort::onReadUartSearch");
}
void RTPort::onReadDeviceRename(const nlohmann::json&)
{
    printLine("RTPort::onReadDeviceRename");
}
void RTPort::onReadCreateVir(const nlohmann::json&)
{
    printLine("RTPort::onReadCreateVir");
}
void RTPort::onReadFileSave(const nlohmann::json&)
{
    printLine("RTPort::onReadFileSave");
}
void RTPort::onReadFileImport(const nlohmann::json&)
{
    printLine("RTPort::onReadFileImport");
}
void RTPort::onReadPresetSave(const nlohmann::json&)
{
    printLine("RTPort::onReadPresetSave");
}
void RTPort::onReadPresetSaveAs(const nlohmann::json&)
{
    printLine("RTPort::onReadPresetSaveAs");
}
void RTPort::onReadPresetRename(const nlohmann::json&)
{
    printLine("RTPort::onReadPresetRename");
}
void RTPort::onReadPresetRemove(const nlohmann::json&)
{
    printLine("RTPort::onReadPresetRemove");
}
void RTPort::onReadPresetInvoke(const nlohmann::json&)
{
    printLine("RTPort::onReadPresetInvoke");
}
void RTPort::onReadMute(const nlohmann::json&)
{
    printLine("RTPort::onReadMute");
}
void RTPort::onReadSolo(const nlohmann::json&)
{
    printLine("RTPort::onReadSolo");
}
void RTPort::onReadInv(const nlohmann::json&)
{
    printLine("RTPort::onReadInv");
}
void RTPort::onReadGain(const nlohmann::json&)
{
    printLine("RTPort::onReadGain");
}
void RTPort::onReadDelay(const nlohmann::json&)
{
    printLine("RTPort::onReadDelay");
}
void RTPort::onReadGroupLink(const nlohmann::json&)
{
    printLine("RTPort::onReadGroupLink");
}
void RTPort::onReadComp(const nlohmann::json&)
{
    printLine("RTPort::onReadComp");
}
void RTPort::onReadLimit(const nlohmann::json&)
{
    printLine("RTPort::onReadLimit");
}
void RTPort::onReadRoute(const nlohmann::json&)
{
    printLine("RTPort::onReadRoute");
}
void RTPort::onReadHpf(const nlohmann::json&)
{
    printLine("RTPort::onReadHpf");
}
void RTPort::onReadLpf(const nlohmann::json&)
{
    printLine("RTPort::onReadLpf");
}
void RTPort::onReadScenePeq(const nlohmann::json&)
{
    printLine("RTPort::onReadScenePeq");
}
void RTPort::onReadPeq(const nlohmann::json&)
{
    printLine("RTPort::onReadPeq");
}
void RTPort::onReadExpand(const nlohmann::json&)
{
    printLine("RTPort::onReadExpand");
}
void RTPort::onReadFeedback(const nlohmann::json&)
{
    printLine("RTPort::onReadFeedback");
}
void RTPort::onReadNoiseGate(const nlohmann::json&)
{
    printLine("RTPort::onReadNoiseGate");
}
void RTPort::onReadSigGen(const nlohmann::json&)
{
    printLine("RTPort::onReadSigGen");
}
void RTPort::onReadFir(const nlohmann::json&)
{
    printLine("RTPort::onReadFir");
}
void RTPort::onReadBypass(const nlohmann::json&)
{
    printLine("RTPort::onReadBypass");
}
void RTPort::onReadAES67Route(const nlohmann::json&)
{
    printLine("RTPort::onReadAES67Route");
}
void RTPort::onReadDeviceSync(const nlohmann::json&)
{
    printLine("RTPort::onReadDeviceSync");
}
void RTPort::onReadLed(const nlohmann::json&)
{
    printLine("RTPort::onReadLed");
}
