// Collects one unit's replies from a shared UDP port: datagrams of any other sender are dropped.
#pragma once

#include "backends/sevralib/qimo/DeviceExchange.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>

class FileLogger;

namespace sevra {

class UnitReplyReader
{
public:
    // A buffer this long without a complete reply is not a reply stream.
    static constexpr std::size_t kMaxPending = 64 * 1024;

    enum class Cut { None, Reply, Error };

    // log may be null; ignored datagrams are written to it at DEBUG.
    UnitReplyReader(qimo::PortPtr ctx, std::string unitIp, FileLogger* log = nullptr);

    // One non-blocking receive; true when bytes of the unit were appended.
    bool poll();
    // Waits on the socket until a datagram is queued or the deadline passes, then reads what is
    // queued (at most qimo::kDrainPerWake datagrams); true when bytes of the unit were appended.
    bool drainUntil(const qimo::Stopwatch& deadline);

    // The next complete reply off the front of the bytes (Reply), nothing complete yet (None), or
    // bytes that cannot be a reply (Error, with the reason; the bytes are dropped).
    Cut next(nlohmann::json& reply, std::string& error);

    bool empty() const { return m_buffer.empty(); }
    bool endsWithBrace() const { return !m_buffer.empty() && m_buffer.back() == '}'; }
    const std::string& buffer() const { return m_buffer; }
    void clear() { m_buffer.clear(); }
    // Datagrams dropped because they came from another sender.
    int ignored() const { return m_ignored; }

private:
    enum class Take { Nothing, Foreign, Own };
    Take takeOne();

    qimo::PortPtr m_ctx;
    std::string m_unitIp;
    FileLogger* m_log;
    std::string m_buffer;
    int m_ignored = 0;
};

} // namespace sevra
