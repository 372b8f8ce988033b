// Command codes of the local link, one byte each, named after the handlers that serve them.
#pragma once

#include <cstdint>

// G>B: sent by the GUI to a backend; B>G: sent by a backend to the GUI.
enum class RtFid : uint8_t {
    UseIp = 1,                  // G>B "dt" IPv4 address of the chosen network card
    Online = 3,                 // B>G "st", "reas"
    Voltage = 7,                // B>G "dt" meter strings
    Mute = 8,                   // both "dt" bool
    Inv = 9,                    // both "dt" bool
    Solo = 10,                  // both "dt" bool
    Gain = 11,                  // both "dt" real (dB)
    GroupLink = 12,             // both "dt" int
    Delay = 14,                 // both "dt" unsigned
    Peq = 15,                   // both "dt" freq+gain+Q+type+eqid
    Hpf = 16,                   // both "dt" cutoff+type
    Lpf = 17,                   // both "dt" cutoff+type
    Fir = 18,                   // both "type", "dt" coefficients
    Route = 19,                 // both "dt" routing row of one output
    Comp = 20,                  // both "dt" threshold+ratio+attack+release
    Limit = 21,                 // both as Comp
    Expand = 22,                // both as Comp
    Feedback = 23,              // both "dt" int level
    NoiseGate = 24,             // both "dt" threshold+open+close
    SigGen = 25,                // both "dt" freq+level+type
    Bypass = 26,                // both "dt" on+block code
    DeviceRename = 27,          // G>B "dt" byte array
    FileSave = 29,              // G>B "dt" byte array path
    FileImport = 30,            // G>B "dt" byte array path
    PresetList = 31,            // B>G "dt" array of byte arrays
    PresetInvoke = 32,          // G>B "dt" int
    PresetRemove = 33,          // G>B "dt" int
    PresetRename = 34,          // G>B "id", "ina"
    PresetSave = 35,            // G>B "dt" int
    PresetSaveAs = 36,          // G>B "dt" source+destination
    CreateVir = 37,             // G>B header only
    VirHeader = 38,             // B>G device header members
    PhyHeader = 39,             // B>G device header members
    AES67Dev = 41,              // B>G stream members
    AES67Route = 42,            // both route and stream members
    FileImportSucc = 43,        // B>G header only
    Led = 44,                   // G>B "dt" bool
    RtDis = 46,                 // G>B header only: the backend ends
    ScenePeq = 48,              // G>B no payload defined
    SupportUartKey = 50,        // B>G "keys"
    SupportNetKey = 51,         // B>G "keys"
    UartSearch = 52,            // G>B "key"
    NetSearch = 53,             // G>B "key"
    BindCfgs = 55,              // B>G "ty1", "ty2"
    PresetInvokeTimeout = 56,   // B>G "old", "new"
    PresetInvokeSucc = 57,      // B>G header only
    PresetInvokeErr = 58,       // B>G "msg", "old", "new"
    HeartBeatTimeout = 59,      // B>G header only
    DeviceCheckTypeFailed = 60, // B>G "name" byte array
    DeviceSync = 61,            // G>B "base", "src"
    SyncPack = 62,              // G>B "list" of message texts
};

// The byte carried in "sf" and in RtHeader::fid.
constexpr uint8_t fidByte(RtFid f)
{
    return static_cast<uint8_t>(f);
}

// True for a byte that names one of the codes above; the receivers drop any other.
bool isKnownFid(uint8_t code);
