// Collects one unit's replies from a shared UDP port: datagrams of any other sender are dropped.
#include "backends/sevralib/exchange/UnitReplyReader.h"

#include "backends/sevralib/tq/TqProtocol.h"
#include "common/FileLogger.h"

namespace sevra {

UnitReplyReader::UnitReplyReader(qimo::PortPtr ctx, std::string unitIp, FileLogger* log)
    : m_ctx(std::move(ctx)), m_unitIp(std::move(unitIp)), m_log(log)
{
}

bool UnitReplyReader::poll()
{
    return takeOne() == Take::Own;
}

bool UnitReplyReader::drainUntil(const qimo::Stopwatch& deadline)
{
    if (!qimo::waitForDatagram(m_ctx, qimo::remainingMs(deadline)))
        return false;
    bool own = false;
    for (int i = 0; i < qimo::kDrainPerWake; ++i) {
        const Take t = takeOne();
        if (t == Take::Nothing)
            break;
        own = own || t == Take::Own;
    }
    return own;
}

UnitReplyReader::Take UnitReplyReader::takeOne()
{
    qimo::Datagram d = qimo::receiveDatagram(m_ctx);
    if (d.result.code <= 0 || d.data.empty())
        return Take::Nothing;
    if (d.senderIp != m_unitIp) {
        // Another unit or a stray sender on the shared port: never this unit's reply.
        ++m_ignored;
        if (m_log)
            m_log->log(FileLogger::Debug, "ignored {} bytes from {}:{} while waiting for {}", __LINE__, d.data.size(),
                       d.senderIp, d.senderPort, m_unitIp);
        return Take::Foreign;
    }
    m_buffer += d.data;
    return Take::Own;
}

UnitReplyReader::Cut UnitReplyReader::next(nlohmann::json& reply, std::string& error)
{
    if (m_buffer.empty())
        return Cut::None;
    nlohmann::json got;
    qimo::IoResult r = takeDeviceReply(m_buffer, got);
    if (r.code > 0 && got.is_object()) {
        reply = std::move(got);
        return Cut::Reply;
    }
    if (r.code < 0 || got.is_discarded()) {
        error = r.text.empty() ? "bad reply" : r.text;
        m_buffer.clear();
        return Cut::Error;
    }
    if (m_buffer.size() > kMaxPending) {
        error = "reply too long";
        m_buffer.clear();
        return Cut::Error;
    }
    return Cut::None;
}

} // namespace sevra
