// Waits until the frames queued for an import have left the device's port.
#include "backends/toviklib/ReplayWait.h"

namespace tovik {

ReplayWait::ReplayWait() : m_state(std::make_shared<State>()) {}

ReplayWait::Token::~Token()
{
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        --state->pending;
        if (!ran)
            state->dropped = true;
    }
    state->cv.notify_all();
}

void ReplayWait::mark(const std::shared_ptr<qimo::PortContext>& port)
{
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        ++m_state->pending;
    }
    auto token = std::make_shared<Token>();
    token->state = m_state;
    if (!port || port->isStopped())
        return; // the token ends here, unrun: dropped
    port->post([token] { token->ran = true; });
}

ReplayWait::Outcome ReplayWait::wait(std::chrono::milliseconds limit) const
{
    std::unique_lock<std::mutex> lock(m_state->mutex);
    if (!m_state->cv.wait_for(lock, limit, [&] { return m_state->pending <= 0; }))
        return Outcome::TimedOut;
    return m_state->dropped ? Outcome::Dropped : Outcome::Sent;
}

} // namespace tovik
