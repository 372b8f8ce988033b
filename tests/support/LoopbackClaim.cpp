// A loopback address a test holds for its own local sockets, so parallel tests never share one.
#include "tests/support/LoopbackClaim.h"

#include "tests/support/SocketIo.h"

#include <unistd.h>

#include <stdexcept>

namespace fakes {

LoopbackClaim::LoopbackClaim(const std::vector<uint16_t>& mustBeFree)
{
    m_fd = sockio::claimLoopback(m_ip, mustBeFree, 0);
    if (m_fd < 0)
        throw std::runtime_error("LoopbackClaim: no free loopback address");
}

LoopbackClaim::~LoopbackClaim()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

} // namespace fakes
