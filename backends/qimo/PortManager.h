// Process-wide owner of a backend's ports: one worker thread and task queue per open socket.
#pragma once

#include "backends/qimo/IoResult.h"
#include "backends/qimo/PortContext.h"
#include "backends/qimo/_Icom_helper.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

class PortManager
{
public:
    using HelperFactory = std::function<std::shared_ptr<qimo::_Icom_helper>()>;

    // The process-wide manager, made on first use.
    static PortManager& instance();

    PortManager();
    // Stops every port still running and waits for removals under way.
    ~PortManager();

    PortManager(const PortManager&) = delete;
    PortManager& operator=(const PortManager&) = delete;

    // Always a new TCP socket (opened and bound, not connected), keyed by its bound endpoint.
    std::shared_ptr<qimo::PortContext> createTcp(int remotePort, const std::string& remoteAddress,
                                                 const std::string& localAddress, qimo::IoResult& error);
    // The live port of "<localAddress>:<localPort>" if there is one, else a new bound UDP socket.
    std::shared_ptr<qimo::PortContext> createUdp(uint16_t localPort, const std::string& localAddress,
                                                 qimo::IoResult& error);
    // The live port of that serial device (keyed by its name) if there is one, else the device
    // opened raw at 115200 8N1 with a worker of its own. Null with `error` filled on failure.
    std::shared_ptr<qimo::PortContext> createSerial(const std::string& portName, qimo::IoResult& error);
    std::shared_ptr<qimo::PortContext> makeSerialPort(const std::string& portName, qimo::IoResult& error);
    // Registration of any helper (TCP, UDP, serial): with a non-empty reuseKey a live port of that
    // key is returned as it is; otherwise the helper is made, opened and registered under its
    // endpoint text with a worker of its own. Lookup, open and insert are one locked step, and a
    // live entry is never replaced. Null with `error` filled when the open fails.
    std::shared_ptr<qimo::PortContext> openPort(const std::string& reuseKey, const HelperFactory& makeHelper,
                                                qimo::IoResult& error);

    // Stops, closes and unregisters one port on a thread of its own; returns at once. Nothing
    // happens when the port is already stopped or being removed.
    void removePort(const std::shared_ptr<qimo::PortContext>& context);
    // The same, but returns only once the port's worker has left its loop, so nothing of the
    // port runs afterwards. On the port's own worker it falls back to removePort.
    void removePortAndWait(const std::shared_ptr<qimo::PortContext>& context);
    // Stops every port (queued tasks are dropped), then calls `done`. Only the first call acts.
    void stopAll(const std::function<void()>& done);

    std::size_t portCount() const;
    std::shared_ptr<qimo::PortContext> find(const std::string& key) const;
    bool isRunning() const;

private:
    struct Shared;

    static void portWorker(std::shared_ptr<Shared> shared, std::shared_ptr<qimo::PortContext> context);
    static void runTask(const qimo::PortContext::Task& task, const std::string& key);
    static void stopPorts(Shared& shared, std::thread::id caller);
    static void finishRemoval(Shared& shared, const std::shared_ptr<qimo::PortContext>& context);
    static bool isLive(const qimo::PortContext& context);

    // Shared with the workers and removal threads, which may outlive a moment of the manager.
    std::shared_ptr<Shared> m_shared;
};
