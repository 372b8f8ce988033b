// Fuzz target: tovik's GUI commands on any bytes. Mode 0: a link message through the pure setter
// steps of every model and through lnbox's handlers on a virtual and a real device. Mode 1: any
// bytes as a parameter file, checked and replayed.
#include "backends/qimo/DeviceTable.h"
#include "backends/qimo/PortManager.h"
#include "backends/toviklib/commands/LnImageFiles.h"
#include "backends/toviklib/commands/LnSetters.h"
#include "backends/toviklib/ln/LnFrame.h"
#include "backends/toviklib/ln/LnModels.h"
#include "backends/toviklib/ln/LnReplies.h"
#include "backends/toviklib/session/lnbox.h"
#include "common/rtmsg_build.h"
#include "common/rtmsg_link.h"

#include <nlohmann/json.hpp>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>

namespace {

// Runs one input in one of two ways, picked by the lowest bit of its first byte. A message input
// carries a command code in its second byte and JSON after it: runSetters plans the command on
// fresh local images, then runHandler sends it to the shared lnbox. A file input goes through
// runImport and never touches that box. The box is built once and keeps its state, so what a
// handler does can depend on earlier inputs of the same process. Every expectation ends in check,
// whose abort the fuzzer reports as a crash.
void check(bool ok)
{
    if (!ok)
        std::abort();
}

// Split after \xA3 because a hex escape takes every hex digit after it: joined to "c3100", it
// would become one escape too large for a char.
constexpr const char* kVirtual = "Digital Processor/\xCE\xA3"
                                 "c3100/Vf";
constexpr const char* kReal = "Digital Processor/\xCE\xA3"
                              "c5700/77";

// Holds the one box for all handler runs, with a virtual and a real device registered. ports and
// table are declared before the constructor body uses them, so they already exist when the box is
// created.
struct Rig {
    PortManager ports;
    qimo::DeviceTable table;
    lnbox* box = nullptr;

    Rig()
    {
        tovik::LnOptions o;
        o.link.port = 1; // never connected: start() is not called
        o.logFolder =
            (std::filesystem::temp_directory_path() / ("velmora-fuzz-tovik-" + std::to_string(::getpid()))).string();
        box = new lnbox(o, ports, table); // lives until the process ends
        box->stop();                      // nothing is queued to the GUI
        box->logger().setMinLevel(FileLogger::Detail + 1);
        box->onReadCreateVir(nlohmann::json::parse(rtmsg::buildCreateVir(RtHeader(kVirtual))));
        // Index 170, written below, is the last byte of this 171-byte head, so the length and that
        // write belong together. The zero fill also ends the name after "Real".
        std::string head(171, '\0');
        std::memcpy(&head[0], "Real", 4);
        head[149] = 1;
        head[170] = 0x48;
        // Joined from pieces with explicit lengths because the third byte is zero, where a plain C
        // string would stop. The payload is 2 + 1 + 1 + 171 = 175 bytes.
        std::string p = std::string("\x10r", 2) + std::string(1, '\0') + std::string(1, '\xAB') + head;
        auto reply = tovik::ln::parseHead(tovik::ln::buildFrame(p, 0, 2, 77));
        check(reply.has_value());
        auto device = box->registerDevice(*reply);
        device->set<std::shared_ptr<tovik::ln::PresetParas>>("1", std::make_shared<tovik::ln::PresetParas>());
    }
};

Rig& rig()
{
    // Built by the first message that needs it and never deleted, so no destructor runs at exit.
    static Rig* g_rig = new Rig;
    return *g_rig;
}

// Plans the command for three device types, each on its own default image, so the result does not
// depend on earlier inputs.
void runSetters(RtFid code, const nlohmann::json& msg)
{
    const auto header = rtmsg::parseHeader(msg);
    if (!header)
        return;
    for (uint8_t type : {tovik::kLn31, tovik::kLn57, tovik::kLn93}) {
        tovik::ln::PresetParas image;
        const tovik::ln::PresetParas before = image;
        const auto plan = tovik::cmd::planSetter(code, *header, msg, type, "Dev", image);
        if (!plan.accepted) {
            // Comparing the whole image catches even a single byte written before the refusal.
            check(std::memcmp(&before, &image, sizeof image) == 0 && plan.requests.empty() && !plan.reason.empty());
            continue;
        }
        check(plan.requests.size() == 1);
        std::string frame = tovik::ln::buildFrame(plan.requests[0], 0, 2, 1);
        std::vector<tovik::ln::FrameItem> list;
        check(tovik::ln::splitFrames(frame, list).empty());
        // The cast keeps a first byte of 0x80 or more from turning negative where char is signed.
        check(list.size() == 1 && list[0].code == static_cast<uint8_t>(plan.requests[0][0]));
    }
}

// The handlers a message may reach; files are left out (their paths would be the fuzzer's).
void runHandler(RtFid code, const nlohmann::json& msg)
{
    lnbox& b = *rig().box;
    using Handler = void (lnbox::*)(const nlohmann::json&);
    Handler h = nullptr;
    switch (code) {
        case RtFid::Gain: h = &lnbox::onReadGain; break;
        case RtFid::Peq: h = &lnbox::onReadPeq; break;
        case RtFid::Delay: h = &lnbox::onReadDelay; break;
        case RtFid::Mute: h = &lnbox::onReadMute; break;
        case RtFid::Route: h = &lnbox::onReadRoute; break;
        case RtFid::Hpf: h = &lnbox::onReadHpf; break;
        case RtFid::Lpf: h = &lnbox::onReadLpf; break;
        case RtFid::Comp: h = &lnbox::onReadComp; break;
        case RtFid::Limit: h = &lnbox::onReadLimit; break;
        case RtFid::GroupLink: h = &lnbox::onReadGroupLink; break;
        case RtFid::Inv: h = &lnbox::onReadInv; break;
        case RtFid::Solo: h = &lnbox::onReadSolo; break;
        case RtFid::DeviceRename: h = &lnbox::onReadDeviceRename; break;
        case RtFid::PresetInvoke: h = &lnbox::onReadPresetInvoke; break;
        case RtFid::PresetSave: h = &lnbox::onReadPresetSave; break;
        case RtFid::PresetSaveAs: h = &lnbox::onReadPresetSaveAs; break;
        case RtFid::PresetRename: h = &lnbox::onReadPresetRename; break;
        case RtFid::PresetRemove: h = &lnbox::onReadPresetRemove; break;
        // The rig outlives the input, so without a cap a long run would keep adding devices.
        case RtFid::CreateVir:
            // Each new virtual device holds 50 images: a few are enough.
            if (rig().table.size() < 6)
                h = &lnbox::onReadCreateVir;
            break;
        default: break;
    }
    if (!h)
        return;
    // The same message for the virtual and the real device, as the link's dispatch runs it.
    for (const char* address : {kVirtual, kReal}) {
        // Works on a copy since each pass puts its own address in. Only the part from the last "+"
        // survives: "abc+3" becomes the address and "+3", while "abc" gets "+255". A "dv" that is
        // not a string stays as it came, so the handlers meet that case too.
        nlohmann::json m = msg;
        if (m.is_object() && m.contains("dv") && m["dv"].is_string()) {
            const std::string dv = m["dv"].get<std::string>();
            const auto plus = dv.rfind('+');
            m["dv"] = std::string(address) + (plus == std::string::npos ? "+255" : dv.substr(plus));
        }
        // A standard exception is an accepted answer to a bad message; aborts still end the run.
        try {
            (b.*h)(m);
        } catch (const std::exception&) {
        }
    }
}

void runImport(const std::string& bytes)
{
    for (uint8_t type : {tovik::kLn31, tovik::kLn57, tovik::kLn93}) {
        const auto counts = tovik::countsOfType(type);
        const auto r = tovik::cmd::checkImport(static_cast<long long>(bytes.size()), bytes, counts);
        if (!r.ok) {
            check(!r.reason.empty());
            continue;
        }
        // An accepted file must be rebuilt byte for byte, so the import may not drop or alter
        // anything unnoticed.
        check(tovik::cmd::paramFile(r.type, r.image) == bytes);
        const auto payloads = tovik::cmd::replayPayloads(r.image, counts);
        // The replay sends 13 payloads per input and 18 per output; 2 inputs and 4 outputs would
        // give 26 + 72 = 98.
        check(payloads.size() == static_cast<std::size_t>(counts.inputs * 13 + counts.outputs * 18));
        for (const auto& p : payloads) {
            std::string frame = tovik::ln::buildFrame(p, 0, 2, 1);
            std::vector<tovik::ln::FrameItem> list;
            check(tovik::ln::splitFrames(frame, list).empty() && list.size() == 1);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    if (data[0] & 1) {
        // Short inputs are padded to a whole file so that the checks behind the size run too.
        std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
        // Bit 1 forces the exact file size, cutting longer inputs as well: a first byte of 1
        // imports the bytes as they are, 3 resizes them first.
        if (data[0] & 2)
            bytes.resize(tovik::cmd::kParamFileSize, '\0');
        runImport(bytes);
        return 0;
    }
    const auto code = static_cast<RtFid>(data[1]);
    const auto msg = nlohmann::json::parse(reinterpret_cast<const char*>(data) + 2,
                                           reinterpret_cast<const char*>(data) + size, nullptr, false);
    if (msg.is_discarded())
        return 0;
    runSetters(code, msg);
    runHandler(code, msg);
    return 0;
}
