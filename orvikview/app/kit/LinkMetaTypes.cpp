// Meta-type registrations of the values that the local-link signals carry.
#include "orvikview/app/kit/LinkMetaTypes.h"

#include <cstdint>

void registerLinkMetaTypes()
{
    qRegisterMetaType<std::string>("std::string");
    qRegisterMetaType<kyv::devheader_ptr>("kyv::devheader_ptr");
    qRegisterMetaType<std::vector<std::string>>("std::vector<std::string>");
    qRegisterMetaType<uint8_t>("uint8_t");
    qRegisterMetaType<kyv::aes67ptr>("kyv::aes67ptr");
    qRegisterMetaType<kyv::aes67_route_info>("kyv::aes67_route_info");
}
