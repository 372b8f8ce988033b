// Service shell of a backend.
#include "backends/baselib/base_ad_service.h"

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <fmt/format.h>

#include "backends/baselib/console_block.h"
#include "common/LinkPort.h"

namespace {

// Holds a backend's communicator, event bus, mapper and logger together and runs its TCP link to a
// server on the local host. start() opens the link and stores its local port; a non-zero port then
// tells send_rt() and is_rt() that the link exists. An error on the link closes the connections
// and raises an exit flag shared by the whole process, while a stream error is only logged. Log
// lines go to the console as well as to the logger.
constexpr const char* kFile = "..\\..\\baselib\\base_ad_service";
constexpr const char* kLinkHost = "127.0.0.1";

} // namespace

std::atomic<bool>& base_ad_service::exit_flag()
{
    static std::atomic<bool> g_exit{false};
    return g_exit;
}

qimo::wake_event& base_ad_service::exit_wake()
{
    static qimo::wake_event g_wake;
    return g_wake;
}

void base_ad_service::request_exit() noexcept
{
    // The flag is set before the signal, so a thread woken by it already sees the request.
    exit_flag().store(true);
    exit_wake().signal();
}

bool base_ad_service::log_gate(const std::string& kind, std::size_t burst)
{
    const auto v = m_logGate.pass(kind, burst, qimo::repeat_gate::clock::now());
    // The count of held-back lines is written before the caller, on a true result, writes its own
    // line.
    if (v.suppressed > 0)
        write_logger_info(qimo::suppressed_text(kind, v.suppressed, m_logGate.window()));
    return v.write;
}

void base_ad_service::log_suppressed(bool everything)
{
    // The latest possible time stands in for now, so no window still counts as running and the
    // remaining counts can be written at once.
    const auto now = everything ? qimo::repeat_gate::clock::time_point::max() : qimo::repeat_gate::clock::now();
    for (const auto& s : m_logGate.due(now))
        write_logger_info(qimo::suppressed_text(s.key, s.suppressed, m_logGate.window()));
}

base_ad_service::base_ad_service(std::string name, uint8_t ownThread, const std::string& logFolder)
    : m_linkPort(LinkPort::fromEnvironment())
{
    // Without its own thread, the communicator is given a pool with a single worker.
    if (ownThread != 0)
        m_communicator = std::make_shared<qimo::coms::communicator>();
    else
        m_communicator = std::make_shared<qimo::coms::communicator>(std::make_shared<qimo::thread_pool>(1));
    m_ownThread = ownThread;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    m_bus = std::make_shared<qimo::event_bus>();
    m_mapper = std::make_shared<kyv::mapper>();
    m_logger = std::make_shared<kyv::logger>(name, logFolder);
    m_logger->set_level(1);
    write_logger_info("===>start");
}

base_ad_service::~base_ad_service()
{
    // The communicator and the bus's pool are stopped while the logger and mapper still exist, so
    // work finishing during the stop can still use them.
    stop_communicator();
    if (m_bus && m_bus->pool())
        m_bus->pool()->stop();
    write_logger_info("===>destory\n");
    m_mapper.reset();
    m_logger.reset();
    m_bus.reset();
    m_communicator.reset();
}

void base_ad_service::stop_communicator()
{
    if (m_communicator && m_communicator->running())
        m_communicator->stop();
}

base_ad_service::result base_ad_service::start()
{
    // A repeated call keeps the existing link and returns success with an empty message instead of
    // the link's name.
    if (m_rtport.load() != 0)
        return {0, ""};
    const qimo::cerr r = m_communicator->open_tcp(kLinkHost, kLinkHost, m_linkPort);
    if (r.code != 0) {
        write_logger_error(fmt::format("rtport error: {} : {}", r.code, r.msg));
        return {r.code, r.msg};
    }
    const auto colon = r.msg.rfind(':');
    unsigned port = 0;
    const std::string part = r.msg.substr(colon + 1);
    std::from_chars(part.data(), part.data() + part.size(), port);
    m_rtport.store(static_cast<uint16_t>(port));
    write_logger_info(fmt::format("rtport: {}", port));
    m_communicator->set_pacing(r.msg, 0.001);
    m_communicator->write_mode.store(1);
    return {r.code, r.msg};
}

void base_ad_service::send_rt(const std::string& text)
{
    // Text sent before start() has succeeded or after an exit request is dropped without a
    // message.
    if (exit_flag().load() || m_rtport.load() == 0)
        return;
    m_communicator->send(qimo::coms::communicator::make_key(qimo::coms::com_index::tcp_c, rt_key()),
                         qimo::coms::communicator::make_key(qimo::coms::com_index::tcp_c,
                                                            std::string(kLinkHost) + ":" + std::to_string(m_linkPort)),
                         text, qimo::interval_timer::started(0.002));
    if (m_ownThread != 0)
        std::exit(0);
}

std::string base_ad_service::rt_key() const
{
    // Must match the name the TCP endpoint builds from its bind address and local port, as the
    // connection is looked up by it.
    return std::string(kLinkHost) + ":" + std::to_string(m_rtport.load());
}

bool base_ad_service::is_rt(const std::string& key) const
{
    // The whole key: a substring test would take a listener on 127.0.0.1:9875 for a link on port 987.
    return m_rtport.load() != 0 && key == qimo::coms::communicator::make_key(qimo::coms::com_index::tcp_c, rt_key());
}

void base_ad_service::on_rt_error(const std::string& msg)
{
    // Logged first, so the cause is on record before the connections close and the exit is
    // signalled.
    write_logger_error(fmt::format("[Excutor:] Rt Error: {}", msg));
    m_communicator->close_all();
    request_exit();
}

void base_ad_service::on_stream_error(const std::string& content, const std::string& msg)
{
    // A garbled link recovers at the next message (the receiver resynchronises): log and stay up.
    write_logger_error(fmt::format("[Stream:] Rt Error:{}, Content:{}", msg, content));
}

void base_ad_service::write_logger_info(const std::string& text)
{
    qimo::print_console_block(stdout, false, kFile, __LINE__, "base_ad_service::write_logger_info", text);
    // The logger is null before the constructor creates it and after the destructor releases it;
    // the line then goes to the console only.
    if (m_logger)
        m_logger->info(text);
}

void base_ad_service::write_logger_error(const std::string& text)
{
    qimo::print_console_block(stderr, true, kFile, __LINE__, "base_ad_service::write_logger_error", text);
    if (m_logger)
        m_logger->error(text);
}

std::string base_ad_service::interface_address() const
{
    // The copy is made under the lock, so a concurrent set_interface_address() cannot change the
    // text while it is being read.
    std::lock_guard<std::mutex> lock(m_ipMutex);
    return m_ip;
}

void base_ad_service::set_interface_address(const std::string& ip)
{
    std::lock_guard<std::mutex> lock(m_ipMutex);
    m_ip = ip;
}
