// LN31/LN57/LN93 processors played in the test process: on UDP 10086 of an own loopback address,
// or several ids on side B of a pty pair (an RS-485 bus).
#include "tests/support/FakeLnDevice.h"

#include "tests/support/PollUntil.h"
#include "tests/support/SocketIo.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace fakes {

namespace {

// One worker thread waits on a single descriptor, a UDP socket or a tty, and passes each request
// frame to handle(), which records it, runs the hook and queues the answers. flushDue() sends them
// through writeOut() once they are due. Units, recorded requests and the hook are shared with the
// test's threads under one mutex, while the answer queue and the serial receive buffer belong to
// the worker and need no lock. The static builders turn a unit's settings into frames without
// touching the object.
constexpr uint32_t kAnyId = 0xFFFFFFFF;

// Copies the bytes in host order, which on a little-endian machine gives 1.0f as 00 00 80 3F.
std::string le(float v)
{
    char b[4];
    std::memcpy(b, &v, 4);
    return std::string(b, 4);
}

// The shifts run on the unsigned value, so a negative one keeps its bit pattern: -1 gives FF FF FF
// FF, and 10 gives 00 00 00 0A.
std::string be32(int32_t v)
{
    const auto u = static_cast<uint32_t>(v);
    return {static_cast<char>(u >> 24), static_cast<char>(u >> 16), static_cast<char>(u >> 8), static_cast<char>(u)};
}

std::string ch(int c)
{
    return std::string(1, static_cast<char>(c));
}

// A type other than 0x26 and 0x48 counts as the eight-input model.
int inputsOf(uint8_t type)
{
    return type == 0x26 ? 2 : type == 0x48 ? 4 : 8;
}
int outputsOf(uint8_t type)
{
    return type == 0x26 ? 6 : 8;
}

} // namespace

FakeLnDevice::FakeLnDevice(LnFakeUnit unit)
{
    m_units.push_back(std::move(unit));
    m_claim = sockio::claimLoopback(m_ip, {kPort}, SOCK_CLOEXEC);
    // Without a claimed address nothing is bound and no thread starts, so ok() stays false.
    if (m_claim < 0)
        return;
    m_fd = sockio::bindUdp(m_ip, kPort, SOCK_NONBLOCK | SOCK_CLOEXEC);
    // The thread starts last, because run() reads the descriptor and the units as soon as it runs.
    m_thread = std::thread([this] { run(); });
}

FakeLnDevice::FakeLnDevice(LnFakeUnit unit, const std::string& bindIp) : m_ip(bindIp)
{
    m_units.push_back(std::move(unit));
    m_fd = sockio::bindUdp(m_ip, kPort, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (m_fd >= 0)
        m_thread = std::thread([this] { run(); });
}

FakeLnDevice::FakeLnDevice(const std::string& ptyPath, std::vector<LnFakeUnit> units)
    : m_serial(true), m_units(std::move(units))
{
    // O_NOCTTY keeps the pty from becoming the process's controlling terminal; O_NONBLOCK keeps
    // reads and writes from holding the worker when it should see m_stop.
    m_fd = ::open(ptyPath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_fd < 0)
        return;
    termios t{};
    // Raw mode is needed for binary frames: otherwise the line discipline could echo bytes,
    // translate CR and NL, or hold input back until a newline.
    if (::tcgetattr(m_fd, &t) == 0) {
        ::cfmakeraw(&t);
        ::tcsetattr(m_fd, TCSANOW, &t);
    }
    m_thread = std::thread([this] { run(); });
}

// The worker is joined before the descriptors are closed, so it never polls a number the system
// may already have given to another file. An idle worker sees m_stop within about 10 ms; a serial
// write or a hook under way can take longer.
FakeLnDevice::~FakeLnDevice()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_fd >= 0)
        ::close(m_fd);
    if (m_claim >= 0)
        ::close(m_claim);
}

void FakeLnDevice::setMode(uint32_t id, LnFakeUnit::Mode mode)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto& u : m_units)
        if (u.id == id)
            u.mode = mode;
}

// Counts for answers queued from now on; those already waiting keep their due time.
void FakeLnDevice::setLateMs(uint32_t id, int ms)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto& u : m_units)
        if (u.id == id)
            u.lateMs = ms;
}

void FakeLnDevice::setLevels(uint32_t id, std::array<uint8_t, 8> in, std::array<uint8_t, 12> out, uint8_t inFlags,
                             uint8_t outFlags)
{
    // All four values change under one lock, so a levels answer never mixes old and new ones.
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto& u : m_units)
        if (u.id == id) {
            u.inLevels = in;
            u.outLevels = out;
            u.inFlags = inFlags;
            u.outFlags = outFlags;
        }
}

// handle() records a request and copies the hook under this same lock, so the returned count is an
// exact border: the requests before it never reach the new hook, those after it do. The old hook
// may still be running on the worker when this returns.
std::size_t FakeLnDevice::setOnRequest(RequestHook hook)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_onRequest = std::move(hook);
    return m_requests.size();
}

std::vector<FakeLnDevice::Request> FakeLnDevice::requests() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

// A frame's id has 24 bits, so kAnyId can't be mistaken for a real one.
std::size_t FakeLnDevice::count(uint8_t cmd, uint32_t id) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::size_t n = 0;
    for (const auto& r : m_requests)
        if (r.cmd == cmd && (id == kAnyId || r.id == id))
            ++n;
    return n;
}

// Each check goes through count() and takes the lock anew, which lets the worker record requests
// in between.
bool FakeLnDevice::waitCount(uint8_t cmd, std::size_t n, std::chrono::milliseconds limit, uint32_t id) const
{
    return pollUntil([&] { return count(cmd, id) >= n; }, limit);
}

void FakeLnDevice::clearRequests()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_requests.clear();
}

// The ten header bytes, the sum and the end byte make 12 bytes around the data, the number run()
// and writeOut() add to the length field. The sum covers everything before it, modulo 256: command
// 16, 'r', id 1 and no data add up to 378, so 7A is sent, then FA. Only the low 24 bits of the id
// fit.
std::string FakeLnDevice::frame(uint8_t cmd, uint8_t rs, const std::string& data, uint32_t id)
{
    std::string f = {'\xF5',
                     '\x00',
                     '\x02',
                     static_cast<char>(id >> 16),
                     static_cast<char>(id >> 8),
                     static_cast<char>(id),
                     static_cast<char>(cmd),
                     static_cast<char>(rs),
                     static_cast<char>(data.size() >> 8),
                     static_cast<char>(data.size())};
    f += data;
    uint8_t sum = 0;
    for (char c : f)
        sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(c));
    f.push_back(static_cast<char>(sum));
    f.push_back('\xFA');
    return f;
}

std::string FakeLnDevice::headData(const LnFakeUnit& unit)
{
    std::string d(171, '\0');
    // As many bytes are replaced as inserted, so the fixed offsets below don't move. A short name
    // stays padded with zeros, a long one is cut at 64 bytes.
    d.replace(0, std::min<std::size_t>(unit.name.size(), 64), unit.name.substr(0, 64));
    std::memcpy(&d[88], &unit.number, 4);
    d[149] = static_cast<char>(unit.preset);
    d[170] = static_cast<char>(unit.type);
    return d;
}

// Always 22 bytes, 8 + 1 + 12 + 1, whatever number of channels the unit's type has.
std::string FakeLnDevice::levelsData(const LnFakeUnit& unit)
{
    std::string d;
    for (uint8_t v : unit.inLevels)
        d += ch(v);
    d += ch(unit.inFlags);
    for (uint8_t v : unit.outLevels)
        d += ch(v);
    d += ch(unit.outFlags);
    return d;
}

// An input yields 13 frames and an output 17, so type 0x48 with 50 presets gives 4 * 13 + 8 * 17 +
// 50 = 238 frames in one string.
std::string FakeLnDevice::sceneAnswer(const LnFakeUnit& unit, int last)
{
    const uint32_t id = unit.id;
    const std::string dyn = le(5) + le(50) + le(-20) + le(2);
    std::string out;
    for (int k = 0; k < inputsOf(unit.type); ++k) {
        out += frame(1, 's', ch(k) + le(gainOf(false, k)), id);
        for (int b = 0; b < 7; ++b)
            out += frame(3, 's', ch(k) + ch(b) + ch(2) + le(100.0f * (b + 1)) + le(-1) + le(1.4f), id);
        out += frame(5, 's', ch(k) + be32(10 * k), id);
        out += frame(7, 's', ch(k) + ch(k % 2), id);
        out += frame(18, 's', ch(k) + dyn, id);
        out += frame(20, 's', ch(k) + ch(0), id);
        out += frame(22, 's', ch(k) + ch(0), id);
    }
    for (int k = 0; k < outputsOf(unit.type); ++k) {
        out += frame(2, 's', ch(k) + le(gainOf(true, k)), id);
        for (int b = 0; b < 9; ++b)
            out += frame(4, 's', ch(k) + ch(b) + ch(1) + le(200.0f * (b + 1)) + le(2) + le(0.7f), id);
        out += frame(6, 's', ch(k) + be32(k), id);
        out += frame(8, 's', ch(k) + ch(0), id);
        std::string row;
        // Output k gets 1.0 at position k and 0.0 elsewhere, so each output's row differs.
        for (int i = 0; i < 8; ++i)
            row += le(i == k % 8 ? 1.0f : 0.0f);
        out += frame(9, 's', ch(k) + row, id);
        out += frame(10, 's', ch(k) + ch(8) + le(20) + ch(3) + le(20000), id);
        out += frame(19, 's', ch(k) + dyn, id);
        out += frame(21, 's', ch(k) + ch(0), id);
        out += frame(23, 's', ch(k) + ch(1), id);
    }
    for (int p = 1; p <= last; ++p) {
        // With two names, entries 1 and 2 carry flag 1 and their name; from entry 3 on the flag is
        // 0 and the name blank.
        const bool named = unit.presetNames.empty() || p <= static_cast<int>(unit.presetNames.size());
        std::string name = !named                     ? std::string()
                           : unit.presetNames.empty() ? presetName(p)
                                                      : unit.presetNames[static_cast<std::size_t>(p - 1)];
        // The name field is exactly 20 bytes: shorter names are zero-padded, longer ones cut.
        name.resize(20, '\0');
        out += frame(0xFE, 's', ch(p) + ch(named ? 1 : 0) + ch(0) + name, id);
    }
    return out;
}

void FakeLnDevice::run()
{
    while (!m_stop) {
        flushDue();
        pollfd p{m_fd, POLLIN, 0};
        // With answers queued the wait is 1 ms, so they leave close to their due time; otherwise
        // 10 ms is enough to notice m_stop.
        if (::poll(&p, 1, m_pending.empty() ? 10 : 1) <= 0)
            continue;
        if (m_serial) {
            char buf[4096];
            const ssize_t n = ::read(m_fd, buf, sizeof buf);
            if (n <= 0) {
                if (n == 0 || (errno != EAGAIN && errno != EINTR))
                    return; // the other side hung up
                continue;
            }
            // One read may bring part of a frame or several, so the remainder stays in m_rx for
            // the next read.
            m_rx.append(buf, static_cast<std::size_t>(n));
            // The fake's own frame cut: resynchronises on F5, so junk never stalls it.
            while (m_rx.size() >= 12) {
                if (static_cast<uint8_t>(m_rx[0]) != 0xF5) {
                    m_rx.erase(0, 1);
                    continue;
                }
                const std::size_t len = (static_cast<uint8_t>(m_rx[8]) << 8 | static_cast<uint8_t>(m_rx[9])) + 12u;
                if (m_rx.size() < len)
                    break;
                const std::string f = m_rx.substr(0, len);
                m_rx.erase(0, len);
                handle(f, "", 0);
            }
        } else {
            char buf[65536];
            sockaddr_in from{};
            socklen_t fromLen = sizeof from;
            const ssize_t n = ::recvfrom(m_fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &fromLen);
            // One datagram is one request. Shorter ones are dropped, as handle() reads the header
            // bytes without checking the size.
            if (n >= 12)
                handle(std::string(buf, static_cast<std::size_t>(n)), sockio::ipText(from), ntohs(from.sin_port));
        }
    }
}

void FakeLnDevice::handle(const std::string& f, const std::string& fromIp, uint16_t fromPort)
{
    Request r;
    r.id = static_cast<uint32_t>(static_cast<uint8_t>(f[3])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(f[4])) << 8 | static_cast<uint8_t>(f[5]);
    r.cmd = static_cast<uint8_t>(f[6]);
    r.frame = f;
    r.fromIp = fromIp;
    r.fromPort = fromPort;
    r.at = std::chrono::steady_clock::now();
    std::vector<LnFakeUnit> units;
    RequestHook hook;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_requests.push_back(r);
        // Working on copies lets the hook call setMode() or requests() without deadlocking on the
        // mutex. A change the hook makes applies from the next request, since this one is answered
        // from the copy.
        units = m_units;
        hook = m_onRequest;
    }
    if (hook)
        hook(r);
    for (const auto& u : units) {
        // Only command 16 treats id 0 as a call to all units; other commands need the exact id.
        const bool forUnit = r.cmd == 16 ? (r.id == 0 || r.id == u.id) : r.id == u.id;
        if (!forUnit)
            continue;
        switch (u.mode) {
            // Inside the switch, continue moves on to the next unit.
            case LnFakeUnit::Mode::Silent: continue;
            case LnFakeUnit::Mode::Garbage: answer(u, "\x01garbage, no frame at all\x02", fromIp, fromPort); continue;
            default: break;
        }
        if (r.cmd == 16)
            answer(u, frame(16, 'r', headData(u), u.id), fromIp, fromPort);
        else if (r.cmd == 17)
            answer(u, frame(17, 'r', levelsData(u), u.id), fromIp, fromPort);
        else if (r.cmd == 12)
            answer(u, sceneAnswer(u, u.mode == LnFakeUnit::Mode::StopAt49 ? 49 : 50), fromIp, fromPort);
    }
}

// With an answer due in 300 ms at the back of the queue, a new one with lateMs 0 is moved to that
// same moment. On an empty queue it leaves at once, before the next request is read.
void FakeLnDevice::answer(const LnFakeUnit& unit, std::string bytes, const std::string& ip, uint16_t port)
{
    Pending p{std::chrono::steady_clock::now() + std::chrono::milliseconds(unit.lateMs), std::move(bytes), ip, port};
    // Answers leave in order, so a late unit never overtakes an earlier one on the bus.
    if (!m_pending.empty() && m_pending.back().due > p.due)
        p.due = m_pending.back().due;
    m_pending.push_back(std::move(p));
    flushDue();
}

void FakeLnDevice::flushDue()
{
    const auto now = std::chrono::steady_clock::now();
    // answer() never lets due times fall along the queue, so the first one not yet due ends the
    // loop.
    while (!m_pending.empty() && m_pending.front().due <= now) {
        writeOut(m_pending.front());
        m_pending.pop_front();
    }
}

// Skips the queue, so these bytes can leave before answers that are still waiting.
bool FakeLnDevice::sendRaw(const std::string& bytes, const std::string& toIp, uint16_t toPort)
{
    sockaddr_in to{};
    if (m_serial || m_fd < 0 || !sockio::makeAddr(toIp, toPort, to))
        return false;
    return ::sendto(m_fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) ==
           static_cast<ssize_t>(bytes.size());
}

void FakeLnDevice::writeOut(const Pending& p)
{
    if (m_serial) {
        // A reader that stopped would otherwise hold the worker forever; after two seconds the
        // rest is dropped.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        std::size_t done = 0;
        while (done < p.bytes.size() && std::chrono::steady_clock::now() < deadline) {
            const ssize_t n = ::write(m_fd, p.bytes.data() + done, p.bytes.size() - done);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EINTR)
                return;
            pollfd w{m_fd, POLLOUT, 0};
            ::poll(&w, 1, 10);
        }
        return;
    }
    sockaddr_in to{};
    if (!sockio::makeAddr(p.ip, p.port, to))
        return;
    // A scene answer is many frames: one datagram each, as a device sends them.
    std::size_t at = 0;
    // Frames are split by their length field: a gain frame with 5 data bytes goes out as 17. Bytes
    // that don't start with F5, such as the garbage answer, leave the loop and go out whole below.
    while (at + 12 <= p.bytes.size() && static_cast<uint8_t>(p.bytes[at]) == 0xF5) {
        const std::size_t len =
            (static_cast<uint8_t>(p.bytes[at + 8]) << 8 | static_cast<uint8_t>(p.bytes[at + 9])) + 12u;
        ::sendto(m_fd, p.bytes.data() + at, std::min(len, p.bytes.size() - at), 0, reinterpret_cast<sockaddr*>(&to),
                 sizeof to);
        at += len;
    }
    if (at < p.bytes.size())
        ::sendto(m_fd, p.bytes.data() + at, p.bytes.size() - at, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
}

std::string FakeLnDevice::sigmaModelOf(uint8_t type)
{
    // The prefix is the UTF-8 form of a capital sigma. It is a literal of its own because a hex
    // escape would swallow the following "c3100" as more hex digits.
    return std::string("\xCE\xA3") + (type == 0x26 ? "c3100" : type == 0x48 ? "c5700" : "c9300");
}

std::string FakeLnDevice::linkAddressOf(const LnFakeUnit& unit)
{
    return "Digital Processor/" + sigmaModelOf(unit.type) + "/" + std::to_string(unit.id);
}

} // namespace fakes
