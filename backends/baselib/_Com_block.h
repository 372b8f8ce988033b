// One connection of the communicator's table: its endpoint, timers and flags under one lock.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "backends/baselib/_Icom_helper.h"
#include "backends/baselib/communicator.h"

namespace qimo::coms {

struct communicator::_Com_block {
    // ep must not be null: the block's lock is its endpoint's.
    explicit _Com_block(std::shared_ptr<_Icom_helper> ep);

    uint8_t state = 0;
    uint8_t wait = 0;
    std::atomic<uint8_t> close{0}; // set from any thread without the block lock
    interval_timer wait_timer;
    interval_timer block_timer;
    interval_timer pacing;
    std::shared_ptr<_Icom_helper> endpoint;
    // The endpoint's lock, so an endpoint added again (a second block while a tick still holds the
    // first) is never used under two different locks.
    std::recursive_mutex& mutex;

    // The last connect failure printed, so a repeating failure prints once.
    int last_connect_code = 0;
    std::string last_connect_msg;
    bool full_reported = false;

    // When the loop next tries the connect step (soon while an attempt is in progress, later after
    // a refusal), and when it reads again after a failed read.
    std::chrono::steady_clock::time_point next_connect{};
    std::chrono::steady_clock::time_point read_resume{};
    // Seconds a connection is not read after a drain (0: read whenever ready), so a steady trickle
    // of datagrams is read a batch a wake-up; held while such a pause (or a failed read's) runs.
    double read_holdoff = 0.0;
    bool held = false;
    // Own-thread loop: when the wait call-out may run again while it stays due.
    std::chrono::steady_clock::time_point wait_callout{};
};

} // namespace qimo::coms
