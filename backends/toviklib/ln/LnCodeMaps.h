// The filter type codes between the GUI and the LN devices, each pair entered both ways.
#pragma once

#include <cstdint>

namespace tovik::ln {

// Builds the maps once (any thread); every lookup below does it first, so they need no setup.
void initCodeMaps();
// GUI <-> device codes; a code without a partner gives 0 (GUI high/low-pass codes 1 and 9 have none).
uint8_t peqToDevice(int gui);
uint8_t peqToGui(int device);
uint8_t hlpfToDevice(int gui);
uint8_t hlpfToGui(int device);

} // namespace tovik::ln
