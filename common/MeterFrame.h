// Reads a meter message (code 7) straight from its text, without building the JSON tree: the GUI
// receives thousands a second, and the tree costs more than everything else it does with them.
#pragma once

#include <string_view>
#include <vector>

#include "common/RtHeader.h"
#include "common/rtmsg_params.h"

namespace rtmsg {

// True with the header and entries when the text is one JSON object whose members are exactly
// "sf", "dv", "ch" (strings) and "dt" (an array of strings), with a readable header of code 7
// and readable entries: then the general path (parse, parseHeader, parseVoltage) gives the same.
// False for anything else, which the general path then reads (and reports) as usual.
bool readMeterFrame(std::string_view text, RtHeader& header, std::vector<MeterEntry>& entries);

} // namespace rtmsg
