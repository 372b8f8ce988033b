// Payload builders of the LN requests: command, 's'/'r', length and data, ready for buildFrame.
#pragma once

#include "backends/toviklib/ln/LnFrame.h"
#include "backends/toviklib/ln/LnRecords.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tovik::ln {

// Where two commands serve one setting, the first is for an input, the second for an output
// (the ref's output flag chooses). Floats go out as little-endian IEEE singles.
std::string reqGain(const ChannelRef& ref, float gain);                        // 1 / 2
std::string reqPeq(const ChannelRef& ref, uint8_t band, const PeqBand& value); // 3 / 4
std::string reqDelay(const ChannelRef& ref, int32_t delay);                    // 5 / 6
std::string reqMute(const ChannelRef& ref, bool mute);                         // 7 / 8
// An output's routing row; always 8 values (missing ones are 0.0, extra ones dropped), so the
// length field never claims bytes the frame does not have.
std::string reqRoute(const ChannelRef& ref, const std::vector<float>& row); // 9
std::string reqHLpf(const ChannelRef& ref, const HLpfPair& value);          // 10
std::string reqPresetSave(uint8_t preset);                                  // 11
// The device saves the current preset under target; the source is not sent.
std::string reqPresetSaveAs(uint8_t source, uint8_t target); // 11
std::string reqScene(uint8_t preset);                        // 12
// The length is one byte, so the name is cut to 254 bytes.
std::string reqPresetRename(uint8_t preset, const std::string& name); // 13
std::string reqPresetRemove(uint8_t preset);                          // 14
// A whole head: the name cut to 64 bytes, the rest zero, type byte 0xCC.
std::string reqRename(const std::string& name);                     // 15
std::string reqHead();                                              // 16
std::string reqLevels();                                            // 17
std::string reqComp(const ChannelRef& ref, const Dynamics& value);  // 18
std::string reqLimit(const ChannelRef& ref, const Dynamics& value); // 19
std::string reqLink(const ChannelRef& ref, int group);              // 20 / 21
std::string reqInv(const ChannelRef& ref, bool inverted);           // 22 / 23
std::string reqSolo(const ChannelRef& ref, bool solo);              // 24

constexpr std::size_t kRenameNameMax = 254;

} // namespace tovik::ln
