// Collects one unit's replies from a shared UDP port: only datagrams from the unit's own address
// and port count, and of those only what parses as a reply.
#pragma once

#include "backends/sevralib/exchange/ReplyAssembler.h"
#include "backends/qimo/DeviceExchange.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <string>

class FileLogger;

namespace sevra {

class UnitReplyReader
{
public:
    // Replies to a request sent to unitIp:unitPort come from there. log may be null; ignored
    // datagrams are written to it at DEBUG.
    UnitReplyReader(qimo::PortPtr ctx, std::string unitIp, int unitPort, FileLogger* log = nullptr);

    // One non-blocking receive; true when it completed a reply.
    bool poll();
    // Waits on the socket until a datagram is queued or the deadline passes, then reads what is
    // queued (at most qimo::kDrainPerWake datagrams); true when a reply is ready to take.
    bool drainUntil(const qimo::Stopwatch& deadline);

    // The oldest complete reply; false when none is ready.
    bool next(nlohmann::json& reply);
    bool hasReply() const { return m_replies.hasReply(); }
    // Nothing of the unit came that is or may become a reply.
    bool idle() const { return m_replies.idle(); }
    // Datagrams dropped: from another sender or port, or bytes that are no reply.
    int ignored() const { return m_ignored + static_cast<int>(m_replies.dropped()); }

private:
    enum class Take { Nothing, Foreign, Own };
    Take takeOne();

    qimo::PortPtr m_ctx;
    std::string m_unitIp;
    int m_unitPort;
    FileLogger* m_log;
    ReplyAssembler m_replies;
    int m_ignored = 0;
};

} // namespace sevra
