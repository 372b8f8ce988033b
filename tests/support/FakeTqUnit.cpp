// A TQ508RW or TQ61W unit played in the test process, on a loopback address of its own.
#include "tests/support/FakeTqUnit.h"

#include "tests/support/SocketIo.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace fakes {

using nlohmann::json;

namespace {

// Plays a device on loopback sockets: the transport hands a received request to accept, which
// parses it and applies a served set to the parameter model, and the answer handler turns the
// model's reply into text. The model is shared by those handlers and the test, so the methods that
// reach it hold m_mutex for the length of one call. Rules and recorded requests belong to the
// transport and are reached without that mutex. The constructor builds the transport first,
// because the model needs its address, and starts it last.
std::string str(const json& j, const char* key)
{
    // Arrays, numbers and the discarded value of a failed parse all fall through to the empty
    // string, as does a key whose value is not a string.
    if (j.is_object()) {
        auto it = j.find(key);
        if (it != j.end() && it->is_string())
            return it->get<std::string>();
    }
    return {};
}

LoopbackTransport::Options transportOptions(const FakeTqUnit::Options& unit)
{
    LoopbackTransport::Options o;
    o.owner = "FakeTqUnit";
    o.ip = unit.ip;
    o.udpPorts = {FakeTqUnit::kDevicePort, FakeTqUnit::kDiscoveryPort, FakeTqUnit::kRenamePort, FakeTqUnit::kLedPort,
                  unit.routingPort};
    if (unit.model == TqModel::TQ61W)
        o.tcpPorts = {FakeTqUnit::kDevicePort};
    return o;
}

} // namespace

FakeTqUnit::FakeTqUnit(Model model)
    : FakeTqUnit([model] {
          // Only the model is chosen here; address, name and id stay empty for the other
          // constructor to settle.
          Options o;
          o.model = model;
          return o;
      }())
{
}

// m_options is declared before m_transport, so it is already filled when transportOptions reads
// it. The parameter has been moved from by then, so the body must use m_options.
FakeTqUnit::FakeTqUnit(Options options) : m_options(std::move(options)), m_transport(transportOptions(m_options))
{
    if (m_options.name.empty())
        m_options.name = m_options.model == Model::TQ508RW ? "TQ508RW fake" : "TQ61W fake";
    if (m_options.devId.empty())
        m_options.devId = "FAKE-" + ip();
    m_params.emplace(m_options.model, m_options.name, m_options.devId, ip(), m_options.routingPort,
                     m_options.answerSets);
    LoopbackTransport::Handler handler;
    handler.accept = [this](UnitRequest& r) { return accept(r); };
    // A null reply becomes an empty list, any other a list of one text. replyTo locks m_mutex
    // itself, so the mutex must not be held here.
    handler.answer = [this](const UnitRequest& r) {
        const json rep = replyTo(r.json);
        return rep.is_null() ? std::vector<std::string>{} : std::vector<std::string>{rep.dump()};
    };
    // The handlers dereference m_params, so the model has to exist before the transport can call
    // them.
    m_transport.start(std::move(handler));
}

FakeTqUnit::~FakeTqUnit()
{
    m_transport.stop();
}

bool FakeTqUnit::accept(UnitRequest& r)
{
    // With exceptions turned off, malformed bytes give a discarded value instead of a throw, and
    // ops then comes out empty.
    r.json = json::parse(r.bytes, nullptr, false);
    r.ops = str(r.json, "ops");
    // What each port serves: the unit ignores requests on a port that does not take them.
    const bool discovery = r.port == kDiscoveryPort;
    // The comparison wants both sides true or both false: whoIsVantris on 9996 passes,
    // whoIsVantris on 8999 and getConfig on 9996 do not. Malformed bytes on 8999 would pass it
    // too, as false equals false, hence the separate is_discarded test.
    const bool served = discovery == (r.ops == "whoIsVantris") && r.port != kLedPort && !r.json.is_discarded();
    // rfind with position 0 matches only at the start, so it is a prefix test. The three file
    // operations lack the prefix and are listed by name.
    const bool isSet =
        r.ops.rfind("set", 0) == 0 || r.ops == "saveToFile" || r.ops == "loadFromFile" || r.ops == "deleteFile";
    // A request that is not served leaves the model unchanged. The lock ends with this block,
    // since the answer handler has to take the same non-recursive mutex.
    if (served && isSet) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_params->applySet(r.json);
    }
    return served;
}

// --- model -------------------------------------------------------------------------------------

std::string FakeTqUnit::devId() const
{
    // The model returns a reference to its own string; returning by value copies it while the lock
    // is still held, so a later setName cannot change what the caller reads.
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_params->devId();
}

std::string FakeTqUnit::name() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_params->name();
}

void FakeTqUnit::setName(const std::string& name)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_params->setName(name);
}

void FakeTqUnit::setReportedIp(const std::string& ip)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_params->setReportedIp(ip);
}

void FakeTqUnit::setRule(const std::string& ops, Rule rule)
{
    m_transport.setRule(ops, std::move(rule));
}

void FakeTqUnit::clearRules()
{
    m_transport.clearRules();
}

void FakeTqUnit::setBlock(const std::string& n, const std::string& p, const std::string& proc, json obj)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_params->setBlock(n, p, proc, std::move(obj));
}

json FakeTqUnit::block(const std::string& n, const std::string& p, const std::string& proc) const
{
    // The caller gets its own copy: editing it changes nothing in the unit until it is passed back
    // through setBlock.
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_params->block(n, p, proc);
}

void FakeTqUnit::eraseBlock(const std::string& n, const std::string& p, const std::string& proc)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_params->eraseBlock(n, p, proc);
}

void FakeTqUnit::setBypass(const std::string& n, const std::string& p, const std::string& proc, const std::string& val)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_params->setBypass(n, p, proc, val);
}

void FakeTqUnit::setEq(const std::string& n, const std::string& p, int eqIndex, json obj)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_params->setEq(n, p, eqIndex, std::move(obj));
}

json FakeTqUnit::eq(const std::string& n, const std::string& p, int eqIndex) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_params->eq(n, p, eqIndex);
}

void FakeTqUnit::setPortArrays(const std::string& family, std::vector<std::string> in, std::vector<std::string> out)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_params->setPortArrays(family, std::move(in), std::move(out));
}

void FakeTqUnit::setInputBand(int band, double freq, double gainDb)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_params->setInputBand(band, freq, gainDb);
}

void FakeTqUnit::setInputGain(double db)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_params->setInputGain(db);
}

std::vector<std::string> FakeTqUnit::portArray(const std::string& family, bool output) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_params->portArray(family, output);
}

void FakeTqUnit::setPresetFiles(std::vector<std::string> nameArr)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_params->setPresetFiles(std::move(nameArr));
}

std::vector<std::string> FakeTqUnit::presetFiles() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_params->presetFiles();
}

void FakeTqUnit::setDefaultFile(const std::string& name)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_params->setDefaultFile(name);
}

std::string FakeTqUnit::defaultFile() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_params->defaultFile();
}

void FakeTqUnit::setMcastRx(json arr)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_params->setMcastRx(std::move(arr));
}

void FakeTqUnit::setFir(json firObj)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_params->setFir(std::move(firObj));
}

json FakeTqUnit::fir() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_params->fir();
}

std::string FakeTqUnit::configReplyText() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_params->configReplyText();
}

json FakeTqUnit::replyTo(const json& request) const
{
    // Asking for the reply to a set request does not carry the set out, because the model's
    // replyTo is const; accept is where sets take effect.
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_params->replyTo(request);
}

// --- records -----------------------------------------------------------------------------------

std::vector<FakeTqUnit::Request> FakeTqUnit::requests() const
{
    return m_transport.requests();
}

std::vector<FakeTqUnit::Request> FakeTqUnit::requests(const std::string& ops) const
{
    return m_transport.requests(ops);
}

std::size_t FakeTqUnit::count(const std::string& ops) const
{
    return m_transport.count(ops);
}

void FakeTqUnit::clearRequests()
{
    m_transport.clearRequests();
}

bool FakeTqUnit::waitFor(const std::function<bool(const std::vector<Request>&)>& pred,
                         std::chrono::milliseconds timeout) const
{
    // m_mutex is not held while waiting, so accept can go on applying sets that arrive in the
    // meantime.
    return m_transport.waitFor(pred, timeout);
}

bool FakeTqUnit::waitForCount(const std::string& ops, std::size_t n, std::chrono::milliseconds timeout) const
{
    return m_transport.waitForCount(ops, n, timeout);
}

uint16_t freeUdpPort(const std::string& ip)
{
    // Port 0 lets the kernel pick a free port, which getsockname then reads back. The socket is
    // closed before returning, so the port is not reserved for the caller.
    int fd = sockio::bindUdp(ip, 0);
    if (fd < 0)
        throw std::runtime_error("freeUdpPort: bind failed on " + ip);
    sockaddr_in a{};
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    // The kernel fills in the port in network byte order.
    return ntohs(a.sin_port);
}

} // namespace fakes
