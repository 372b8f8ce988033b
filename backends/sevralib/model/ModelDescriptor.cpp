// What one TQ model is, written once: its words, channels, pauses, session texts and discovery match.
#include "backends/sevralib/model/ModelDescriptor.h"

#include "common/kyv/DeviceKey.h"

namespace sevra {

std::string ModelDescriptor::devicePath(const std::string& devId) const
{
    return kyv::DeviceKey{typeWord, modelWord, devId}.text();
}

bool takesEveryReply(const nlohmann::json&)
{
    return true;
}

} // namespace sevra
