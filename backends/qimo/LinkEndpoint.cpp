// Where a backend finds the GUI's link server: 127.0.0.1:6666 unless a test moves the port.
#include "backends/qimo/LinkEndpoint.h"

#include "common/LinkPort.h"

namespace qimo {

std::optional<uint16_t> LinkEndpoint::parsePort(std::string_view text)
{
    return LinkPort::parse(text);
}

LinkEndpoint LinkEndpoint::fromEnvironment()
{
    LinkEndpoint endpoint;
    endpoint.port = LinkPort::fromEnvironment();
    return endpoint;
}

} // namespace qimo
