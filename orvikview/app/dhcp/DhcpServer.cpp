// Built-in DHCP server of the GUI: hands out addresses to devices on one directly connected card.
#include "orvikview/app/dhcp/DhcpServer.h"

#include "common/FileLogger.h"

#include <cstdio>
#include <memory>
#include <new>
#include <system_error>
#include <unistd.h>

namespace {

// Runs a DHCP server on a thread of its own. start() resolves the given address to a card, derives
// mask and range, binds the socket and then launches serve(), which loops over receive, the
// socket-free dhcp::handleRequest and send until stop() wakes it. The card and range members are
// written before the thread exists, and start() refuses while it is joinable, so serve() reads
// them without a lock. The callback is guarded by a mutex, while the running flag and the logger
// pointer are atomics. Console output and log records both pass through print().
std::string systemMessage(int error)
{
    return std::generic_category().message(error);
}

std::string machineHostName()
{
    // The buffer is zeroed and the call gets one byte less than its size, so even a name cut at
    // 255 bytes still ends in a NUL.
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0)
        return {};
    return name;
}

std::string quad(std::uint32_t a)
{
    return dhcp::dottedAddress(a);
}

} // namespace

DhcpServer& DhcpServer::instance()
{
    static DhcpServer g_server;
    return g_server;
}

DhcpServer::DhcpServer() : DhcpServer(Options{}) {}

DhcpServer::DhcpServer(Options options) : m_options(std::move(options))
{
    // A null callback installs the default printer, so report() has a function to call from the
    // first lease on.
    setCallback(nullptr);
}

DhcpServer::~DhcpServer()
{
    // Destroying a std::thread that is still joinable ends the program, so the worker has to be
    // joined before the members go.
    stop();
}

DhcpStartResult DhcpServer::start(const std::string& serverAddress)
{
    // A second thread over a joinable one would end the program; the first run must stop first.
    if (m_running.load() || m_thread.joinable())
        return {false, "dhcp server is already running\n"};

    m_serverAddress = serverAddress;
    DhcpStartResult result = configure();
    if (!result.ok)
        return result;

    // Bind here, so a taken or forbidden port reaches the operator instead of a success text.
    if (DhcpStartResult opened = openSocket(); !opened.ok)
        return opened;

    // Set before the thread is created; if std::thread throws, the flag and the bound socket are
    // both taken back, so a later start() can try again.
    m_running = true;
    try {
        m_thread = std::thread(&DhcpServer::threadEntry, this);
    } catch (...) {
        m_running = false;
        m_socket.close();
        throw;
    }
    return result;
}

void DhcpServer::stop()
{
    m_running = false;
    // The order matters: wake() gets the thread out of receive(), join() waits until it has
    // finished, and the socket is closed after that, never under a pending receive. A thread that
    // returned by itself is still joinable and must be joined here before start() accepts a new
    // run.
    if (m_thread.joinable()) {
        m_socket.wake();
        m_thread.join();
    }
    m_socket.close();
}

bool DhcpServer::isRunning() const
{
    return m_running.load();
}

void DhcpServer::setCallback(LeaseCallback callback)
{
    if (!callback) {
        callback = [this](const std::string& address) { print(1, "new connnect:" + address + "\n"); };
    }
    // report() copies the function under this same lock, so a report already in progress may still
    // call the previous callback after this returns.
    std::lock_guard<std::mutex> lock(m_callbackMutex);
    m_newLeaseCallback = std::move(callback);
}

void DhcpServer::setLogger(FileLogger* logger)
{
    m_logger = logger;
}

DhcpStartResult DhcpServer::configure()
{
    m_mask = subnetMask(m_serverAddress);
    if (m_mask.empty())
        return {false, "Unable to adjust subnet mask!!!"};
    if (m_mask == "invaild")
        return {false, "mask invalid cast!!!"};

    // subnetMask found the card, so both values are there; the range follows the card's subnet.
    const std::optional<dhcp::Range> range = dhcp::addressRange(m_card->address, *m_card->mask);
    m_rangeStart = quad(range->start);
    m_rangeEnd = quad(range->end);
    return {true, "dhcp server:" + m_serverAddress + "\n" + "mask:" + m_mask + "\n" + "range:" + m_rangeStart + " - " +
                      m_rangeEnd + "\n"};
}

// Signals failure through the text: empty when the address does not parse or no card has it,
// "invaild" when the card has no mask or one with a gap, such as 255.0.255.0. configure() compares
// that exact spelling, so both places must change together. m_card is set on success and left
// empty otherwise.
std::string DhcpServer::subnetMask(const std::string& address)
{
    m_card.reset();
    const std::optional<std::uint32_t> parsed = dhcp::parseAddress(address);
    if (!parsed)
        return {};
    const std::optional<platform::AdapterAddress> card =
        m_options.adapterLookup ? m_options.adapterLookup(*parsed) : platform::findAdapterAddress(*parsed);
    if (!card)
        return {};
    if (!card->mask || dhcp::maskPrefixLength(*card->mask) < 0)
        return "invaild";
    m_card = card;
    return quad(*card->mask);
}

DhcpStartResult DhcpServer::openSocket()
{
    const std::uint16_t port = m_options.serverPort;
    const std::optional<std::uint32_t> bindAddress = dhcp::parseAddress(m_options.bindAddress);
    platform::DhcpSocket::Options o;
    o.bindAddress = bindAddress.value_or(0);
    o.port = port;
    o.cardIndex = m_card->index;
    o.sourceAddress = m_card->address;
    const platform::DhcpSocket::OpenResult r = m_socket.open(o);
    if (r.ok)
        return {true, {}};

    // The default covers a failure in any step other than setting options or binding; those two
    // replace both code and message below.
    int code = 483;
    std::string message = "Unable to open server socket (port " + std::to_string(port) + ").";
    if (r.failedStep == platform::DhcpSocket::Step::Options) {
        code = 473;
        message = "Unable to set socket options.";
    } else if (r.failedStep == platform::DhcpSocket::Step::Bind) {
        code = 478;
        message = "Unable to bind to server socket (port " + std::to_string(port) + ").";
    }
    message += " " + systemMessage(r.error);
    printFailure(code, message);
    return {false, message + "\n"};
}

void DhcpServer::threadEntry()
{
    serve();
}

void DhcpServer::serve()
{
    dhcp::ServerConfig config;
    config.serverAddress = m_card->address;
    config.mask = *m_card->mask;
    // Parsed back from the text configure() stored, so the range shown to the operator is the one
    // served.
    config.rangeStart = dhcp::parseAddress(m_rangeStart).value_or(0);
    config.rangeEnd = dhcp::parseAddress(m_rangeEnd).value_or(0);
    config.leaseSeconds = m_leaseSeconds;

    print(2, quad(config.serverAddress) + " - Mask:" + quad(config.mask) + " - DHCP Range:[" + quad(config.rangeStart) +
                 "-" + quad(config.rangeEnd) + "]\n");

    // Local to the run, so a restart begins without the earlier leases, while m_lastOffered is a
    // member and carries over.
    std::vector<dhcp::Lease> table;
    std::unique_ptr<std::uint8_t[]> buffer;
    // An exception leaving the thread function would end the program, so a failed allocation is
    // printed and ends just this run.
    try {
        table = dhcp::newLeaseTable(config.serverAddress);
    } catch (const std::bad_alloc&) {
        printFailure(1025, "Insufficient memory to add server address.");
        return;
    }

    printLine("");
    printLine("Server is running...  (Press Ctrl+C to shutdown.)");
    printLine("");

    // Asked once per run, so a renamed machine shows up after the next start.
    config.hostName = m_options.hostName ? m_options.hostName() : machineHostName();

    try {
        buffer.reset(new std::uint8_t[dhcp::kReceiveBufferSize]);
    } catch (const std::bad_alloc&) {
        printFailure(950, "Unable to allocate memory for client datagram read buffer.");
        return;
    }

    // Stopped is the one status that leaves the loop; an interrupted or failed receive is printed
    // and the next one is tried.
    for (;;) {
        const platform::DhcpSocket::Received r = m_socket.receive(buffer.get(), dhcp::kReceiveBufferSize);
        if (r.status == platform::DhcpSocket::Status::Datagram) {
            handleRequest(buffer.get(), r.size, config, table);
        } else if (r.status == platform::DhcpSocket::Status::Stopped) {
            printLine("Stopping server request handler.");
            break;
        } else if (r.status == platform::DhcpSocket::Status::Interrupted) {
            printLine("Socket operation was cancelled.");
        } else {
            printFailure(942, "Call to recvfrom returned error " + std::to_string(r.error) + ".");
        }
    }
    // The socket is closed by stop() once this thread is joined; the table and buffer go here.
}

void DhcpServer::handleRequest(const std::uint8_t* datagram, std::size_t length, const dhcp::ServerConfig& config,
                               std::vector<dhcp::Lease>& table)
{
    const dhcp::Outcome out = dhcp::handleRequest(datagram, length, config, table, m_lastOffered);
    for (const dhcp::Line& line : out.lines) {
        if (line.code != 0)
            printFailure(line.code, line.text);
        else
            printLine(line.text);
    }
    // The report comes before the send, so the callback hears of the address even when sending
    // fails, and a slow callback delays the reply.
    if (out.acknowledged)
        report(quad(*out.acknowledged));
    if (out.destination == dhcp::Destination::None)
        return;

    std::uint32_t to = out.address;
    std::uint16_t port = m_options.clientPort;
    if (out.destination == dhcp::Destination::Broadcast)
        to = dhcp::parseAddress(m_options.broadcastAddress).value_or(0xFFFFFFFFu);
    else if (out.destination == dhcp::Destination::Relay)
        port = m_options.serverPort; // relay agents listen on the server port
    // A failed send is printed and not repeated; the server goes on with the next datagram.
    if (const int error = m_socket.send(out.reply.data(), out.reply.size(), to, port); error != 0)
        print(1,
              "Call to sendto " + quad(to) + " returned error " + std::to_string(error) + " (" + systemMessage(error) +
                  ").\r\n",
              true);
}

void DhcpServer::print(int stream, const std::string& text, bool failure)
{
    if (m_options.console) {
        m_options.console(stream, text);
    } else {
        std::FILE* f = stream == 2 ? stderr : stdout;
        std::fwrite(text.data(), 1, text.size(), f);
        std::fflush(f);
    }
    // Loaded once, so the null test and the call use the same pointer even if setLogger() runs in
    // between. Trailing line ends are cut for the log, and a bare "\r\n" leaves nothing and is not
    // logged.
    if (FileLogger* logger = m_logger.load()) {
        std::string line = text;
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        if (!line.empty())
            logger->log(failure ? FileLogger::Error : FileLogger::Info, "{}", __LINE__, line);
    }
}

void DhcpServer::printLine(const std::string& text)
{
    print(1, text + "\r\n");
}

void DhcpServer::printFailure(int code, const std::string& message)
{
    print(1, "ERROR " + std::to_string(code) + ": " + message + "\r\n", true);
}

void DhcpServer::report(const std::string& address)
{
    // Copied under the lock but called outside it, so a callback may itself call setCallback()
    // without a deadlock, and setCallback() never waits for a slow report.
    LeaseCallback callback;
    {
        std::lock_guard<std::mutex> lock(m_callbackMutex);
        callback = m_newLeaseCallback;
    }
    try {
        callback(address);
    } catch (const std::exception& e) {
        // An escaping exception would end the program from the server thread.
        print(1, std::string("Lease report failed: ") + e.what() + "\r\n", true);
    } catch (...) {
        print(1, "Lease report failed.\r\n", true);
    }
}
