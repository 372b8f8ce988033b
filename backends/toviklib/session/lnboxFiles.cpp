// lnbox's parameter files and virtual devices.
#include "backends/toviklib/session/lnbox.h"

#include "backends/toviklib/session/lnbox.h"

#include "backends/toviklib/commands/LnImageFiles.h"
#include "backends/toviklib/commands/LnPresetPlans.h"
#include "backends/toviklib/commands/LnSetters.h"
#include "backends/toviklib/exchange/LnPortIo.h"
#include "backends/toviklib/ln/LnFrame.h"
#include "backends/toviklib/ln/LnModels.h"
#include "backends/toviklib/session/TovikSettings.h"
#include "common/NumberText.h"
#include "common/kyv/DeviceKey.h"
#include "common/kyv/dev_headers.h"
#include "common/rtmsg_build.h"
#include "common/rtmsg_link.h"
#include "common/rtmsg_read.h"

#include <chrono>
#include <thread>

namespace {

using ImagePtr = std::shared_ptr<tovik::ln::PresetParas>;

} // namespace

// --- files ---

void lnbox::onReadFileSave(const nlohmann::json& msg)
{
    const auto h = commandHeader(msg, "FileSave");
    if (!h)
        return;
    const std::string path = rtmsg::parseFilePath(msg);
    auto device = m_table.get(h->composeAddr);
    if (!device) {
        logAt(FileLogger::Warn, __LINE__, "[<-] [{}]. FileSave refused: no such device", h->composeAddr);
        return;
    }
    // The file's content is built under the device's lock but written after it, so a slow disk
    // does not hold up other users of the device. Empty content then stands for a missing head or
    // image.
    std::string name, content;
    device->withLock([&](qimo::GenericDevice::Props& p) {
        const Current c = currentOf(p);
        if (!c.head || !c.image)
            return;
        name = c.head->name();
        content = tovik::cmd::paramFile(c.head->type(), *c.image);
    });
    if (content.empty()) {
        logAt(FileLogger::Warn, __LINE__, "[{}] FileSave refused: no image of the current preset", h->composeAddr);
        return;
    }
    if (!writeBinaryFile(path, content)) {
        logAt(FileLogger::Error, __LINE__, "({}), ExportBin to ({}) failed: the old file stays", name, path);
        return;
    }
    logAt(FileLogger::Info, __LINE__, "({}), ExportBin to ({})", name, path);
}

// The file is checked in full before the image is touched, so a refused file leaves the device as
// it was. A virtual device is reported at once; for a real one the image is replaced first, its
// frames are queued, and importWorker reports success once they have left the port.
void lnbox::onReadFileImport(const nlohmann::json& msg)
{
    const auto h = commandHeader(msg, "FileImport");
    if (!h)
        return;
    const std::string path = rtmsg::parseFilePath(msg);
    const std::string& address = h->composeAddr;
    auto device = m_table.get(address);
    const HeadPtr head = deviceHead(address);
    if (!device || !head) {
        logAt(FileLogger::Warn, __LINE__, "[<-] [{}]. FileImport refused: no such device", address);
        return;
    }
    const std::string name = head->name();
    std::string bytes;
    // One byte more than a file: a longer file shows as such.
    const long long got = readBinaryFile(path, bytes, tovik::cmd::kParamFileSize + 1);
    // The read result goes in together with the bytes, so a failed read and a wrong length are
    // refused here too. The counts are those of the target device's type.
    const auto check = tovik::cmd::checkImport(got, bytes, tovik::countsOfType(head->type()));
    if (!check.ok) {
        logAt(FileLogger::Error, __LINE__, "({}), ImportBin From ({}) refused: {}", name, path, check.reason);
        return;
    }
    bool isVir = false;
    // The new values are assigned into the existing image object, so the pointer in the device's
    // properties stays the same. False means there was no current image to overwrite.
    const bool stored = device->withLock([&](qimo::GenericDevice::Props& p) {
        const Current c = currentOf(p);
        isVir = c.isVirtual;
        if (!c.image)
            return false;
        *c.image = check.image;
        return true;
    });
    if (!stored) {
        logAt(FileLogger::Error, __LINE__, "({}), ImportBin From ({}) refused: no image of the current preset", name,
              path);
        return;
    }
    logAt(FileLogger::Info, __LINE__, "({}), ImportBin From ({})", name, path);
    if (isVir) {
        uploadRtport(address);
        sendToGui(rtmsg::buildFileImportSucc(RtHeader(address)));
        return;
    }
    // The record must be complete before the thread starts, because the lambda takes a copy.
    // applyImport fills both `frames` and `expected`; the wait object is shared, so the marker on
    // the port and the import thread meet in it.
    ImportJob job;
    job.pauseMs = tovik::cmd::kReplayPauseMs;
    job.wait = std::make_shared<qimo::ImportWait>();
    job.frames = applyImport(address, job.pauseMs, job.wait, &job.expected);
    job.header = *h;
    job.address = address;
    // The wait can last as long as the whole replay, so it gets its own thread and the GUI link's
    // worker stays free for other commands.
    if (!m_detached.start([this, job] { importWorker(job); }))
        logAt(FileLogger::Error, __LINE__, "{}, import wait not started: no thread", address);
}

// The payloads are taken from the image under one lock, so the replay is a consistent snapshot
// even if a setting changes the image while frames are being queued. An unknown device or a
// missing image gives no payloads: `expected` becomes 0 and so does the result.
int lnbox::applyImport(const std::string& address, int pauseMs, const std::shared_ptr<qimo::ImportWait>& wait,
                       int* expected)
{
    auto device = m_table.get(address);
    std::vector<std::string> payloads;
    if (device)
        device->withLock([&](qimo::GenericDevice::Props& p) {
            const Current c = currentOf(p);
            if (c.head && c.image)
                payloads = tovik::cmd::replayPayloads(*c.image, tovik::countsOfType(c.head->type()));
        });
    if (expected)
        *expected = static_cast<int>(payloads.size());
    int queued = 0;
    // A frame that cannot be queued does not stop the loop; it is just not counted. With 40
    // payloads and 3 refused, the result is 37 against an expected 40, and importWorker reports
    // the import as not completed.
    for (const auto& payload : payloads) {
        const std::string frame = frameFor(address, payload);
        if (!frame.empty() && sendRequest(address, frame, pauseMs))
            ++queued;
    }
    // Must come after the loop: the marker stands behind the last frame in the port's queue, and
    // set earlier it would end the wait while frames are still unsent. When nothing was queued, no
    // port is passed.
    if (wait)
        wait->mark(queued > 0 ? devicePort(address) : nullptr);
    return queued;
}

void lnbox::importWorker(const ImportJob& job)
{
    // The replay's own pauses, without the slack that is added to the time-out below. For example,
    // 50 frames at 20 ms log 1000 ms, and the wait gives up after 6000 ms.
    const int ms = job.pauseMs * job.frames;
    logAt(FileLogger::Warn, __LINE__, "{}, import wait {}ms.", job.address, ms);
    const auto outcome =
        job.wait ? job.wait->wait(std::chrono::milliseconds(ms + kImportSlackMs)) : qimo::ImportWait::Outcome::Dropped;
    // Looked up again after the wait, since the device may have been lost or removed meanwhile. It
    // counts as lost when it is gone from the table, has "HB" set or has no port any more.
    auto device = m_table.get(job.address);
    const bool lost = !device || device->has("HB") || !device->has("key_com");
    // Success needs all three: every frame of the replay queued, the marker reached in time, and
    // the device still present. In the log text a time-out takes precedence over a lost device.
    if (job.frames < job.expected || outcome != qimo::ImportWait::Outcome::Sent || lost) {
        logAt(FileLogger::Error, __LINE__, "{}, import not completed: {} of {} frames queued, {}", job.address,
              job.frames, job.expected,
              outcome == qimo::ImportWait::Outcome::TimedOut ? "the port did not send them in time"
              : lost                                         ? "the device is lost"
                                                             : "the port stopped");
        return;
    }
    // The parameters go first, so the GUI already holds the imported values when the success
    // message arrives.
    uploadRtport(job.address);
    sendToGui(rtmsg::buildFileImportSucc(RtHeader(job.address)));
}

// --- virtual devices ---

void lnbox::onReadCreateVir(const nlohmann::json& msg)
{
    const auto h = commandHeader(msg, "CreateVir");
    if (!h)
        return;
    const std::string& address = h->composeAddr;
    const auto key = kyv::DeviceKey::parse(address);
    if (!key) {
        logAt(FileLogger::Warn, __LINE__, "RTCmd: Create VirDev {} refused: no address of three parts", address);
        return;
    }
    // The model names and `types` are matched by position: a model equal to names[1] gives kLn57.
    // The bound of 3 keeps the index inside `types` should the list of names be longer, and 0
    // stays as the sign that no name matched.
    const auto names = tovik::modelNames(tovik::g_langIdx);
    const uint8_t types[] = {tovik::kLn31, tovik::kLn57, tovik::kLn93};
    uint8_t type = 0;
    for (std::size_t i = 0; i < names.size() && i < 3; ++i)
        if (names[i] == key->model)
            type = types[i];
    if (type == 0) {
        logAt(FileLogger::Warn, __LINE__, "RTCmd: Create VirDev {} ignored: no model of this form", address);
        return;
    }
    // A device in the table without "isvir" is a real one and must keep its entry, head and port.
    if (auto known = m_table.get(address); known && !known->has("isvir")) {
        logAt(FileLogger::Warn, __LINE__, "RTCmd: Create VirDev {} refused: a real device holds the address", address);
        return;
    }
    const auto counts = tovik::countsOfType(type);
    // A virtual device that already exists is kept with its presets and edits; repeating the
    // command only sends the messages below again.
    if (!m_table.get(address)) {
        auto device = qimo::GenericDevice::create(address);
        // The device is filled completely before it enters the table, so no other thread can find
        // it without a head or presets.
        device->withLock([&](qimo::GenericDevice::Props& p) {
            p.set<bool>("isvir", true);
            p.set<HeadPtr>("head",
                           std::make_shared<tovik::ln::DeviceInfo>(tovik::cmd::virtualHead(type, key->address)));
            p.set<std::vector<std::string>>("pid_list", tovik::cmd::virtualPresetNames());
            const tovik::ln::PresetParas image = tovik::cmd::virtualImage(counts);
            // Presets are stored under the keys "1" up to kVirtualPresets. Each gets its own copy
            // of the image; with one shared object, a setting made in one preset would show in all
            // of them.
            for (int i = 1; i <= tovik::cmd::kVirtualPresets; ++i)
                p.set<ImagePtr>(std::to_string(i), std::make_shared<tovik::ln::PresetParas>(image));
        });
        m_table.insertIfAbsent(address, device);
    }
    auto header = kyv::dev_headers::create();
    header->stat = 1;
    header->vir = true;
    header->ty1 = key->type;
    header->ty2 = key->model;
    header->addr = key->address;
    header->name = key->address;
    header->pid = 1;
    header->ic = counts.inputs;
    header->oc = counts.outputs;
    // The GUI first gets the header that introduces the device, then its parameters and last the
    // online message; the later two refer to it by its address. They are sent for a new and for an
    // already known virtual device alike.
    sendToGui(rtmsg::buildVirHeader(RtHeader(), header));
    uploadRtport(address);
    sendToGui(rtmsg::buildOnline(RtHeader(address), 2, 0));
    logAt(FileLogger::Info, __LINE__, "RTCmd: Create VirDev: {}", address);
}
