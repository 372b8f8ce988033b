// One builder per local-link command: header (with the builder's own code) plus payload,
// returned as the finished message text. Builders never fail; invalid UTF-8 is dropped.
// Reals go out as "%f" of the C locale inside "+"-joined payloads, whatever the user's locale.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "common/RtHeader.h"
#include "common/kyv/aes67_ds.h"
#include "common/kyv/aes67_route_info.h"
#include "common/kyv/dev_headers.h"
#include "common/rtmsg_link.h"
#include "common/rtmsg_params.h"

namespace rtmsg {

// Offers free functions that turn one command's values into complete message text and leave the
// sending to the caller. The header argument supplies the address and channel, and it is not
// modified, so one header can serve several calls. The number after each declaration is the RtFid
// value the message carries.
std::string buildUseIp(const RtHeader& h, const std::string& ip);              // 1
std::string buildOnline(const RtHeader& h, uint8_t state, uint8_t reason);     // 3
// All meters of a report travel in one message, and an empty vector still produces a message with
// an empty list.
std::string buildVoltage(const RtHeader& h, const std::vector<MeterEntry>& m); // 7
std::string buildMute(const RtHeader& h, bool on);                             // 8
std::string buildInv(const RtHeader& h, bool on);                              // 9
std::string buildSolo(const RtHeader& h, bool on);                             // 10
// Goes out as a JSON number, so it is not cut to six decimals as the reals in joined payloads are.
std::string buildGain(const RtHeader& h, float dB);                            // 11
std::string buildGroupLink(const RtHeader& h, int group);                      // 12
// A negative argument would wrap to a large value before the builder sees it.
std::string buildDelay(const RtHeader& h, unsigned delay);                     // 14
std::string buildPeq(const RtHeader& h, const PeqParam& p);                    // 15
// The high-pass and low-pass messages have the same payload form and differ only in their code.
std::string buildHpf(const RtHeader& h, const HlpfParam& p);                   // 16
std::string buildLpf(const RtHeader& h, const HlpfParam& p);                   // 17
std::string buildFir(const RtHeader& h, const FirParam& p);                    // 18
// The row is sent in the vector's order and at whatever length it has; the output it belongs to is
// named by the header.
std::string buildRoute(const RtHeader& h, const std::vector<float>& row);      // 19
// Comp, Limit and Expand produce identical payloads for the same values, so only the choice of
// builder tells the receiver which block is meant.
std::string buildComp(const RtHeader& h, const DrcParam& p);                   // 20
std::string buildLimit(const RtHeader& h, const DrcParam& p);                  // 21
std::string buildExpand(const RtHeader& h, const DrcParam& p);                 // 22
std::string buildFeedback(const RtHeader& h, const FeedbackParam& p);          // 23
std::string buildNoiseGate(const RtHeader& h, const NoiseGateParam& p);        // 24
std::string buildSigGen(const RtHeader& h, const SigGenParam& p);              // 25
// The bypassed block's code is the header's fid, set by the sender before the call.
std::string buildBypass(const RtHeader& h, uint8_t on);                                                    // 26
std::string buildDeviceRename(const RtHeader& h, const std::string& name);                                 // 27
// Paths are sent as bytes, so a name in any encoding arrives unchanged.
std::string buildFileSave(const RtHeader& h, const std::string& path);                                     // 29
std::string buildFileImport(const RtHeader& h, const std::string& path);                                   // 30
std::string buildPresetList(const RtHeader& h, const std::vector<std::string>& names);                     // 31
// The preset number travels in "dt"; the header's index is not consulted.
std::string buildPresetInvoke(const RtHeader& h, int preset);                                              // 32
std::string buildPresetRemove(const RtHeader& h, int preset);                                              // 33
// Number and name are separate members, "id" and "ina", so this message has no "dt".
std::string buildPresetRename(const RtHeader& h, int preset, const std::string& name);                     // 34
std::string buildPresetSave(const RtHeader& h, int preset);                                                // 35
// Both arguments are plain ints, so swapping them compiles and reverses the copy.
std::string buildPresetSaveAs(const RtHeader& h, int source, int destination);                             // 36
std::string buildCreateVir(const RtHeader& h);                                                             // 37
// The code follows from the builder called, not from dev->vir. The message address comes from h,
// while dev's own address parts travel as members, so the caller has to keep the two in step.
std::string buildVirHeader(const RtHeader& h, const kyv::devheader_ptr& dev);                              // 38
std::string buildPhyHeader(const RtHeader& h, const kyv::devheader_ptr& dev);                              // 39
// The stream may be null.
std::string buildAES67Dev(const RtHeader& h, const kyv::aes67ptr& stream);                                 // 41
// The route's stream may be unset; the receiving device is named by recv_addr inside r, separately
// from the address in h.
std::string buildAES67Route(const RtHeader& h, const kyv::aes67_route_info& r);                            // 42
std::string buildFileImportSucc(const RtHeader& h);                                                        // 43
std::string buildLed(const RtHeader& h, bool on);                                                          // 44
std::string buildSupportUartKey(const RtHeader& h, const std::vector<std::string>& keys);                  // 50
std::string buildSupportNetKey(const RtHeader& h, const std::vector<std::string>& keys);                   // 51
std::string buildUartSearch(const RtHeader& h, const std::string& key);                                    // 52
std::string buildNetSearch(const RtHeader& h, const std::string& key);                                     // 53
// The two words are sent as members of their own and are not checked against the address in h.
std::string buildBindCfgs(const RtHeader& h, const std::string& ty1, const std::string& ty2);              // 55
std::string buildPresetInvokeSucc(const RtHeader& h);                                                      // 57
// The old preset comes before the new one, and as two ints they can be swapped unnoticed.
std::string buildPresetInvokeErr(const RtHeader& h, const std::string& msg, int oldPreset, int newPreset); // 58
std::string buildHeartBeatTimeout(const RtHeader& h);                                                      // 59
std::string buildDeviceCheckTypeFailed(const RtHeader& h, const std::string& name);                        // 60
// Under a default header.
std::string buildDeviceSync(const std::string& base, const std::set<std::string>& targets); // 61

// The LN backend's name for the high-pass builder: the same message.
inline std::string buildHpfLn(const RtHeader& h, const HlpfParam& p)
{
    // The message carries the Hpf code, so a receiver cannot tell which of the two names was
    // called.
    return buildHpf(h, p);
}

} // namespace rtmsg
