// Sole owner of one backend session: shuts it down before destroying it, so no handler or task
// ever runs on a half-destroyed session and no session destructor has to remember that step.
#pragma once

#include <memory>
#include <thread>
#include <utility>

namespace qimo {

// Session needs shutdown() (ends its link and every task of it, waiting for the running one);
// runLoop() also needs run(). Move-only; a moved-from owner holds nothing. A session posts its
// tasks to ports through its qimo::SessionTasks member (SessionTasks.h), which shutdown() closes.
template <typename Session>
class SessionOwner
{
public:
    SessionOwner() = default;
    explicit SessionOwner(std::unique_ptr<Session> session) : m_session(std::move(session)) {}
    template <typename... Args>
    static SessionOwner make(Args&&... args)
    {
        return SessionOwner(std::make_unique<Session>(std::forward<Args>(args)...));
    }
    ~SessionOwner() { reset(); }

    SessionOwner(SessionOwner&& other) noexcept = default;
    SessionOwner& operator=(SessionOwner&& other) noexcept
    {
        if (this != &other) {
            reset();
            m_session = std::move(other.m_session);
            m_loop = std::move(other.m_loop);
        }
        return *this;
    }
    SessionOwner(const SessionOwner&) = delete;
    SessionOwner& operator=(const SessionOwner&) = delete;

    // --- the session's loop ---
    // Starts the link and runs the session's loop on a thread of the owner.
    void runLoop()
    {
        m_session->start();
        m_loop = std::thread([s = m_session.get()] { s->run(); });
    }
    // Waits until the loop has ended by itself (its link dropped).
    void joinLoop()
    {
        if (m_loop.joinable())
            m_loop.join();
    }

    // --- ownership ---
    // Shuts the session down, lets its loop end, then destroys it.
    void reset()
    {
        if (!m_session)
            return;
        m_session->shutdown();
        joinLoop();
        m_session.reset();
    }

    Session* get() const { return m_session.get(); }
    Session* operator->() const { return m_session.get(); }
    Session& operator*() const { return *m_session; }
    explicit operator bool() const { return m_session != nullptr; }

private:
    std::unique_ptr<Session> m_session;
    std::thread m_loop;
};

} // namespace qimo
