// Waits until the requests queued for an import have left their ports.
#include "backends/qimo/ImportWait.h"

namespace qimo {

ImportWait::ImportWait() : m_state(std::make_shared<State>()) {}

ImportWait::Token::~Token()
{
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        --state->pending;
        if (!ran)
            state->dropped = true;
    }
    state->cv.notify_all();
}

void ImportWait::mark(const std::shared_ptr<qimo::PortContext>& ctx)
{
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        ++m_state->pending;
    }
    auto token = std::make_shared<Token>();
    token->state = m_state;
    if (!ctx || ctx->isStopped())
        return; // the token ends here, unrun: dropped
    ctx->post([token] { token->ran = true; });
}

ImportWait::Outcome ImportWait::wait(std::chrono::milliseconds limit) const
{
    std::unique_lock<std::mutex> lock(m_state->mutex);
    if (!m_state->cv.wait_for(lock, limit, [&] { return m_state->pending <= 0; }))
        return Outcome::TimedOut;
    return m_state->dropped ? Outcome::Dropped : Outcome::Sent;
}

} // namespace qimo
