// Polls a condition until it holds or a deadline passes, so tests never sleep blindly.
#pragma once

#include <chrono>
#include <thread>
#include <utility>

namespace fakes {

// As below, with wait(left) in place of the 1 ms sleep: it may block up to `left` (what remains
// of the limit, at least 1 ms) for something to change, and returns false to stop waiting early.
template <typename Pred, typename Wait>
bool pollUntil(Pred&& pred, std::chrono::milliseconds limit, Wait&& wait)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !wait(left))
            return pred();
    }
    return true;
}

template <typename Pred>
bool pollUntil(Pred&& pred, std::chrono::milliseconds limit = std::chrono::milliseconds(5000))
{
    return pollUntil(std::forward<Pred>(pred), limit, [](std::chrono::milliseconds) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return true;
    });
}

} // namespace fakes
