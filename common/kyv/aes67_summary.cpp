// Stream description that the TQ device protocol exchanges with a unit.
#include "common/kyv/aes67_summary.h"

#include "common/NumberText.h"

namespace kyv {

std::string aes67_summary::endpoint() const
{
    return devIp + ":" + numtext::udec(rtpPort);
}

} // namespace kyv
