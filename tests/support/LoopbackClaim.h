// A loopback address a test holds for its own local sockets, so parallel tests never share one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fakes {

// Held by binding UDP port 8999 of the address, the same claim a FakeTqUnit makes, so no fake
// unit and no other claim takes it while this object lives. The ports in `mustBeFree` were free
// on the address when it was claimed.
class LoopbackClaim
{
public:
    explicit LoopbackClaim(const std::vector<uint16_t>& mustBeFree = {});
    ~LoopbackClaim();
    LoopbackClaim(const LoopbackClaim&) = delete;
    LoopbackClaim& operator=(const LoopbackClaim&) = delete;

    const std::string& ip() const { return m_ip; }

private:
    int m_fd = -1;
    std::string m_ip;
};

} // namespace fakes
