// Polls a condition until it holds or a deadline passes, so tests never sleep blindly.
#pragma once

#include <chrono>
#include <thread>

namespace fakes {

template <typename Pred>
bool pollUntil(Pred&& pred, std::chrono::milliseconds limit = std::chrono::milliseconds(5000))
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return pred();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace fakes
