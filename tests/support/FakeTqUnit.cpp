// A TQ508RW or TQ61W unit played in the test process, on a loopback address of its own.
#include "tests/support/FakeTqUnit.h"

#include "tests/support/SocketIo.h"

#include <fmt/format.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <stdexcept>

namespace fakes {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

struct FakeTqUnit::Pending
{
    Clock::time_point due;
    Transport transport;
    int fd;
    std::string toIp;
    uint16_t toPort;
    std::string bytes;
};

struct FakeTqUnit::Conn
{
    int fd = -1;
    std::string peerIp;
    uint16_t peerPort = 0;
    std::string buffer;
};

namespace {

// Claims a loopback address by binding its UDP device port; the bind fails where another test holds it.
std::string claimLoopback(int& fd)
{
    std::string ip;
    fd = sockio::claimLoopback(ip, {}, SOCK_NONBLOCK);
    if (fd < 0)
        throw std::runtime_error("FakeTqUnit: no free loopback address");
    return ip;
}

std::string str(const json& j, const char* key)
{
    if (j.is_object()) {
        auto it = j.find(key);
        if (it != j.end() && it->is_string())
            return it->get<std::string>();
    }
    return {};
}

std::string f6(double v) { return fmt::format("{:.6f}", v); }

json hlpf(double freq, int type, int order, bool isHpf)
{
    return json{{"freq0", f6(freq)}, {"isHpf", isHpf ? "1" : "0"}, {"type", std::to_string(type)},
                {"order", std::to_string(order)}};
}

json comp(double attack, double release, double trig, double ratio)
{
    return json{{"attackMs", f6(attack)}, {"kneeDb", "0"}, {"ratio", f6(ratio)}, {"releaseMs", f6(release)},
                {"trigDb", f6(trig)}};
}

json eqObj(double freq, double gain, double bw, int type)
{
    return json{{"dbGain", f6(gain)}, {"freq0", f6(freq)}, {"qBwS", f6(bw)}, {"type", std::to_string(type)}};
}

std::string key3(const std::string& a, const std::string& b, const std::string& c) { return a + "/" + b + "/" + c; }

std::string lengthPrefix(std::size_t n)
{
    std::string p(4, '\0');
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<char>((n >> (8 * i)) & 255);
    return p;
}

} // namespace

FakeTqUnit::FakeTqUnit(Model model)
    : FakeTqUnit([model] {
          Options o;
          o.model = model;
          return o;
      }())
{
}

FakeTqUnit::FakeTqUnit(Options options)
    : m_options(std::move(options))
{
    int deviceFd = -1;
    if (m_options.ip.empty()) {
        m_ip = claimLoopback(deviceFd);
    } else {
        deviceFd = sockio::bindUdp(m_options.ip, kDevicePort, SOCK_NONBLOCK);
        if (deviceFd < 0)
            throw std::runtime_error(
                fmt::format("FakeTqUnit: bind {}:{} failed: {}", m_options.ip, kDevicePort, std::strerror(errno)));
        m_ip = m_options.ip;
    }
    m_udp[deviceFd] = kDevicePort;
    m_otherIp = claimLoopback(m_otherFd);
    m_reportedIp = m_ip;
    if (m_options.name.empty())
        m_options.name = m_options.model == Model::TQ508RW ? "TQ508RW fake" : "TQ61W fake";
    if (m_options.devId.empty())
        m_options.devId = "FAKE-" + m_ip;

    for (uint16_t port : {kDiscoveryPort, kRenamePort, kLedPort, m_options.routingPort}) {
        int fd = sockio::bindUdp(m_ip, port, SOCK_NONBLOCK);
        if (fd < 0)
            throw std::runtime_error(fmt::format("FakeTqUnit: bind {}:{} failed: {}", m_ip, port, std::strerror(errno)));
        m_udp[fd] = port;
    }
    if (m_options.model == Model::TQ61W) {
        uint16_t port = kDevicePort;
        m_listenFd = sockio::bindTcp(m_ip, port, SOCK_NONBLOCK, 8);
        if (m_listenFd < 0)
            throw std::runtime_error("FakeTqUnit: TCP listen failed: " + std::string(std::strerror(errno)));
    }
    m_wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    seed();
    m_thread = std::thread([this] { run(); });
}

FakeTqUnit::~FakeTqUnit()
{
    uint64_t one = 1;
    (void)!::write(m_wakeFd, &one, sizeof one);
    if (m_thread.joinable())
        m_thread.join();
    for (auto& [fd, port] : m_udp)
        ::close(fd);
    for (auto& c : m_conns)
        if (c->fd >= 0)
            ::close(c->fd);
    if (m_otherFd >= 0)
        ::close(m_otherFd);
    if (m_listenFd >= 0)
        ::close(m_listenFd);
    ::close(m_wakeFd);
}

// --- model -------------------------------------------------------------------------------------

void FakeTqUnit::seed()
{
    // Distinct values everywhere, so a test sees which reply landed where.
    if (m_options.model == Model::TQ508RW) {
        for (int b = 0; b < 4; ++b)
            m_eqs[key3("0", "4", std::to_string(b))] = eqObj(100.0 * (b + 1), -1.5 * (b + 1), 1.0, b % 3);
        m_blocks[key3("0", "4", "1")] = hlpf(45.0, 0, 4, true);
        m_blocks[key3("0", "4", "2")] = hlpf(18000.0, 1, 2, false);
        m_bypass[key3("0", "4", "0")] = "1";
        m_bypass[key3("0", "4", "1")] = "0";
        m_bypass[key3("0", "4", "2")] = "1";
        m_blocks[key3("2", "0", "0")] = json{{"delayNum", "480"}, {"maxNum", "24000"}};
        for (int b = 0; b < 6; ++b)
            m_eqs[key3("2", "0", std::to_string(b))] = eqObj(1000.0 + 100.0 * b, 0.5 * (b + 1), 2.0, (b + 1) % 3);
        m_blocks[key3("2", "0", "2")] = hlpf(60.0, 2, 2, true);
        m_blocks[key3("2", "0", "3")] = hlpf(12000.0, 0, 8, false);
        m_blocks[key3("2", "0", "4")] = comp(5.0, 200.0, -12.0, 4.0);
        m_blocks[key3("2", "0", "5")] = json{{"limitDb", f6(-3.0)}};
        const char* outBypass[6] = {"1", "0", "1", "0", "1", "0"};
        for (int p = 0; p < 6; ++p)
            m_bypass[key3("2", "0", std::to_string(p))] = outBypass[p];
        m_arrays["Mute/in"] = {"0", "0", "0", "0", "1", "0", "0", "0"};
        m_arrays["Mute/out"] = {"0"};
        m_arrays["Inverse/in"] = {"0", "0", "0", "0", "0", "0", "0", "0"};
        m_arrays["Inverse/out"] = {"1"};
        m_arrays["GainDb/in"] = {"0", "0", "0", "0", f6(-6.0), "0", "0", "0"};
        m_arrays["GainDb/out"] = {f6(3.5)};
        m_arrays["VolumeDb/in"] = {"-inf", "-inf", "-inf", "-inf", "-20", "-inf", "-inf", "-inf"};
        m_arrays["VolumeDb/out"] = {"-12.5"};
    } else {
        for (int b = 0; b < 16; ++b)
            m_eqs[key3("0", "4", std::to_string(b))] = eqObj(25.0 * (b + 1), -0.5 * (b + 1), 1.0, b % 3);
        m_blocks[key3("0", "4", "1")] = hlpf(35.0, 1, 4, true);
        m_blocks[key3("0", "4", "2")] = json{{"delayNum", "960"}, {"maxNum", "96000"}};
        m_blocks[key3("0", "4", "3")] = comp(3.0, 150.0, -18.0, 3.0);
        m_blocks[key3("0", "4", "4")] = json{{"freqShift", "5"}};
        m_blocks[key3("0", "4", "6")] = json{{"limitDb", f6(-6.0)}};
        m_blocks[key3("0", "4", "7")] = comp(7.0, 300.0, -50.0, 2.0);
        m_blocks[key3("0", "4", "8")] = json{{"closeMs", "200"}, {"openMs", "10"}, {"trigDb", f6(-70.0)}};
        m_blocks[key3("0", "4", "9")] = json{{"freq", "1000"}, {"gainDb", f6(-20.0)}, {"mode", "1"}};
        for (int p = 0; p < 10; ++p)
            m_bypass[key3("0", "4", std::to_string(p))] = (p % 2) ? "1" : "0";
        for (int o = 0; o < 2; ++o) {
            const std::string port = std::to_string(o);
            m_blocks[key3("2", port, "0")] = json{{"delayNum", std::to_string(100 + o)}, {"maxNum", "24000"}};
            for (int b = 0; b < 7; ++b)
                m_eqs[key3("2", port, std::to_string(b))] =
                    eqObj(500.0 * (b + 1) + o, 0.25 * (b + 1) + o, 2.0, (b + o) % 3);
            m_blocks[key3("2", port, "2")] = hlpf(80.0 + o, 2, 4, true);
            m_blocks[key3("2", port, "3")] = hlpf(15000.0 + o, 0, 2, false);
            m_blocks[key3("2", port, "4")] = comp(11.0 + o, 110.0, -10.0 - o, 5.0);
            m_blocks[key3("2", port, "5")] = json{{"limitDb", f6(-1.0 - o)}};
            for (int p = 0; p < 6; ++p)
                m_bypass[key3("2", port, std::to_string(p))] = ((p + o) % 2) ? "1" : "0";
        }
        m_arrays["Mute/in"] = {"0", "0", "0", "0", "1", "0", "0", "0"};
        m_arrays["Mute/out"] = {"0", "1"};
        m_arrays["Inverse/in"] = {"0", "0", "0", "0", "0", "0", "0", "0"};
        m_arrays["Inverse/out"] = {"1", "0"};
        m_arrays["GainDb/in"] = {"0", "0", "0", "0", f6(-4.0), "0", "0", "0"};
        m_arrays["GainDb/out"] = {f6(1.5), f6(-2.5)};
        m_arrays["VolumeDb/in"] = {"-inf", "-inf", "-inf", "-inf", "-30", "-inf", "-inf", "-inf"};
        m_arrays["VolumeDb/out"] = {"-75", "-6"};
        json arr = json::array();
        for (int i = 0; i < 300; ++i)
            arr.push_back(f6((i + 1) / 1000.0));
        m_fir = json{{"arr", arr},          {"attDb", f6(40.0)},   {"firType", "3"},
                     {"freq0", f6(30.0)},   {"freq1", f6(9000.0)}, {"maxTaps", "1024"},
                     {"taps", "300"},       {"winType", "1"}};
    }
    m_presetFiles = {"01_Main", "02_Live", "00_x", "05_Show_Late"};
    m_defaultFile = "02_Live";
    m_mcastRx = json::array({json{{"id", "2"},
                                  {"rtpChIdArr", json::array({"-1", "-1", "5", "-1", "-1", "-1"})},
                                  {"sdp",
                                   {{"chNum", "2"},
                                    {"dstIp", "239.69.1.2"},
                                    {"dstPort", "5004"},
                                    {"rtpTsOffset", "12345"},
                                    {"sampleByteNum", "3"},
                                    {"srcIp", "192.168.1.5"}}}}});
}

std::string FakeTqUnit::devId() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_options.devId;
}

std::string FakeTqUnit::name() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_options.name;
}

void FakeTqUnit::setName(const std::string& name)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_options.name = name;
}

void FakeTqUnit::setReportedIp(const std::string& ip)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_reportedIp = ip;
}

void FakeTqUnit::setRule(const std::string& ops, Rule rule)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_rules[ops] = std::move(rule);
}

void FakeTqUnit::clearRules()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_rules.clear();
}

void FakeTqUnit::setBlock(const std::string& n, const std::string& p, const std::string& proc, json obj)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_blocks[key3(n, p, proc)] = std::move(obj);
}

json FakeTqUnit::block(const std::string& n, const std::string& p, const std::string& proc) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_blocks.find(key3(n, p, proc));
    return it == m_blocks.end() ? json() : it->second;
}

void FakeTqUnit::eraseBlock(const std::string& n, const std::string& p, const std::string& proc)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_blocks.erase(key3(n, p, proc));
}

void FakeTqUnit::setBypass(const std::string& n, const std::string& p, const std::string& proc, const std::string& val)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bypass[key3(n, p, proc)] = val;
}

void FakeTqUnit::setEq(const std::string& n, const std::string& p, int eqIndex, json obj)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_eqs[key3(n, p, std::to_string(eqIndex))] = std::move(obj);
}

json FakeTqUnit::eq(const std::string& n, const std::string& p, int eqIndex) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_eqs.find(key3(n, p, std::to_string(eqIndex)));
    return it == m_eqs.end() ? json() : it->second;
}

std::string FakeTqUnit::arrayKey(const std::string& family, bool output) const
{
    return family + (output ? "/out" : "/in");
}

void FakeTqUnit::setPortArrays(const std::string& family, std::vector<std::string> in, std::vector<std::string> out)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_arrays[arrayKey(family, false)] = std::move(in);
    m_arrays[arrayKey(family, true)] = std::move(out);
}

std::vector<std::string> FakeTqUnit::portArray(const std::string& family, bool output) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_arrays.find(arrayKey(family, output));
    return it == m_arrays.end() ? std::vector<std::string>() : it->second;
}

void FakeTqUnit::setPresetFiles(std::vector<std::string> nameArr)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_presetFiles = std::move(nameArr);
}

std::vector<std::string> FakeTqUnit::presetFiles() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_presetFiles;
}

void FakeTqUnit::setDefaultFile(const std::string& name)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_defaultFile = name;
}

std::string FakeTqUnit::defaultFile() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_defaultFile;
}

void FakeTqUnit::setMcastRx(json arr)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_mcastRx = std::move(arr);
}

void FakeTqUnit::setFir(json firObj)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_fir = std::move(firObj);
}

json FakeTqUnit::fir() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_fir;
}

std::string FakeTqUnit::configReplyText() const
{
    return replyTo(json{{"ops", "getConfig"}}).dump();
}

json FakeTqUnit::replyTo(const json& req) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const std::string ops = str(req, "ops");
    const std::string n = str(req, "nodeId"), p = str(req, "portIndex"), proc = str(req, "procIndex");
    json rep = req.is_object() ? req : json::object();
    // The request echoed with the stored value under `field`; no reply for what the unit lacks.
    auto stored = [&](const auto& table, const std::string& key, const char* field) -> json {
        auto it = table.find(key);
        if (it == table.end())
            return nullptr;
        rep[field] = it->second;
        return rep;
    };
    if (ops == "whoIsVantris") {
        return json{{"devId", m_options.devId},
                    {"ip", m_reportedIp},
                    {"name", m_options.name},
                    {"ops", "iAmVantris"},
                    {"port", std::to_string(m_options.routingPort)},
                    {"sampleByteNum", "3"},
                    {"sampleRate", "48000"}};
    }
    if (ops == "getBorderProc")
        return stored(m_blocks, key3(n, p, proc), "obj");
    if (ops == "getBorderProcBypass")
        return stored(m_bypass, key3(n, p, proc), "val");
    if (ops == "getBorderEq")
        return stored(m_eqs, key3(n, p, str(req, "eqIndex")), "obj");
    for (const char* family : {"Mute", "Inverse", "GainDb", "VolumeDb"}) {
        if (ops == std::string("get") + family) {
            json r{{"ops", ops}};
            auto in = m_arrays.find(arrayKey(family, false));
            auto out = m_arrays.find(arrayKey(family, true));
            r["inArr"] = in == m_arrays.end() ? json::array() : json(in->second);
            r["outArr"] = out == m_arrays.end() ? json::array() : json(out->second);
            return r;
        }
    }
    if (ops == "getAllMcastRx")
        return json{{"arr", m_mcastRx}, {"idStart", str(req, "idStart")}, {"ops", ops}};
    if (ops == "getConfigNameArr")
        return json{{"nameArr", m_presetFiles}, {"ops", ops}};
    if (ops == "getDefaultFile")
        return json{{"name", m_defaultFile}, {"ops", ops}};
    if (ops == "getConfig") {
        json procArr = json::array({json::object(), json::object(), json::object(), json::object(),
                                    json::object(), json{{"obj", m_fir}}});
        json portArr = json::array({json::object(), json::object(), json::object(), json::object(),
                                    json{{"procArr", procArr}}});
        return json{{"config", {{"nodeArr", json::array({json{{"obj", {{"portArr", portArr}}}}})}}},
                    {"devId", m_options.devId},
                    {"ops", ops}};
    }
    if (m_options.answerSets && ops.rfind("set", 0) == 0)
        return rep;
    return nullptr;
}

void FakeTqUnit::applySet(const json& req)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const std::string ops = str(req, "ops");
    const std::string n = str(req, "nodeId"), p = str(req, "portIndex"), proc = str(req, "procIndex");
    if (ops == "setBorderProc" && req.contains("obj")) {
        if (n == "0" && proc == "5")
            m_fir = req["obj"];
        else
            m_blocks[key3(n, p, proc)] = req["obj"];
    } else if (ops == "setBorderProcBypass") {
        m_bypass[key3(n, p, proc)] = str(req, "val");
    } else if (ops == "setBorderEq" && req.contains("obj")) {
        m_eqs[key3(n, p, str(req, "eqIndex"))] = req["obj"];
    } else if (ops == "setMute" || ops == "setInverse" || ops == "setGainDb") {
        const std::string family = ops.substr(3);
        for (bool output : {false, true}) {
            const char* key = output ? "outArr" : "inArr";
            if (!req.contains(key) || !req[key].is_array())
                continue;
            auto& arr = m_arrays[arrayKey(family, output)];
            for (const auto& e : req[key]) {
                const std::string idx = str(e, "index");
                if (idx.empty() || idx.size() > 3 || !std::all_of(idx.begin(), idx.end(), [](unsigned char ch) { return ch >= '0' && ch <= '9'; }))
                    continue;
                std::size_t i = std::stoul(idx);
                if (arr.size() <= i)
                    arr.resize(i + 1, "0");
                arr[i] = str(e, "val");
            }
        }
    } else if (ops == "setDevName") {
        m_options.name = str(req, "name");
    } else if (ops == "saveToFile") {
        const std::string file = str(req, "name");
        const std::string num = file.substr(0, file.find('_'));
        auto same = [&](const std::string& f) { return f.substr(0, f.find('_')) == num; };
        m_presetFiles.erase(std::remove_if(m_presetFiles.begin(), m_presetFiles.end(), same), m_presetFiles.end());
        m_presetFiles.push_back(file);
    } else if (ops == "deleteFile") {
        const std::string file = str(req, "name");
        m_presetFiles.erase(std::remove(m_presetFiles.begin(), m_presetFiles.end(), file), m_presetFiles.end());
    } else if (ops == "loadFromFile") {
        m_defaultFile = str(req, "name");
    }
}

// --- records -----------------------------------------------------------------------------------

std::vector<FakeTqUnit::Request> FakeTqUnit::requests() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

std::vector<FakeTqUnit::Request> FakeTqUnit::requests(const std::string& ops) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<Request> out;
    std::copy_if(m_requests.begin(), m_requests.end(), std::back_inserter(out),
                 [&](const Request& r) { return r.ops == ops; });
    return out;
}

std::size_t FakeTqUnit::count(const std::string& ops) const { return requests(ops).size(); }

void FakeTqUnit::clearRequests()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_requests.clear();
}

bool FakeTqUnit::waitFor(const std::function<bool(const std::vector<Request>&)>& pred,
                         std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_recorded.wait_for(lock, timeout, [&] { return pred(m_requests); });
}

bool FakeTqUnit::waitForCount(const std::string& ops, std::size_t n, std::chrono::milliseconds timeout) const
{
    return waitFor(
        [&](const std::vector<Request>& all) {
            return static_cast<std::size_t>(
                       std::count_if(all.begin(), all.end(), [&](const Request& r) { return r.ops == ops; })) >= n;
        },
        timeout);
}

// --- the unit's thread -------------------------------------------------------------------------

void FakeTqUnit::run()
{
    while (!m_stop) {
        std::vector<pollfd> fds;
        fds.push_back({m_wakeFd, POLLIN, 0});
        for (auto& [fd, port] : m_udp)
            fds.push_back({fd, POLLIN, 0});
        if (m_listenFd >= 0)
            fds.push_back({m_listenFd, POLLIN, 0});
        for (auto& c : m_conns)
            if (c->fd >= 0)
                fds.push_back({c->fd, POLLIN, 0});

        int timeoutMs = 20;
        if (!m_pending.empty()) {
            auto next = std::min_element(m_pending.begin(), m_pending.end(),
                                         [](const auto& a, const auto& b) { return a->due < b->due; });
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>((*next)->due - Clock::now()).count();
            timeoutMs = static_cast<int>(std::clamp<long long>(left, 0, 20));
        }
        ::poll(fds.data(), fds.size(), timeoutMs);

        for (const auto& p : fds) {
            if (!(p.revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            if (p.fd == m_wakeFd) {
                m_stop = true;
            } else if (p.fd == m_listenFd) {
                acceptTcp();
            } else if (m_udp.count(p.fd)) {
                handleUdp(p.fd, m_udp[p.fd]);
            } else {
                for (auto& c : m_conns)
                    if (c->fd == p.fd)
                        readTcp(*c);
            }
        }
        m_conns.erase(std::remove_if(m_conns.begin(), m_conns.end(), [](const auto& c) { return c->fd < 0; }),
                      m_conns.end());
        flushDue();
    }
}

void FakeTqUnit::handleUdp(int fd, uint16_t port)
{
    for (;;) {
        char buf[65536];
        sockaddr_in from{};
        socklen_t len = sizeof from;
        ssize_t n = ::recvfrom(fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
        if (n < 0)
            return;
        handleRequest(Transport::Udp, port, fd, sockio::ipText(from), ntohs(from.sin_port), std::string(buf, static_cast<std::size_t>(n)));
    }
}

void FakeTqUnit::acceptTcp()
{
    for (;;) {
        sockaddr_in from{};
        socklen_t len = sizeof from;
        int fd = ::accept4(m_listenFd, reinterpret_cast<sockaddr*>(&from), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
            return;
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        auto c = std::make_unique<Conn>();
        c->fd = fd;
        c->peerIp = sockio::ipText(from);
        c->peerPort = ntohs(from.sin_port);
        m_conns.push_back(std::move(c));
    }
}

void FakeTqUnit::readTcp(Conn& c)
{
    const bool closed = !sockio::readAvailable(c.fd, c.buffer);
    // Each request is a 4-byte little-endian length and the text.
    while (c.buffer.size() >= 4) {
        uint32_t len = 0;
        for (int i = 0; i < 4; ++i)
            len |= static_cast<uint32_t>(static_cast<unsigned char>(c.buffer[i])) << (8 * i);
        if (len > (1u << 20)) {
            handleRequest(Transport::Tcp, kDevicePort, c.fd, c.peerIp, c.peerPort, c.buffer);
            c.buffer.clear();
            break;
        }
        if (c.buffer.size() < 4 + len)
            break;
        std::string text = c.buffer.substr(4, len);
        c.buffer.erase(0, 4 + len);
        handleRequest(Transport::Tcp, kDevicePort, c.fd, c.peerIp, c.peerPort, text);
    }
    if (closed) {
        const int fd = c.fd;
        m_pending.erase(std::remove_if(m_pending.begin(), m_pending.end(),
                                       [fd](const auto& p) { return p->transport == Transport::Tcp && p->fd == fd; }),
                        m_pending.end());
        ::close(c.fd);
        c.fd = -1;
    }
}

void FakeTqUnit::handleRequest(Transport transport, uint16_t port, int replyFd, const std::string& toIp,
                               uint16_t toPort, const std::string& bytes)
{
    Request r;
    r.transport = transport;
    r.port = port;
    r.fromIp = toIp;
    r.fromPort = toPort;
    r.bytes = bytes;
    r.json = json::parse(bytes, nullptr, false);
    r.ops = str(r.json, "ops");
    r.at = Clock::now();

    // What each port serves: the unit ignores requests on a port that does not take them.
    const bool discovery = port == kDiscoveryPort;
    const bool served = discovery == (r.ops == "whoIsVantris") && port != kLedPort && !r.json.is_discarded();
    const bool isSet =
        r.ops.rfind("set", 0) == 0 || r.ops == "saveToFile" || r.ops == "loadFromFile" || r.ops == "deleteFile";
    // The model changes before the request is on record, so a test that saw it sees its effect.
    if (served && isSet)
        applySet(r.json);

    Rule rule;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_requests.push_back(r);
        auto it = m_rules.find(r.ops);
        if (it == m_rules.end())
            it = m_rules.find("");
        if (it != m_rules.end()) {
            rule = it->second;
            if (it->second.uses > 0 && --it->second.uses == 0)
                m_rules.erase(it);
        }
    }
    m_recorded.notify_all();

    if (!served)
        return;

    std::vector<std::string> replies;
    switch (rule.mode) {
    case Rule::Mode::Silent:
        return;
    case Rule::Mode::Garbage:
        replies.push_back(rule.garbage);
        break;
    case Rule::Mode::Custom:
        replies = rule.texts;
        break;
    case Rule::Mode::Answer: {
        json rep = replyTo(r.json);
        if (rep.is_null())
            return;
        replies.push_back(rep.dump());
        break;
    }
    }
    schedule(transport, replyFd, toIp, toPort, replies, rule);
}

void FakeTqUnit::schedule(Transport transport, int fd, const std::string& toIp, uint16_t toPort,
                          const std::vector<std::string>& replies, const Rule& rule)
{
    auto due = Clock::now() + std::chrono::milliseconds(rule.delayMs);
    const auto gap = std::chrono::milliseconds(rule.gapMs);
    if (!rule.otherFirst.empty() && transport == Transport::Udp) {
        m_pending.push_back(std::make_unique<Pending>(Pending{due, transport, m_otherFd, toIp, toPort, rule.otherFirst}));
        due += gap;
    }
    const int udpFd = rule.fromOtherAddress ? m_otherFd : fd;
    for (const auto& text : replies) {
        std::string bytes = transport == Transport::Tcp ? lengthPrefix(text.size()) + text : text;
        const int parts = std::max(1, rule.splitParts);
        const std::size_t step = (bytes.size() + parts - 1) / parts;
        for (std::size_t off = 0; off < bytes.size(); off += step) {
            m_pending.push_back(std::make_unique<Pending>(
                Pending{due, transport, transport == Transport::Tcp ? fd : udpFd, toIp, toPort, bytes.substr(off, step)}));
            due += gap;
        }
    }
    flushDue();
}

void FakeTqUnit::flushDue()
{
    const auto now = Clock::now();
    // Keep the order in which the replies were scheduled among those that are due.
    std::stable_sort(m_pending.begin(), m_pending.end(), [](const auto& a, const auto& b) { return a->due < b->due; });
    while (!m_pending.empty() && m_pending.front()->due <= now) {
        const Pending& p = *m_pending.front();
        if (p.transport == Transport::Udp) {
            sockaddr_in to{};
            if (sockio::makeAddr(p.toIp, p.toPort, to))
                ::sendto(p.fd, p.bytes.data(), p.bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        } else {
            bool open = std::any_of(m_conns.begin(), m_conns.end(), [&](const auto& c) { return c->fd == p.fd; });
            if (open)
                sockio::sendAll(p.fd, p.bytes);
        }
        m_pending.erase(m_pending.begin());
    }
}

uint16_t freeUdpPort(const std::string& ip)
{
    int fd = sockio::bindUdp(ip, 0);
    if (fd < 0)
        throw std::runtime_error("freeUdpPort: bind failed on " + ip);
    sockaddr_in a{};
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

} // namespace fakes
