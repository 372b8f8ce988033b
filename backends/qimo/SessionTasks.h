// The one way a session posts its tasks to ports: each port is remembered and each task holds the
// session's liveness token, so no task ever runs on a session that has shut down.
#pragma once

#include "backends/qimo/PortContext.h"

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class PortManager;

namespace qimo {

// A member of the session (declared after everything its tasks use); the session's shutdown()
// calls close() once it has stopped its own loops and link, and qimo::SessionOwner calls
// shutdown() before it destroys the session. A task may then capture the session's `this`:
// post() is the only post site, so none can forget the registration or the guard.
class SessionTasks
{
public:
    explicit SessionTasks(PortManager& ports);
    // close()
    ~SessionTasks();
    SessionTasks(const SessionTasks&) = delete;
    SessionTasks& operator=(const SessionTasks&) = delete;

    // Remembers the port and queues the task on it; the task runs only while the helper is
    // open. False (the task dropped) for a null port or task, or once close() has begun; a
    // stopped port drops it too.
    bool post(const PortPtr& port, std::function<void()> task);
    // Remembers a port the session hands to code that posts on its own (close() removes it too).
    void track(const PortPtr& port);
    // Once, and only the first call acts: no task of the session starts any more, every port it
    // remembered is removed from the manager (queued tasks dropped, the worker waited for), and
    // close() returns when no task of the session runs anywhere. Called from inside one of the
    // session's tasks, it waits for all but that one.
    void close();
    bool isOpen() const;

private:
    struct Token;

    PortManager& m_ports;
    std::shared_ptr<Token> m_token;
    std::mutex m_portsMutex;
    std::vector<std::weak_ptr<PortContext>> m_tracked;
};

} // namespace qimo
