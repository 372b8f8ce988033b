// A pacer for tests: writes down every pause with what it followed and sleeps none; its clock
// moves only when the test moves it.
#pragma once

#include "backends/qimo/Pacer.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

class RecordingPacer : public qimo::Pacer
{
public:
    struct Pause {
        int ms;
        std::string after;
    };

    void pause(int ms, std::string_view after) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_pauses.push_back({ms, std::string(after)});
    }
    int64_t nowNs() const override { return m_nowNs.load(); }

    void advance(std::chrono::nanoseconds step) { m_nowNs += step.count(); }
    std::vector<Pause> pauses() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_pauses;
    }
    std::size_t count() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_pauses.size();
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_pauses.clear();
    }

private:
    mutable std::mutex m_mutex;
    std::vector<Pause> m_pauses;
    std::atomic<int64_t> m_nowNs{1000000000000}; // any start will do: only differences count
};
