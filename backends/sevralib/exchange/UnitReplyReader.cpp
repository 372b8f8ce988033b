// Collects one unit's replies from a shared UDP port: only datagrams from the unit's own address
// and port count, and of those only what parses as a reply.
#include "backends/sevralib/exchange/UnitReplyReader.h"

#include "common/FileLogger.h"

namespace sevra {

UnitReplyReader::UnitReplyReader(qimo::PortPtr ctx, std::string unitIp, int unitPort, FileLogger* log)
    : m_ctx(std::move(ctx)), m_unitIp(std::move(unitIp)), m_unitPort(unitPort & 0xFFFF), m_log(log)
{
}

bool UnitReplyReader::poll()
{
    takeOne();
    return hasReply();
}

bool UnitReplyReader::drainUntil(const qimo::Stopwatch& deadline)
{
    if (!qimo::waitForDatagram(m_ctx, qimo::remainingMs(deadline)))
        return hasReply();
    for (int i = 0; i < qimo::kDrainPerWake; ++i)
        if (takeOne() == Take::Nothing)
            break;
    return hasReply();
}

UnitReplyReader::Take UnitReplyReader::takeOne()
{
    qimo::Datagram d = qimo::receiveDatagram(m_ctx);
    if (d.result.code <= 0 || d.data.empty())
        return Take::Nothing;
    if (d.senderIp != m_unitIp || d.senderPort != m_unitPort) {
        // Another unit, a stray sender, or another port of the unit's address: never this reply.
        ++m_ignored;
        if (m_log)
            m_log->log(FileLogger::Debug, "ignored {} bytes from {}:{} while waiting for {}:{}", __LINE__,
                       d.data.size(), d.senderIp, d.senderPort, m_unitIp, m_unitPort);
        return Take::Foreign;
    }
    if (m_replies.feed(d.data) == ReplyAssembler::Fed::Dropped && m_log)
        m_log->log(FileLogger::Debug, "dropped {} bytes from {}:{}: no reply", __LINE__, d.data.size(), m_unitIp,
                   m_unitPort);
    return Take::Own;
}

bool UnitReplyReader::next(nlohmann::json& reply)
{
    auto r = m_replies.take();
    if (!r)
        return false;
    reply = std::move(*r);
    return true;
}

} // namespace sevra
