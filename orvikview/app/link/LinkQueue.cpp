// The links' side of the backend server on the GUI thread.
#include "orvikview/app/link/LinkQueue.h"

#include "common/FileLogger.h"
#include "common/MeterFrame.h"
#include "common/RtFid.h"
#include "orvikview/app/kit/MsgBox.h"
#include "orvikview/app/link/LinkSocket.h"
#include "orvikview/app/link/rtSvr.h"
#include "orvikview/app/link/rtSvrCore.h"
#include "platform/PeerCheck.h"

#include <unistd.h>

#include <algorithm>
#include <exception>
#include <optional>
#include <string_view>
#include <utility>

namespace {

// What one read of a link takes at most; a busier link is read again at once.
constexpr std::size_t kReadBound = 1024u * 1024u;
constexpr std::size_t kMaxLaunched = 64;

} // namespace

// ---------------------------------------------------------------- construction

LinkQueue::LinkQueue(rtSvr& owner, rtSvrCore& core, FileLogger& log) : m_owner(owner), m_core(core), m_log(log)
{
    m_pollTimer.setSingleShot(true);
    m_pollTimer.setTimerType(Qt::PreciseTimer);
    m_flushTimer.setSingleShot(true);
    m_flushTimer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_pollTimer, &QTimer::timeout, &m_owner, [this]() { pollTick(); });
    QObject::connect(&m_flushTimer, &QTimer::timeout, &m_owner, [this]() { flushTick(); });
}

LinkQueue::~LinkQueue() = default;

void LinkQueue::close()
{
    m_closing = true;
    m_queue.clear();
    m_pollTimer.stop();
    m_flushTimer.stop();
    for (auto& entry : m_conns) {
        LinkSocket* socket = entry.second->socket;
        QObject::disconnect(socket, nullptr, &m_owner, nullptr);
        // Closing the link ends its backend.
        delete socket;
    }
    m_conns.clear();
    m_bySocket.clear();
}

LinkQueue::Conn* LinkQueue::connOf(LinkId id) const
{
    auto it = m_conns.find(id);
    return it == m_conns.end() ? nullptr : it->second.get();
}

LinkQueue::Conn* LinkQueue::connOf(LinkSocket* socket) const
{
    auto it = m_bySocket.find(socket);
    return it == m_bySocket.end() ? nullptr : connOf(it->second);
}

// ---------------------------------------------------------------- links

void LinkQueue::noteLaunched(int64_t pid)
{
    if (pid <= 0)
        return;
    if (m_launched.size() >= kMaxLaunched)
        m_launched.erase(m_launched.begin());
    m_launched.push_back(pid);
}

bool LinkQueue::accept(LinkSocket* socket)
{
    const uint16_t peer = socket->peer().port;
    m_log.log(FileLogger::Info, "new client={}", __LINE__, peer);
    // The link carries file paths and device commands: only a live process of our own user may
    // use it. Its socket is found by both ends, so another user's socket that closed before this
    // check (orphaned) cannot lend it ours.
    const std::optional<platform::TcpSocketRow> owner = platform::tcpSocketOwner(socket->peer(), socket->local());
    if (!owner || owner->uid != static_cast<uint32_t>(::geteuid())) {
        m_log.log(FileLogger::Warn, "client={} refused: {}", __LINE__, peer,
                  owner ? "it does not run as this user" : "no live process holds its end");
        socket->close();
        socket->deleteLater();
        return false;
    }
    bool launched = false;
    for (int64_t pid : m_launched)
        launched = launched || platform::processHoldsSocket(pid, owner->inode);

    auto conn = std::make_unique<Conn>(rtSvr::kMaxMessageBytes);
    conn->id = m_nextId++;
    conn->socket = socket;
    const LinkId id = conn->id;
    m_bySocket[socket] = id;
    m_conns.emplace(id, std::move(conn));
    m_core.addLink(id, peer, launched);
    return true;
}

void LinkQueue::onReadable(LinkSocket* socket)
{
    if (Conn* c = connOf(socket))
        readable(*c);
}

void LinkQueue::onEnded(LinkSocket* socket)
{
    Conn* c = connOf(socket);
    if (m_closing || c == nullptr || c->ending)
        return;
    // Behind every message that came before the link dropped.
    while (readLink(*c).more) {
    }
    if (!c->ending) {
        c->ending = true;
        m_queue.push_back(Pending{c->id, true, RtHeader(), rtmsg::json()});
    }
    drainQueue();
}

bool LinkQueue::isOpen(LinkId id) const
{
    const Conn* c = connOf(id);
    return c != nullptr && !c->ending && c->socket->isOpen();
}

void LinkQueue::write(LinkId id, const std::string& text)
{
    Conn* c = connOf(id);
    if (c != nullptr && c->socket->write(text))
        return;
    m_log.log(FileLogger::Error, "client={} link refused {} bytes ({} still unsent)", __LINE__, m_core.peerPortOf(id),
              text.size(), c != nullptr ? c->socket->queuedBytes() : 0);
}

// ---------------------------------------------------------------- reading

LinkQueue::ReadOutcome LinkQueue::readLink(Conn& c)
{
    ReadOutcome out;
    if (c.ending || m_closing)
        return out;
    m_chunk.clear();
    const LinkSocket::Read r = c.socket->readAvailable(m_chunk, kReadBound);
    out.bytes = r.bytes;
    out.more = r.more;
    if (!m_chunk.empty()) {
        // Meters only wait for the next frame: newer values replace older ones, and a nested
        // loop cannot make them pile up in the queue. Most are read without the JSON tree.
        const auto meters = [this, &c](std::string_view text) {
            if (!rtmsg::readMeterFrame(text, m_meterHeader, m_meterEntries))
                return false;
            try {
                m_core.handleMeters(c.id, m_meterHeader, m_meterEntries);
            } catch (const std::exception& e) {
                m_log.log(FileLogger::Warn, "client={} code={} {} dropped: {}", __LINE__, m_core.peerPortOf(c.id),
                          int(m_meterHeader.fid), m_meterHeader.composeAddr, e.what());
            }
            return true;
        };
        std::vector<rtmsg::Received> got = c.receiver.feed(m_chunk, meters);
        for (rtmsg::Received& m : got) {
            if (!m.ok()) {
                m_log.log(FileLogger::Warn, "client={} {}", __LINE__, m_core.peerPortOf(c.id), m.error);
                continue;
            }
            if (m.header.fid == fidByte(RtFid::Voltage)) {
                try {
                    m_core.handle(c.id, m.header, m.msg);
                } catch (const std::exception& e) {
                    m_log.log(FileLogger::Warn, "client={} code={} {} dropped: {}", __LINE__, m_core.peerPortOf(c.id),
                              int(m.header.fid), m.header.composeAddr, e.what());
                }
                continue;
            }
            m_queue.push_back(Pending{c.id, false, std::move(m.header), std::move(m.msg)});
        }
    }
    if (r.ended) {
        if (!r.error.empty())
            m_log.log(FileLogger::Warn, "client={} link failed: {}", __LINE__, m_core.peerPortOf(c.id), r.error);
        c.ending = true;
        m_queue.push_back(Pending{c.id, true, RtHeader(), rtmsg::json()});
    }
    return out;
}

void LinkQueue::readable(Conn& c)
{
    const Clock::time_point now = Clock::now();
    if (now - c.window >= std::chrono::milliseconds(rtSvr::kFrameMs)) {
        c.window = now;
        c.wakeups = 0;
    }
    while (readLink(c).more) {
    }
    if (++c.wakeups >= rtSvr::kBusyWakeups && !c.ending && !c.polled) {
        c.polled = true;
        c.quietFrames = 0;
        c.socket->setReadNotify(false);
        if (!m_pollTimer.isActive())
            m_pollTimer.start(rtSvr::kFrameMs);
    }
    drainQueue();
}

void LinkQueue::pollTick()
{
    if (m_closing)
        return;
    bool more = false;
    bool anyPolled = false;
    for (auto& entry : m_conns) {
        Conn& c = *entry.second;
        if (!c.polled || c.ending)
            continue;
        const ReadOutcome r = readLink(c);
        more = more || r.more;
        if (r.bytes > 0) {
            c.quietFrames = 0;
        } else if (++c.quietFrames >= rtSvr::kQuietFrames && !c.ending) {
            // Quiet again: the next byte wakes the GUI at once.
            c.polled = false;
            c.socket->setReadNotify(true);
        }
        anyPolled = anyPolled || (c.polled && !c.ending);
    }
    if (anyPolled)
        m_pollTimer.start(more ? 0 : rtSvr::kFrameMs);
    drainQueue();
    // This wake-up is the frame's: its meters go out now rather than in a wake-up of their own.
    if (!more)
        flushTick();
}

// ---------------------------------------------------------------- dispatch

void LinkQueue::drainQueue()
{
    // A handler may run a nested event loop (a modal dialog); newer messages then wait here
    // instead of overtaking the one being handled.
    if (m_dispatching)
        return;
    m_dispatching = true;
    while (!m_closing && !m_queue.empty()) {
        Pending p = std::move(m_queue.front());
        m_queue.pop_front();
        if (!m_core.hasLink(p.link))
            continue;
        try {
            if (p.lost)
                handleLost(p.link);
            else
                m_core.handle(p.link, p.header, p.msg);
        } catch (const std::exception& e) {
            m_log.log(FileLogger::Warn, "client={} code={} {} dropped: {}", __LINE__, m_core.peerPortOf(p.link),
                      int(p.header.fid), p.header.composeAddr, e.what());
        } catch (...) {
            m_log.log(FileLogger::Warn, "client={} code={} {} dropped", __LINE__, m_core.peerPortOf(p.link),
                      int(p.header.fid), p.header.composeAddr);
        }
    }
    m_dispatching = false;
    showCoreBroken();
    armFlush();
}

// ---------------------------------------------------------------- meters

void LinkQueue::armFlush()
{
    // While a link is read once per frame its reads hand the meters out.
    if (m_closing || m_flushTimer.isActive() || m_pollTimer.isActive() || !m_core.metersPending())
        return;
    const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - m_lastFlush).count();
    m_flushTimer.start(static_cast<int>(std::clamp<int64_t>(rtSvr::kFrameMs - since, 0, rtSvr::kFrameMs)));
}

void LinkQueue::flushTick()
{
    // Inside a handler's nested loop the meters wait for it to return (drainQueue arms again).
    if (m_closing || m_dispatching || !m_core.metersPending())
        return;
    m_flushTimer.stop();
    m_lastFlush = Clock::now();
    m_core.flushMeters();
}

// ---------------------------------------------------------------- lost links

void LinkQueue::showCoreBroken()
{
    // The box waits for the operator; other links go on being served meanwhile. Losses while
    // it is open are only logged, so a storm of closing links cannot stack boxes.
    if (m_boxOpen) {
        if (m_brokenLinks > 0)
            m_log.log(FileLogger::Error, "Core Broken: {} more link(s) lost while the box is open", __LINE__,
                      m_brokenLinks);
        m_brokenLinks = 0;
        return;
    }
    if (m_brokenLinks <= 0 || m_closing)
        return;
    m_brokenLinks = 0;
    m_boxOpen = true;
    MsgBox::critical(nullptr, QString(), QStringLiteral("Core Broken"));
    m_boxOpen = false;
}

void LinkQueue::handleLost(LinkId id)
{
    m_log.log(FileLogger::Warn, "client={} disconnected", __LINE__, m_core.peerPortOf(id));
    const bool backend = m_core.removeLink(id);
    dropConn(id);
    if (backend)
        ++m_brokenLinks;
}

void LinkQueue::dropConn(LinkId id)
{
    auto it = m_conns.find(id);
    if (it == m_conns.end())
        return;
    LinkSocket* socket = it->second->socket;
    m_bySocket.erase(socket);
    m_conns.erase(it);
    QObject::disconnect(socket, nullptr, &m_owner, nullptr);
    socket->close();
    // The socket may be the one whose notification is running now.
    socket->deleteLater();
}
