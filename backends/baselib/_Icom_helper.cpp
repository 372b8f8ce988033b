// Endpoint interface of the communicator: read buffers and write queue.
#include "backends/baselib/_Icom_helper.h"

#include "backends/baselib/_Write_pack.h"

namespace qimo::coms {

// Keeps the bytes an endpoint has received apart by sender, and its outgoing packs in the order
// they were pushed. append() stores what a read returned, buffer() and note() give the owner
// access to it, and consume() takes used bytes off the front. All of them share one map, whose
// entries slot() creates and numbers on first use. A sender's entry goes away once consume() or
// release_if_empty() finds it empty.
std::string communicator::_Icom_helper::key() const
{
    return communicator::make_key(static_cast<int>(kind()), name());
}

communicator::_Icom_helper::peer_buffer& communicator::_Icom_helper::slot(const std::string& peer)
{
    auto it = m_buffers.find(peer);
    if (it == m_buffers.end())
        it = m_buffers.emplace(peer, peer_buffer{std::string(), m_nextOrder++, buffer_note{}}).first;
    return it->second;
}

std::string& communicator::_Icom_helper::buffer(const std::string& peer)
{
    return slot(peer).data;
}

buffer_note& communicator::_Icom_helper::note(const std::string& peer)
{
    return slot(peer).note;
}

const std::string* communicator::_Icom_helper::find_buffer(const std::string& peer) const
{
    const auto it = m_buffers.find(peer);
    return it == m_buffers.end() ? nullptr : &it->second.data;
}

communicator::_Icom_helper::append_result communicator::_Icom_helper::append(const std::string& peer,
                                                                             const std::string& data)
{
    append_result r;
    // Only a new sender can push another one out. The oldest is the one whose buffer was created
    // first, not the one silent for longest.
    if (m_buffers.count(peer) == 0 && m_buffers.size() >= kMaxPeers) {
        auto oldest = m_buffers.begin();
        for (auto it = m_buffers.begin(); it != m_buffers.end(); ++it)
            if (it->second.order < oldest->second.order)
                oldest = it;
        r.dropped_peer = oldest->first;
        m_buffers.erase(oldest);
    }
    peer_buffer& p = slot(peer);
    std::string& buf = p.data;
    // Past the cap the old bytes can never complete a description: start again from this read.
    if (buf.size() + data.size() > kPeerBufferCap) {
        // With 65000 bytes held and 1000 arriving, the sum 66000 exceeds 65536: 65000 are reported
        // as dropped and only the new 1000 stay.
        r.dropped_bytes = buf.size();
        buf.clear();
        p.note = buffer_note{};
    }
    buf.append(data, 0, std::min(data.size(), kPeerBufferCap));
    return r;
}

void communicator::_Icom_helper::consume(const std::string& peer, std::size_t n)
{
    const auto it = m_buffers.find(peer);
    if (it == m_buffers.end())
        return;
    it->second.data.erase(0, std::min(n, it->second.data.size()));
    // The note belonged to the bytes before the erase, so it is reset even when some bytes remain.
    it->second.note = buffer_note{};
    // Erasing the entry invalidates references obtained from buffer(), note() or find_buffer();
    // fetch them again after consuming.
    if (it->second.data.empty())
        m_buffers.erase(it);
}

void communicator::_Icom_helper::release_if_empty(const std::string& peer)
{
    const auto it = m_buffers.find(peer);
    if (it != m_buffers.end() && it->second.data.empty())
        m_buffers.erase(it);
}

bool communicator::_Icom_helper::push(int kind, const interval_timer& timer, const std::string& destination,
                                      const std::string& data)
{
    if (m_queue.size() >= communicator::kMaxQueuedPacks)
        return false;
    auto pack = std::make_shared<_Write_pack>();
    pack->kind = kind;
    pack->timer = timer;
    pack->destination = destination;
    pack->data = data;
    m_queue.push_back(std::move(pack));
    return true;
}

} // namespace qimo::coms
