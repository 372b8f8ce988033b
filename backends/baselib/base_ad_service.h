// Service shell of a backend: the link to the GUI on one communicator, logging, the exit flag.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "backends/baselib/communicator.h"
#include "backends/baselib/event_bus.h"
#include "backends/baselib/logger.h"
#include "backends/baselib/mapper.h"
#include "backends/baselib/nocopyable.h"
#include "backends/baselib/repeat_gate.h"
#include "backends/baselib/wake_event.h"

class base_ad_service : public qimo::nocopyable
{
public:
    struct result {
        int code = 0;
        std::string text;
    };

    // logFolder is injectable for tests; the program logs under its working folder's logs/.
    base_ad_service(std::string name, uint8_t ownThread, const std::string& logFolder = "logs");
    virtual ~base_ad_service();

    // Registers the TCP client to the GUI; the loop connects it. A second call changes nothing.
    result start();
    void send_rt(const std::string& text);
    std::string rt_key() const;
    // True for the link's own connection key.
    bool is_rt(const std::string& key) const;
    void on_rt_error(const std::string& msg);
    void on_stream_error(const std::string& content, const std::string& msg);
    void write_logger_info(const std::string& text);
    void write_logger_error(const std::string& text);

    // Stops the communicator on the calling thread, so the loop thread never holds the last
    // reference of the service (its destructor would join the loop from the loop).
    void stop_communicator();

    // Process-wide exit flag: Ctrl+C and the link error handlers set it.
    static std::atomic<bool>& exit_flag();
    // Signalled with every exit request, so a wait for the next deadline ends at once.
    static qimo::wake_event& exit_wake();
    // Sets the exit flag and wakes the waits on exit_wake. Async-signal-safe once exit_wake()
    // has been called (install_on_signal does).
    static void request_exit() noexcept;

    // Rate limit of repeated log lines: true when a line of this kind may be written now (at
    // most burst of a kind a window); the count of a closed window is logged first.
    bool log_gate(const std::string& kind, std::size_t burst = 1);
    // Logs the counts of kinds whose window has closed (all of them with everything true).
    void log_suppressed(bool everything = false);

    uint16_t rtport() const { return m_rtport.load(); }
    uint16_t link_port() const { return m_linkPort; }
    std::shared_ptr<qimo::coms::communicator> communicator() const { return m_communicator; }
    std::shared_ptr<kyv::mapper> mapper() const { return m_mapper; }

protected:
    std::string interface_address() const;
    void set_interface_address(const std::string& ip);

    std::atomic<uint16_t> m_rtport{0};
    uint8_t m_ownThread = 0;
    uint16_t m_linkPort;
    std::shared_ptr<qimo::coms::communicator> m_communicator;
    std::shared_ptr<qimo::event_bus> m_bus;
    std::shared_ptr<kyv::logger> m_logger;
    std::shared_ptr<kyv::mapper> m_mapper;

private:
    qimo::repeat_gate m_logGate;
    mutable std::mutex m_ipMutex;
    std::string m_ip;
};
