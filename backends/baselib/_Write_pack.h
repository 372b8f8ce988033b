// One queued write of a connection: destination in key form and the bytes still to write.
#pragma once

#include <string>

#include "backends/baselib/communicator.h"

namespace qimo::coms {

struct communicator::_Write_pack {
    int kind = 1;
    interval_timer timer; // given by the sender, kept, never read
    std::string destination;
    std::string data; // written bytes leave its front
};

} // namespace qimo::coms
