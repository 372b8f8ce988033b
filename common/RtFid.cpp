// The list of command codes the local link defines.
#include "common/RtFid.h"

// Decides whether a raw byte is one of the link's command codes by switching on it, with the
// listed codes all sharing a single return true. The cast is well defined for every byte value
// because RtFid has a fixed underlying type, so a byte without an enumerator simply matches no
// case and leaves the switch.
bool isKnownFid(uint8_t code)
{
    // No default: the compiler names any code added to RtFid and missing here.
    switch (static_cast<RtFid>(code)) {
        case RtFid::UseIp:
        case RtFid::Online:
        case RtFid::Voltage:
        case RtFid::Mute:
        case RtFid::Inv:
        case RtFid::Solo:
        case RtFid::Gain:
        case RtFid::GroupLink:
        case RtFid::Delay:
        case RtFid::Peq:
        case RtFid::Hpf:
        case RtFid::Lpf:
        case RtFid::Fir:
        case RtFid::Route:
        case RtFid::Comp:
        case RtFid::Limit:
        case RtFid::Expand:
        case RtFid::Feedback:
        case RtFid::NoiseGate:
        case RtFid::SigGen:
        case RtFid::Bypass:
        case RtFid::DeviceRename:
        case RtFid::FileSave:
        case RtFid::FileImport:
        case RtFid::PresetList:
        case RtFid::PresetInvoke:
        case RtFid::PresetRemove:
        case RtFid::PresetRename:
        case RtFid::PresetSave:
        case RtFid::PresetSaveAs:
        case RtFid::CreateVir:
        case RtFid::VirHeader:
        case RtFid::PhyHeader:
        case RtFid::AES67Dev:
        case RtFid::AES67Route:
        case RtFid::FileImportSucc:
        case RtFid::Led:
        case RtFid::RtDis:
        case RtFid::ScenePeq:
        case RtFid::SupportUartKey:
        case RtFid::SupportNetKey:
        case RtFid::UartSearch:
        case RtFid::NetSearch:
        case RtFid::BindCfgs:
        case RtFid::PresetInvokeTimeout:
        case RtFid::PresetInvokeSucc:
        case RtFid::PresetInvokeErr:
        case RtFid::HeartBeatTimeout:
        case RtFid::DeviceCheckTypeFailed:
        case RtFid::DeviceSync:
        case RtFid::SyncPack: return true;
    }
    // The numbering has gaps, so a range check could not replace the list: 2, 13 and 28 lie
    // between codes and end here, as do 0 and 63, just below and above the used range.
    return false;
}
