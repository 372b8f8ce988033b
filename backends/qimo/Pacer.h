// The pauses a session keeps between device requests and the clock of its poll hold-off.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

namespace qimo {

// The units rely on these pauses; tests hand a session their own pacer to see each pause with
// the request it follows, and to move the hold-off's clock by hand. Called from any thread.
class Pacer
{
public:
    virtual ~Pacer() = default;

    // Sleeps ms milliseconds on the steady clock (0 or less returns at once); `after` is what was
    // just sent (a request text, or the bytes of a length prefix).
    virtual void pause(int ms, std::string_view after);
    // Nanoseconds of the monotonic clock.
    virtual int64_t nowNs() const;

    // The real one: steady clock and real sleeps.
    static const std::shared_ptr<Pacer>& steady();
};

} // namespace qimo
