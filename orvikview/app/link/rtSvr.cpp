// The GUI's end of the local link: accepts the backends, dispatches their reports into caches
// and signals, serves the caches to the pages and sends every operator command.
#include "orvikview/app/link/rtSvr.h"

#include "common/MeterFrame.h"
#include "common/rtmsg.h"
#include "orvikview/app/kit/MsgBox.h"
#include "orvikview/app/link/LinkSocket.h"
#include "orvikview/app/link/rtSvrCore.h"
#include "platform/PeerCheck.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <map>
#include <utility>

namespace {

using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

// What one read of a link takes at most; a busier link is read again at once.
constexpr std::size_t kReadBound = 1024u * 1024u;
// How many launched pids are remembered; the 65th pushes the oldest one out.
constexpr std::size_t kMaxLaunched = 64;
// The public constant and the core's are separate definitions, so changing only one of them stops
// the build here.
static_assert(rtSvr::kMaxKeysPerLink == rtSvrCore::kMaxKeysPerLink, "one bound of search keys");

// Hands each accepted descriptor over before Qt wraps it in a socket of its own.
class LinkListener : public QTcpServer
{
public:
    LinkListener(QObject* parent, std::function<void(qintptr)> take) : QTcpServer(parent), m_take(std::move(take)) {}

protected:
    // The base version is not called, so Qt builds no QTcpSocket. The callable owns the descriptor
    // from here on and has to wrap or close it.
    void incomingConnection(qintptr descriptor) override { m_take(descriptor); }

private:
    std::function<void(qintptr)> m_take;
};

} // namespace

// Joins the sockets to the core. Bytes go through readLink into m_queue and from there, one
// message at a time, through drainQueue to the core; meters skip the queue. The core answers
// through the Events overrides, which emit the owner's signals or write to a link by its id.
struct rtSvr::Impl final : rtSvrCore::Events {
    using LinkId = rtSvrCore::LinkId;

    // One accepted connection.
    struct Conn {
        // Counted up from m_nextId and not used twice, so a queued entry of a dropped link cannot
        // hit a newer one.
        LinkId id = 0;
        // Not owned by this struct: the socket is a child of the rtSvr and is freed by dropConn or
        // by the destructor.
        LinkSocket* socket = nullptr;
        rtmsg::LinkReceiver receiver{kMaxMessageBytes};
        bool ending = false; // its end was read: the loss waits in the queue
        bool polled = false; // read on the timer, its notifier off
        // Start of the kFrameMs span in which wakeups are counted.
        Clock::time_point window;
        int wakeups = 0;
        // Timer reads in a row that brought no byte; one byte sets it back to 0.
        int quietFrames = 0;
    };

    // One thing to handle, in arrival order.
    struct Pending {
        // An id rather than a pointer, because the Conn may be gone by the time the entry is taken
        // out.
        LinkId link = 0;
        bool lost = false; // the connection dropped (after its last message)
        RtHeader header;
        json msg;
    };

    // What readLink tells its callers: the bytes it took, and whether it stopped at kReadBound
    // with more waiting.
    struct ReadOutcome {
        std::size_t bytes = 0;
        bool more = false;
    };

    explicit Impl(rtSvr& owner) : q(owner), core(owner.m_logger, *this)
    {
        // Both timers fire once per start, so each tick decides whether another one follows; with
        // nothing to do the GUI is not woken.
        m_pollTimer.setSingleShot(true);
        m_pollTimer.setTimerType(Qt::PreciseTimer);
        m_flushTimer.setSingleShot(true);
        m_flushTimer.setTimerType(Qt::PreciseTimer);
    }

    FileLogger& log() const { return q.m_logger; }
    Conn* connOf(LinkId id) const
    {
        // Null for a link already dropped; callers have to check.
        auto it = m_conns.find(id);
        return it == m_conns.end() ? nullptr : it->second.get();
    }
    Conn* connOf(LinkSocket* socket) const
    {
        // Goes by way of the id, so a socket that dropConn has forgotten gives null even while its
        // object still waits for deleteLater.
        auto it = m_bySocket.find(socket);
        return it == m_bySocket.end() ? nullptr : connOf(it->second);
    }

    ReadOutcome readLink(Conn& c);
    void onReadable(Conn& c);
    void pollTick();
    void drainQueue();
    void handleLost(LinkId id);
    void showCoreBroken();
    void armFlush();
    void flushTick();
    void dropConn(LinkId id);

    // --- events of the core: the signals, in the order the core reports them ---
    void voltage(const std::string& caddr, bool isin, int chaidx, bool drcFlag, uint8_t v) override
    {
        // Directly connected slots run inside this emit, and so in the middle of the core's work.
        // A slot that opens a dialog starts a nested event loop, which is what m_dispatching
        // guards against.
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
    bool isOpen(LinkId id) const override
    {
        // A link whose end was read counts as closed at once, although its Conn stays until the
        // loss comes up in the queue.
        const Conn* c = connOf(id);
        return c != nullptr && !c->ending && c->socket->isOpen();
    }
    void write(LinkId id, const std::string& text) override
    {
        // The core gets no result back: a missing connection, a closed socket or a full send queue
        // all end in the log line below, with 0 unsent bytes when the connection is gone.
        Conn* c = connOf(id);
        if (c != nullptr && c->socket->write(text))
            return;
        log().log(FileLogger::Error, "client={} link refused {} bytes ({} still unsent)", __LINE__,
                  core.peerPortOf(id), text.size(), c != nullptr ? c->socket->queuedBytes() : 0);
    }

    // --- state ---
    rtSvr& q;
    rtSvrCore core;
    std::map<LinkId, std::unique_ptr<Conn>> m_conns;
    std::map<LinkSocket*, LinkId> m_bySocket;
    LinkId m_nextId = 1;
    // Oldest first, so the front is the one to drop at the bound.
    std::vector<int64_t> m_launched; // pids of the backends the GUI started
    // Shared by all links and cleared at the start of each read. Keeping it as a member lets its
    // memory be used again.
    std::string m_chunk;             // bytes of the read in hand
    // Filled by readMeterFrame and handed to the core straight away; it holds nothing between
    // frames.
    RtHeader m_meterHeader;          // the meter message in hand
    std::vector<rtmsg::MeterEntry> m_meterEntries;

    std::deque<Pending> m_queue;
    // True while drainQueue handles a message. Nested calls of drainQueue then return at once, and
    // flushTick holds the meters back.
    bool m_dispatching = false;
    int m_brokenLinks = 0;  // "Core Broken" boxes still to show
    bool m_boxOpen = false; // one such box at a time

    QTimer m_pollTimer;  // reads the busy links once per frame
    QTimer m_flushTimer; // hands the frame's meters out
    // Start of the last flush; armFlush counts the frame from here.
    Clock::time_point m_lastFlush;
};

// ---------------------------------------------------------------- construction

rtSvr::rtSvr(uint16_t port, std::string logFolder)
    : QObject(nullptr), m_port(port), m_logger(std::move(logFolder)), m_d(std::make_unique<Impl>(*this))
{
    registerLinkMetaTypes();
    m_logger.open("Dornak.Log");
    m_logger.setMinLevel(FileLogger::Info);
    m_logger.setConsole(false);
    connect(&m_d->m_pollTimer, &QTimer::timeout, this, [this]() { m_d->pollTick(); });
    connect(&m_d->m_flushTimer, &QTimer::timeout, this, [this]() { m_d->flushTick(); });
}

rtSvr::~rtSvr()
{
    // Closing the GUI is not a lost backend: no handler may run from here on.
    m_closing = true;
    // Messages not yet handled are discarded, lost links among them, so no "Core Broken" box can
    // come up during shutdown.
    m_d->m_queue.clear();
    m_d->m_pollTimer.stop();
    m_d->m_flushTimer.stop();
    for (auto& entry : m_d->m_conns) {
        LinkSocket* socket = entry.second->socket;
        // Cut before the delete, so nothing the socket still emits can reach dispatchMessages.
        QObject::disconnect(socket, nullptr, this, nullptr);
        // Closing the link ends its backend.
        delete socket;
    }
    // The entries hold pointers to the sockets just deleted, so both maps are emptied before
    // anything can look one up.
    m_d->m_conns.clear();
    m_d->m_bySocket.clear();
    // The listener is only closed here; as a child of this object it is freed by the QObject
    // destructor.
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
    // The callback runs once per accepted connection and receives a bare descriptor that nothing
    // else will close.
    m_tcpServer = new LinkListener(this, [this](qintptr descriptor) {
        if (m_closing) {
            ::close(static_cast<int>(descriptor));
            return;
        }
        // From here the LinkSocket owns the descriptor, and this object owns the LinkSocket as its
        // parent.
        onNewClient(new LinkSocket(static_cast<int>(descriptor), this));
    });
    // Listens on the IPv4 loopback address only, so other machines cannot connect. With port 0 the
    // system picks a free one, which serverPort() then reports.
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
    // The pointer is also set after a failed listen, hence the second test; 0 means nothing is
    // listening.
    return m_tcpServer != nullptr && m_tcpServer->isListening() ? m_tcpServer->serverPort() : 0;
}

std::size_t rtSvr::linkCount() const
{
    // Counts the core's links: one whose end was read is still included until handleLost removes
    // it.
    return m_d->core.linkCount();
}

bool rtSvr::isServed(const std::string& composeAddr) const
{
    return m_d->core.isServed(composeAddr);
}

void rtSvr::noteLaunchedBackend(int64_t pid)
{
    // Zero and negative values name no single process, so they are not kept.
    if (pid <= 0)
        return;
    // With 64 pids held, the next call first erases the one noted longest ago. A link is matched
    // against this list only when it connects, so links already accepted keep their launched mark.
    if (m_d->m_launched.size() >= kMaxLaunched)
        m_d->m_launched.erase(m_d->m_launched.begin());
    m_d->m_launched.push_back(pid);
}

void rtSvr::setMeterFilter(std::function<bool(const std::string& composeAddr)> shown)
{
    m_d->core.setMeterFilter(std::move(shown));
}

// ---------------------------------------------------------------- connections

void rtSvr::onNewClient(LinkSocket* socket)
{
    // Takes over the socket: it is either refused and deleted later, or entered in both maps and
    // announced to the core.
    if (socket == nullptr)
        return;
    // The peer's port is what the log lines use to tell the clients apart.
    const uint16_t peer = socket->peer().port;
    m_logger.log(FileLogger::Info, "new client={}", __LINE__, peer);
    // The link carries file paths and device commands: only a live process of our own user may
    // use it. Its socket is found by both ends, so another user's socket that closed before this
    // check (orphaned) cannot lend it ours.
    const std::optional<platform::TcpSocketRow> owner = platform::tcpSocketOwner(socket->peer(), socket->local());
    // The empty case is tested first, since uid may only be read from a row that was found. The
    // comparison uses the effective user id of the GUI.
    if (!owner || owner->uid != static_cast<uint32_t>(::geteuid())) {
        m_logger.log(FileLogger::Warn, "client={} refused: {}", __LINE__, peer,
                     owner ? "it does not run as this user" : "no live process holds its end");
        // Closing ends the link now; the object itself goes when control is back in the event
        // loop.
        socket->close();
        socket->deleteLater();
        return;
    }
    // Set when one of the remembered pids holds the very socket, matched by inode, that is the
    // peer's end. After a match the other pids are not probed.
    bool launched = false;
    for (int64_t pid : m_d->m_launched)
        launched = launched || platform::processHoldsSocket(pid, owner->inode);

    auto conn = std::make_unique<Impl::Conn>();
    conn->id = m_d->m_nextId++;
    conn->socket = socket;
    // Copied out because conn is moved into the map before the id is needed again.
    const Impl::LinkId id = conn->id;
    // Both maps are filled before the core hears of the link, so a write or isOpen it asks for
    // inside addLink finds the connection.
    m_d->m_bySocket[socket] = id;
    m_d->m_conns.emplace(id, std::move(conn));
    m_d->core.addLink(id, peer, launched);
    // Connected last. Bytes that came in meanwhile stay in the socket, and its notifier reports
    // them once the event loop runs.
    connect(socket, &LinkSocket::readable, this, [this, socket]() { dispatchMessages(socket); });
}

void rtSvr::dispatchMessages(LinkSocket* socket)
{
    // A signal from a socket that was dropped in the meantime finds no Conn and is ignored.
    if (Impl::Conn* c = m_d->connOf(socket))
        m_d->onReadable(*c);
}

void rtSvr::onClientDisconnected(LinkSocket* socket)
{
    Impl::Conn* c = m_d->connOf(socket);
    // With ending set the loss is already in the queue, so there is nothing to add.
    if (m_closing || c == nullptr || c->ending)
        return;
    // Behind every message that came before the link dropped.
    while (m_d->readLink(*c).more) {
    }
    // readLink queues the loss itself if it met the end of the stream; only otherwise is it added
    // here, so the link gets one loss entry and not two.
    if (!c->ending) {
        c->ending = true;
        m_d->m_queue.push_back(Impl::Pending{c->id, true, RtHeader(), json()});
    }
    m_d->drainQueue();
}

// Takes at most one kReadBound chunk from the link and sorts it: meters go to the core at once,
// other messages into the queue, and the end of the stream behind them. It does not handle queued
// entries, so the Conn stays valid for the caller's loop.
rtSvr::Impl::ReadOutcome rtSvr::Impl::readLink(Conn& c)
{
    ReadOutcome out;
    if (c.ending || q.m_closing)
        return out;
    // The buffer still holds the previous read, perhaps of another link, and readAvailable
    // appends.
    m_chunk.clear();
    const LinkSocket::Read r = c.socket->readAvailable(m_chunk, kReadBound);
    out.bytes = r.bytes;
    out.more = r.more;
    if (!m_chunk.empty()) {
        // Meters only wait for the next frame: newer values replace older ones, and a nested
        // loop cannot make them pile up in the queue. Most are read without the JSON tree.
        const auto meters = [this, &c](std::string_view text) {
            // False leaves the text to the receiver's ordinary JSON path, where a voltage message
            // is caught further down.
            if (!rtmsg::readMeterFrame(text, m_meterHeader, m_meterEntries))
                return false;
            // Caught per frame, so a meter list past its bound costs that one message and not the
            // rest of the chunk.
            try {
                core.handleMeters(c.id, m_meterHeader, m_meterEntries);
            } catch (const std::exception& e) {
                log().log(FileLogger::Warn, "client={} code={} {} dropped: {}", __LINE__, core.peerPortOf(c.id),
                          int(m_meterHeader.fid), m_meterHeader.composeAddr, e.what());
            }
            // Also true after an exception: the frame counts as dealt with and is not tried a
            // second time as JSON.
            return true;
        };
        std::vector<rtmsg::Received> got = c.receiver.feed(m_chunk, meters);
        for (rtmsg::Received& m : got) {
            // A message that could not be read is logged and skipped; the ones after it in the
            // same chunk still count.
            if (!m.ok()) {
                log().log(FileLogger::Warn, "client={} {}", __LINE__, core.peerPortOf(c.id), m.error);
                continue;
            }
            // Meters that came by the JSON path bypass the queue like the others. They can
            // therefore reach the core before an older message of the same link that is still
            // waiting.
            if (m.header.fid == fidByte(RtFid::Voltage)) {
                try {
                    core.handle(c.id, m.header, m.msg);
                } catch (const std::exception& e) {
                    log().log(FileLogger::Warn, "client={} code={} {} dropped: {}", __LINE__, core.peerPortOf(c.id),
                              int(m.header.fid), m.header.composeAddr, e.what());
                }
                continue;
            }
            m_queue.push_back(Pending{c.id, false, std::move(m.header), std::move(m.msg)});
        }
    }
    // Looked at after the messages of this chunk are queued, so what a backend sent just before
    // closing is handled before its loss.
    if (r.ended) {
        if (!r.error.empty())
            log().log(FileLogger::Warn, "client={} link failed: {}", __LINE__, core.peerPortOf(c.id), r.error);
        // Stops further reads and makes isOpen() false for the core.
        c.ending = true;
        m_queue.push_back(Pending{c.id, true, RtHeader(), json()});
    }
    return out;
}

// Handles one notifier wake-up and decides whether the link is busy enough to be read on the timer
// instead.
void rtSvr::Impl::onReadable(Conn& c)
{
    const Clock::time_point now = Clock::now();
    // A new span begins once kFrameMs has passed since the last one began, so wakeups counts
    // notifications within one frame and not over the link's life.
    if (now - c.window >= std::chrono::milliseconds(kFrameMs)) {
        c.window = now;
        c.wakeups = 0;
    }
    // Empties the socket in steps: with 2.5 MiB waiting, two reads of 1 MiB return more and the
    // third takes the rest and ends the loop.
    while (readLink(c).more) {
    }
    // At the threshold the link changes to one read per frame. An ended link is left out, as it
    // has nothing more to read.
    if (++c.wakeups >= kBusyWakeups && !c.ending && !c.polled) {
        c.polled = true;
        c.quietFrames = 0;
        // Without this the notifier would go on waking the GUI for each arrival; now the bytes
        // collect in the kernel until the tick. A poll timer that is already running keeps its
        // time.
        c.socket->setReadNotify(false);
        if (!m_pollTimer.isActive())
            m_pollTimer.start(kFrameMs);
    }
    // Has to come last: handling a loss erases the Conn, and c would then refer to freed memory.
    drainQueue();
}

void rtSvr::Impl::pollTick()
{
    if (q.m_closing)
        return;
    bool more = false;
    bool anyPolled = false;
    // readLink only queues a loss; the entry leaves m_conns in drainQueue after the loop, so the
    // iteration is not disturbed.
    for (auto& entry : m_conns) {
        Conn& c = *entry.second;
        if (!c.polled || c.ending)
            continue;
        // One read per link and tick, so a flooding link cannot keep the others waiting.
        const ReadOutcome r = readLink(c);
        more = more || r.more;
        if (r.bytes > 0) {
            c.quietFrames = 0;
        } else if (++c.quietFrames >= kQuietFrames && !c.ending) {
            // Quiet again: the next byte wakes the GUI at once.
            c.polled = false;
            // Bytes that arrived since the last read are not missed: the notifier reports a socket
            // that is readable, not just new arrivals.
            c.socket->setReadNotify(true);
        }
        // The timer goes on only while some link is still polled; when the last one turns quiet it
        // is simply not started again.
        anyPolled = anyPolled || (c.polled && !c.ending);
    }
    // Started before the queue is handled, so links are still read while a handler sits in a
    // nested loop, and armFlush sees the timer active and leaves the meters to the tick. A delay
    // of 0 comes back as soon as the event loop is free.
    if (anyPolled)
        m_pollTimer.start(more ? 0 : kFrameMs);
    drainQueue();
    // This wake-up is the frame's: its meters go out now rather than in a wake-up of their own.
    if (!more)
        flushTick();
}

void rtSvr::Impl::drainQueue()
{
    // A handler may run a nested event loop (a modal dialog); newer messages then wait here
    // instead of overtaking the one being handled.
    if (m_dispatching)
        return;
    // Cleared again below on every way out of the loop, since both catch blocks swallow what a
    // handler throws. Left set, it would stop all further dispatching and meter output.
    m_dispatching = true;
    while (!q.m_closing && !m_queue.empty()) {
        // Taken out before it is handled, because a nested loop may append to the queue meanwhile.
        Pending p = std::move(m_queue.front());
        m_queue.pop_front();
        // Entries of a link the core no longer has are dropped unread.
        if (!core.hasLink(p.link))
            continue;
        try {
            if (p.lost)
                handleLost(p.link);
            else
                core.handle(p.link, p.header, p.msg);
        } catch (const std::exception& e) {
            log().log(FileLogger::Warn, "client={} code={} {} dropped: {}", __LINE__, core.peerPortOf(p.link),
                      int(p.header.fid), p.header.composeAddr, e.what());
        } catch (...) {
            log().log(FileLogger::Warn, "client={} code={} {} dropped", __LINE__, core.peerPortOf(p.link),
                      int(p.header.fid), p.header.composeAddr);
        }
    }
    // Reset before the box is shown: the box runs its own event loop, and messages of the other
    // links must be handled during it.
    m_dispatching = false;
    showCoreBroken();
    // Also catches up on meters whose flush was held back while a message was being handled.
    armFlush();
}

void rtSvr::Impl::armFlush()
{
    // While a link is read once per frame its reads hand the meters out.
    if (q.m_closing || m_flushTimer.isActive() || m_pollTimer.isActive() || !core.metersPending())
        return;
    // Waits out the rest of the frame: 5 ms after the last flush the delay is kFrameMs - 5, and
    // after a pause longer than a frame the negative result is raised to 0, so the values go out
    // at once.
    const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - m_lastFlush).count();
    m_flushTimer.start(static_cast<int>(std::clamp<int64_t>(kFrameMs - since, 0, kFrameMs)));
}

void rtSvr::Impl::flushTick()
{
    // Inside a handler's nested loop the meters wait for it to return (drainQueue arms again).
    if (q.m_closing || m_dispatching || !core.metersPending())
        return;
    // armFlush may have started it just before, as when the last polled link turns quiet in
    // pollTick; it would otherwise fire once more for nothing.
    m_flushTimer.stop();
    // Stamped before the receivers run, so the time they take counts towards the frame and does
    // not stretch it.
    m_lastFlush = Clock::now();
    core.flushMeters();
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
    // Reached after every drain, so the usual case is that no link was lost.
    if (m_brokenLinks <= 0 || q.m_closing)
        return;
    // Cleared before the box opens: three links lost in one drain give one box, and what is
    // counted from now on belongs to the branch above.
    m_brokenLinks = 0;
    // The box's event loop calls drainQueue, which comes back here; the flag sends those calls to
    // the log.
    m_boxOpen = true;
    MsgBox::critical(nullptr, QString(), QStringLiteral("Core Broken"));
    m_boxOpen = false;
}

void rtSvr::Impl::handleLost(LinkId id)
{
    // Logged first, because the port is asked of the core, which forgets the link in the next
    // step.
    log().log(FileLogger::Warn, "client={} disconnected", __LINE__, core.peerPortOf(id));
    const bool backend = core.removeLink(id);
    dropConn(id);
    // Only links for which removeLink returned true lead to the box; the others just leave the log
    // line.
    if (backend)
        ++m_brokenLinks;
}

void rtSvr::Impl::dropConn(LinkId id)
{
    auto it = m_conns.find(id);
    if (it == m_conns.end())
        return;
    // Kept aside, as erasing the Conn below loses the pointer without freeing the socket.
    LinkSocket* socket = it->second->socket;
    m_bySocket.erase(socket);
    m_conns.erase(it);
    // A notification still to come must not reach the owner for a link that is gone.
    QObject::disconnect(socket, nullptr, &q, nullptr);
    socket->close();
    // The socket may be the one whose notification is running now.
    socket->deleteLater();
}

// ---------------------------------------------------------------- senders and getters

void rtSvr::writeTo(const std::string& composeAddr, const std::string& text)
{
    // Like the senders below, this only passes on to the core, whose text comes back through
    // Impl::write to the socket. A refused write shows up in the log, not at the caller.
    m_d->core.writeTo(composeAddr, text);
}

void rtSvr::setMute(RtHeader header, bool on)
{
    // The header is this call's own copy, so whatever the core does to it stays hidden from the
    // page.
    m_d->core.setMute(header, on);
}

void rtSvr::setInv(RtHeader header, bool on)
{
    m_d->core.setInv(header, on);
}

void rtSvr::setSolo(RtHeader header, bool on)
{
    m_d->core.setSolo(header, on);
}

void rtSvr::setGroupLink(RtHeader header, int group)
{
    m_d->core.setGroupLink(header, group);
}

void rtSvr::setFir(RtHeader header, const rtmsg::FirParam& fir)
{
    m_d->core.setFir(header, fir);
}

void rtSvr::setRoute(RtHeader header, const std::vector<float>& row)
{
    m_d->core.setRoute(header, row);
}

void rtSvr::setFeedback(RtHeader header, const rtmsg::FeedbackParam& fb)
{
    m_d->core.setFeedback(header, fb);
}

void rtSvr::setNoiseGate(RtHeader header, const rtmsg::NoiseGateParam& gate)
{
    m_d->core.setNoiseGate(header, gate);
}

void rtSvr::setSigGen(RtHeader header, const rtmsg::SigGenParam& gen)
{
    m_d->core.setSigGen(header, gen);
}

void rtSvr::setDb(RtHeader& header, float db, const std::set<std::string>& friends)
{
    // Here the header is the caller's own object, passed on by reference: a change the core makes
    // to it is seen by the caller, unlike in setMute or setPeq.
    m_d->core.setDb(header, db, friends);
}

void rtSvr::setDelay(RtHeader& header, uint32_t delay, const std::set<std::string>& friends)
{
    m_d->core.setDelay(header, delay, friends);
}

void rtSvr::setPeq(RtHeader header, const rtmsg::PeqParam& peq, const std::set<std::string>& friends)
{
    m_d->core.setPeq(header, peq, friends);
}

void rtSvr::setHpf(RtHeader& header, const rtmsg::HlpfParam& hpf, const std::set<std::string>& friends)
{
    m_d->core.setHpf(header, hpf, friends);
}

void rtSvr::setLpf(RtHeader& header, const rtmsg::HlpfParam& lpf, const std::set<std::string>& friends)
{
    m_d->core.setLpf(header, lpf, friends);
}

void rtSvr::setComp(RtHeader& header, const rtmsg::DrcParam& drc, const std::set<std::string>& friends)
{
    m_d->core.setComp(header, drc, friends);
}

void rtSvr::setLimit(RtHeader& header, const rtmsg::DrcParam& drc, const std::set<std::string>& friends)
{
    m_d->core.setLimit(header, drc, friends);
}

void rtSvr::setExpand(RtHeader& header, const rtmsg::DrcParam& drc, const std::set<std::string>& friends)
{
    m_d->core.setExpand(header, drc, friends);
}

void rtSvr::setBypass(RtHeader header, uint8_t blockCode, bool on)
{
    m_d->core.setBypass(header, blockCode, on);
}

void rtSvr::renameDevice(const std::string& composeAddr, const std::string& name)
{
    m_d->core.renameDevice(composeAddr, name);
}

void rtSvr::saveToFile(const std::string& composeAddr, const std::string& path)
{
    m_d->core.saveToFile(composeAddr, path);
}

void rtSvr::importFile(const std::string& composeAddr, const std::string& path)
{
    m_d->core.importFile(composeAddr, path);
}

void rtSvr::invokePreset(const std::string& composeAddr, int presetNo)
{
    m_d->core.invokePreset(composeAddr, presetNo);
}

void rtSvr::removePreset(const std::string& composeAddr, int presetNo)
{
    m_d->core.removePreset(composeAddr, presetNo);
}

void rtSvr::renamePreset(const std::string& composeAddr, int presetNo, const std::string& name)
{
    m_d->core.renamePreset(composeAddr, presetNo, name);
}

void rtSvr::savePreset(const std::string& composeAddr, int presetNo)
{
    m_d->core.savePreset(composeAddr, presetNo);
}

void rtSvr::saveAsPreset(const std::string& composeAddr, int sourceNo, int destNo)
{
    // Source first, then destination: both are plain ints, so a swapped call would compile.
    m_d->core.saveAsPreset(composeAddr, sourceNo, destNo);
}

void rtSvr::createVir(const std::string& composeAddr, const std::string& key)
{
    m_d->core.createVir(composeAddr, key);
}

void rtSvr::setAES67Route(const std::string& streamKey, const std::string& receiverAddr, int streamChannel,
                          int receiverChannel, bool route)
{
    // The stream's channel comes before the receiver's; the compiler cannot tell the two ints
    // apart.
    m_d->core.setAES67Route(streamKey, receiverAddr, streamChannel, receiverChannel, route);
}

void rtSvr::setLed(const std::string& composeAddr, bool on)
{
    m_d->core.setLed(composeAddr, on);
}

void rtSvr::uartSearch(const std::string& key)
{
    m_d->core.uartSearch(key);
}

void rtSvr::netSearch(const std::string& key)
{
    m_d->core.netSearch(key);
}

void rtSvr::syncDevice(const std::string& baseAddr, const std::set<std::string>& targets)
{
    m_d->core.syncDevice(baseAddr, targets);
}

void rtSvr::useIp(const std::string& ip)
{
    m_d->core.useIp(ip);
}

bool rtSvr::getMute(RtHeader header) const
{
    // The const of the getters ends at m_d: the core behind the pointer is still called as a
    // non-const object, so the compiler does not check that a getter leaves it unchanged.
    return m_d->core.getMute(header);
}

bool rtSvr::getInv(RtHeader header) const
{
    return m_d->core.getInv(header);
}

bool rtSvr::getSolo(RtHeader header) const
{
    return m_d->core.getSolo(header);
}

float rtSvr::getDb(RtHeader header) const
{
    return m_d->core.getDb(header);
}

int rtSvr::getGroupLink(RtHeader header) const
{
    return m_d->core.getGroupLink(header);
}

uint32_t rtSvr::getDelay(RtHeader header) const
{
    return m_d->core.getDelay(header);
}

rtmsg::HlpfParam rtSvr::getHpf(RtHeader header) const
{
    return m_d->core.getHpf(header);
}

rtmsg::HlpfParam rtSvr::getLpf(RtHeader header) const
{
    return m_d->core.getLpf(header);
}

rtmsg::FirParam rtSvr::getFir(RtHeader header) const
{
    return m_d->core.getFir(header);
}

std::vector<float> rtSvr::getRoute(RtHeader header) const
{
    return m_d->core.getRoute(header);
}

rtmsg::DrcParam rtSvr::getComp(RtHeader header) const
{
    return m_d->core.getComp(header);
}

rtmsg::DrcParam rtSvr::getLimit(RtHeader header) const
{
    return m_d->core.getLimit(header);
}

rtmsg::DrcParam rtSvr::getExpand(RtHeader header) const
{
    return m_d->core.getExpand(header);
}

rtmsg::FeedbackParam rtSvr::getFeedback(RtHeader header) const
{
    return m_d->core.getFeedback(header);
}

rtmsg::NoiseGateParam rtSvr::getNoiseGate(RtHeader header) const
{
    return m_d->core.getNoiseGate(header);
}

rtmsg::SigGenParam rtSvr::getSigGen(RtHeader header) const
{
    return m_d->core.getSigGen(header);
}

rtmsg::PeqParam rtSvr::getPeq(RtHeader header, int eqid) const
{
    // eqid is passed on as given; no range is checked at this level.
    return m_d->core.getPeq(header, eqid);
}

uint8_t rtSvr::getBypass(RtHeader header, uint8_t blockCode) const
{
    return m_d->core.getBypass(header, blockCode);
}

std::vector<std::string> rtSvr::getPresetList(const std::string& composeAddr) const
{
    return m_d->core.getPresetList(composeAddr);
}

kyv::devheader_ptr rtSvr::deviceHeader(const std::string& composeAddr) const
{
    return m_d->core.deviceHeader(composeAddr);
}

std::set<kyv::devheader_ptr> rtSvr::devices() const
{
    return m_d->core.devices();
}
