// Stand-in for a backend on the GUI's local link: connects, announces, reports, records commands.
#include "tests/support/FakeBackend.h"

#include "common/rtmsg.h"
#include "tests/support/SocketIo.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <sstream>

namespace fakes {

// Only stores where to connect. connect() opens the socket and starts the receiver thread, which
// fills the message list, raw bytes and counters under m_mutex; the accessors hand out copies
// taken under the same lock. Sends run in the caller's thread and do not touch that state.
FakeBackend::FakeBackend(uint16_t serverPort, std::string serverAddress)
    : m_serverAddress(std::move(serverAddress)), m_serverPort(serverPort)
{
}

FakeBackend::~FakeBackend()
{
    // The receiver thread uses this object, and destroying a std::thread that is still joinable
    // ends the process, so it must be joined first.
    close();
}

bool FakeBackend::connect()
{
    // An open descriptor counts as connected even after the GUI has closed its end. Call close()
    // first to get a new link.
    if (m_fd >= 0)
        return true;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in sa{};
    if (!sockio::makeAddr(m_serverAddress, m_serverPort, sa) ||
        ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        ::close(fd);
        return false;
    }
    // Without TCP_NODELAY the kernel may hold back small writes and join them, which would blur
    // the pieces sent by sendInChunks.
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // sa is reused: from here on it holds our own end, whose port peerHasReadAll needs to find the
    // link.
    socklen_t len = sizeof sa;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
    m_localPort = ntohs(sa.sin_port);
    if (::pipe2(m_wake, O_CLOEXEC) != 0) {
        ::close(fd);
        return false;
    }
    // m_fd is set last, so a failed attempt leaves the object unconnected and connect() can be
    // tried again. It must be set before the thread starts, because receiveLoop reads it without a
    // lock.
    m_fd = fd;
    m_peerClosed = false;
    m_receiver = std::thread([this] { receiveLoop(); });
    return true;
}

void FakeBackend::close()
{
    // Makes a second close(), or one without a connection, do nothing. What was received stays
    // readable afterwards.
    if (m_fd < 0)
        return;
    (void)!::write(m_wake[1], "x", 1);
    // The byte in the pipe wakes the endless poll. Joining comes before closing, otherwise the
    // thread could poll a descriptor number that is already closed or reused.
    if (m_receiver.joinable())
        m_receiver.join();
    ::close(m_fd);
    ::close(m_wake[0]);
    ::close(m_wake[1]);
    m_fd = -1;
    m_wake[0] = m_wake[1] = -1;
}

bool FakeBackend::peerHasReadAll() const
{
    // The GUI's socket is the row whose local port is the server's and remote port is ours;
    // its rx_queue is what the GUI has not read yet.
    for (const char* path : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream in(path);
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream row(line);
            std::string sl, local, remote, st, queues;
            // The column title row has no colon after its first word and is dropped here, as is a
            // row that is too short.
            if (!(row >> sl >> local >> remote >> st >> queues) || sl.back() != ':')
                continue;
            auto portOf = [](const std::string& ep) {
                const auto colon = ep.find(':');
                // Ports are hexadecimal after the colon: 0100007F:1F90 gives 0x1F90, which is
                // 8080.
                return colon == std::string::npos ? 0ul : std::stoul(ep.substr(colon + 1), nullptr, 16);
            };
            if (portOf(local) != m_serverPort || portOf(remote) != m_localPort)
                continue;
            // The column is tx_queue:rx_queue in hexadecimal. 00000000:00000010 means 16 bytes are
            // still unread, so the answer is false.
            const auto colon = queues.find(':');
            return colon != std::string::npos && std::stoul(queues.substr(colon + 1), nullptr, 16) == 0;
        }
    }
    // No matching row, for instance after the GUI closed its socket, counts as not read.
    return false;
}

bool FakeBackend::sendRaw(std::string_view bytes)
{
    // A full socket means the GUI is not reading; give up rather than hang the test (a test in
    // the GUI's own thread sends big data with sendInChunks and lets the GUI read in between).
    return m_fd >= 0 && sockio::sendAll(m_fd, bytes, std::chrono::steady_clock::now() + std::chrono::seconds(5));
}

// Ten bytes with chunk 4 go out as 4, 4 and 2, with between() called twice. When a piece fails,
// the earlier ones have already been sent. Each piece gets its own time limit from sendRaw.
bool FakeBackend::sendInChunks(std::string_view bytes, std::size_t chunk, const std::function<void()>& between)
{
    // A chunk of 0 would never shorten the rest, and the loop would not end.
    if (chunk == 0)
        chunk = 1;
    while (!bytes.empty()) {
        const std::size_t n = std::min(chunk, bytes.size());
        if (!sendRaw(bytes.substr(0, n)))
            return false;
        bytes.remove_prefix(n);
        if (!bytes.empty() && between)
            between();
    }
    return true;
}

bool FakeBackend::announce(const std::string& ty1, const std::string& ty2)
{
    return sendRaw(rtmsg::buildBindCfgs(RtHeader(), ty1, ty2));
}

bool FakeBackend::announceNetKeys(const std::vector<std::string>& keys)
{
    return sendRaw(rtmsg::buildSupportNetKey(RtHeader(), keys));
}

bool FakeBackend::announceUartKeys(const std::vector<std::string>& keys)
{
    return sendRaw(rtmsg::buildSupportUartKey(RtHeader(), keys));
}

bool FakeBackend::reportPhyHeader(const kyv::devheader_ptr& header)
{
    // The message header carries the device's own composed address, unlike the announcements,
    // which use a default RtHeader. The pointer must not be null.
    return sendRaw(rtmsg::buildPhyHeader(RtHeader(header->composeAddr()), header));
}

bool FakeBackend::reportVirHeader(const kyv::devheader_ptr& header)
{
    return sendRaw(rtmsg::buildVirHeader(RtHeader(header->composeAddr()), header));
}

kyv::devheader_ptr FakeBackend::makeHeader(const std::string& ty1, const std::string& ty2, const std::string& addr,
                                           const std::string& name, int32_t ic, int32_t oc)
{
    kyv::devheader_ptr h = kyv::dev_headers::create();
    h->stat = 2;
    h->vir = false;
    h->ty1 = ty1;
    h->ty2 = ty2;
    h->addr = addr;
    h->name = name;
    h->ic = ic;
    h->oc = oc;
    h->coms = {addr};
    return h;
}

std::string FakeBackend::addressOf(const kyv::devheader_ptr& header)
{
    return header->composeAddr();
}

std::vector<FakeBackend::Message> FakeBackend::received() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_messages;
}

std::vector<FakeBackend::Message> FakeBackend::receivedWithCode(RtFid code) const
{
    return receivedWhere([&](const Message& m) { return m.code == fidByte(code); });
}

std::size_t FakeBackend::receivedCount() const
{
    // Counts messages since the last clearReceived(), with those unpacked from a SyncPack counted
    // one by one.
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_messages.size();
}

int FakeBackend::batchCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_batches;
}

// Numbers start at 0 and start again after clearReceived(). Passing -1 returns the messages that
// were sent alone.
std::vector<FakeBackend::Message> FakeBackend::batch(int number) const
{
    return receivedWhere([&](const Message& m) { return m.batch == number; });
}

// keep runs while m_mutex is held, so it must not call the public accessors, which would lock the
// same mutex again.
std::vector<FakeBackend::Message> FakeBackend::receivedWhere(const std::function<bool(const Message&)>& keep) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<Message> out;
    std::copy_if(m_messages.begin(), m_messages.end(), std::back_inserter(out), keep);
    return out;
}

std::string FakeBackend::rawReceived() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_raw;
}

std::size_t FakeBackend::skippedBytes() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_skipped;
}

// Only the collected results are reset. The receiver's own state is local to receiveLoop and goes
// on, and so does the peerClosed flag.
void FakeBackend::clearReceived()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_messages.clear();
    m_raw.clear();
    m_batches = 0;
    m_skipped = 0;
}

// count is the total in the list, not the number of new messages. After three earlier messages,
// waiting for one more means passing 4 or clearing first.
bool FakeBackend::waitReceived(std::size_t count, std::chrono::milliseconds limit) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, limit, [&] { return m_messages.size() >= count; });
}

void FakeBackend::receiveLoop()
{
    // One receiver serves the whole connection, so what it holds between two reads is not lost.
    rtmsg::LinkReceiver receiver;
    std::string chunk;
    for (;;) {
        pollfd p[2] = {{m_fd, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        if (::poll(p, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        // The wake pipe is looked at before the link, so once close() has been called, bytes still
        // waiting on the link are left unread.
        if (p[1].revents != 0)
            break;
        chunk.clear();
        const sockio::Read read = sockio::readSome(m_fd, chunk);
        if (read == sockio::Read::Idle)
            continue;
        if (read == sockio::Read::Closed) {
            m_peerClosed = true;
            std::lock_guard<std::mutex> lock(m_mutex);
            m_changed.notify_all();
            break;
        }
        // Parsing needs no shared state and runs before the lock is taken. From there the lock is
        // held to the end of the pass, so a reader sees the messages of one chunk together.
        std::vector<rtmsg::Received> got = receiver.feed(chunk);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_raw += chunk;
        for (rtmsg::Received& r : got) {
            if (r.kind == rtmsg::Received::Kind::HeaderError || r.kind == rtmsg::Received::Kind::Overflow) {
                m_skipped += r.dropped;
                continue;
            }
            // A bad message is neither recorded nor added to the skipped bytes; it shows only in
            // rawReceived().
            if (r.kind == rtmsg::Received::Kind::BadMessage)
                continue;
            if (r.ok() && r.header.fid == fidByte(RtFid::SyncPack)) {
                // The number is taken before the list is split. If the second of three packs
                // cannot be split, batchCount() is still 3 and batch(1) is empty.
                const int number = m_batches++;
                std::vector<std::string> texts;
                try {
                    texts = rtmsg::splitSyncList(r.msg);
                } catch (const std::exception&) {
                    continue;
                }
                int slot = 0;
                for (std::string& text : texts) {
                    // As a backend does: the first object cut from each text is the message.
                    std::string buf = text;
                    std::vector<nlohmann::json> inner;
                    rtmsg::splitMessages(buf, inner);
                    if (!inner.empty())
                        record(inner.front(), std::move(text), number, slot);
                    // The slot advances even when a text held no object. If the middle one of
                    // three fails, the others keep slots 0 and 2.
                    ++slot;
                }
                continue;
            }
            // The text of a lone message is written again from the parsed JSON. Compare exact
            // bytes through rawReceived() instead.
            record(r.msg, rtmsg::dump(r.msg), -1, -1);
        }
        m_changed.notify_all();
    }
}

// The caller must hold m_mutex, as receiveLoop does. A message whose header does not parse is
// still recorded, with the default header and code 0.
void FakeBackend::record(const nlohmann::json& msg, std::string text, int batch, int slot)
{
    Message m;
    m.text = std::move(text);
    m.json = msg;
    if (std::optional<RtHeader> h = rtmsg::parseHeader(msg)) {
        m.header = *h;
        m.code = h->fid;
    }
    m.batch = batch;
    m.batchSlot = slot;
    m_messages.push_back(std::move(m));
}

} // namespace fakes
