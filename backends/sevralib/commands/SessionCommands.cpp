// The GUI commands both sessions carry out alike, written once over the session's interface:
// parameter setters, presets, parameter files, device sync, routes, rename and virtual units.
#include "backends/sevralib/commands/SessionCommands.h"

#include "backends/sevralib/commands/CommandPlan.h"
#include "backends/sevralib/commands/DeviceActions.h"
#include "backends/sevralib/commands/PresetCommands.h"
#include "backends/sevralib/commands/PresetReadBack.h"
#include "backends/sevralib/commands/SetterCommand.h"
#include "backends/sevralib/commands/Tq508rwModel.h"
#include "backends/sevralib/commands/Tq61wModel.h"
#include "backends/sevralib/device/DeviceKeys.h"
#include "backends/sevralib/device/DeviceRecords.h"
#include "backends/qimo/DeviceExchange.h"
#include "backends/qimo/PortInUse.h"
#include "backends/sevralib/scene/SceneBytes.h"
#include "backends/sevralib/tq/TqProtocol.h"
#include "backends/sevralib/tq/TqRequests.h"
#include "common/FileLogger.h"
#include "common/rtmsg_build.h"
#include "common/rtmsg_link.h"
#include "common/rtmsg_read.h"

#include <chrono>
#include <memory>
#include <string_view>
#include <utility>

namespace sevra::commands {

namespace {

// Carries out GUI commands on cached devices: a command reads its message, finds the device by
// path, changes the cached records and queues requests for a real unit, while a virtual unit gets
// no requests. The methods are templates over a model M, which supplies record types, lookup and
// request builders, with pauses and log formats in kDescriptor. Two jobs go on after their command
// returns: an import waits on its own thread and a recall runs through the post hook. Both keep a
// reference to the session, which must outlive them.
constexpr int kSettingsPort = kDevicePort;
constexpr int kRenamePort = sevra::kRenamePort;
// Pause after each datagram while a whole scene goes out (sync, import).
constexpr int kApplyPauseMs = 15;
// The TQ61W unit takes its FIR over TCP while the datagrams arrive: polls wait meanwhile.
constexpr int kApplyHoldOffMs = 2100;
// What the import's log line counts per request; the wait itself lasts until the requests left.
constexpr int kImportMsPerRequest = 12;
// Added to the counted time to give the longest wait of an import: 81 requests count 972 ms, so
// the wait gives up after 10972 ms.
constexpr std::chrono::milliseconds kImportSlack{10000};

// The line number is passed ahead of the other arguments. The format arrives as a runtime value,
// so the compiler cannot match its placeholders with args here; this matters most for the formats
// taken from kDescriptor.
template <typename... Args>
void logAt(CommandSession& box, int level, int line, std::string_view format, const Args&... args)
{
    box.logger().log(level, format, line, args...);
}

// A new name in the head record (a new head; zero-filled past the name).
template <typename Head>
bool renameHead(qimo::GenericDevice& dev, const std::string& name)
{
    return dev.withLock([&](qimo::GenericDevice::Props& p) {
        auto* head = p.ptr(keys::kHead<Head>);
        if (!head || !*head)
            return false;
        // The record is copied and the pointer swapped, not written in place, so whoever still
        // holds the old head keeps reading a consistent old name.
        auto next = std::make_shared<Head>(**head);
        Head::setText(next->name, Head::kTextSize, name);
        *head = std::move(next);
        return true;
    });
}

// --- FIR over the TQ61W's TCP link: 4 length bytes, then the request ---

void writeFir(CommandSession& box, const std::string& path, const std::string& request)
{
    // The prefix has to be queued first, since it tells the length of the text that follows; each
    // part has its own pause.
    box.sendTcpCommand(path, tcpLengthPrefix(request), kFirLengthPauseMs);
    box.sendTcpCommand(path, request, kFirTextPauseMs);
}

} // namespace

// The header of a message, or nullopt after one WARN line.
std::optional<RtHeader> headerOf(CommandSession& box, const nlohmann::json& msg, const char* what)
{
    std::string error;
    auto h = rtmsg::parseHeader(msg, &error);
    if (!h)
        logAt(box, FileLogger::Warn, __LINE__, "[<-] {} dropped: bad header. {}", what, error);
    return h;
}

// --- parameter setters ---

template <typename M>
void SessionCommands<M>::setter(CommandSession& box, RtFid code, const nlohmann::json& msg)
{
    // Turns one parameter message into a change of the cached scene and the matching requests. The
    // edit comes first and the sending last, so a message that does not read, a missing device or
    // a refused plan sends nothing.
    std::string error;
    const auto cmd = readSetter(code, msg, &error);
    if (!cmd) {
        logAt(box, FileLogger::Warn, __LINE__, "[<-] {} dropped: {}", setterName(code), error);
        return;
    }
    const auto snap = M::find(cmd->path);
    if (!snap.device || !snap.head)
        return;
    const std::string name = snap.head->nameText();
    const int pid = snap.head->pid;
    // Filled inside the edit callback and read after it, so logging and sending happen outside the
    // callback. The name and the preset number were taken from the snapshot beforehand.
    CommandPlan plan;
    // The scene changes under the device's lock, so a report or a save never sees half of it.
    if (!M::edit(*snap.device, [&](typename M::Scene& s) { plan = M::apply(s, *cmd, name, pid); }))
        return;
    if (!plan.accepted) {
        logAt(box, FileLogger::Warn, __LINE__, "{}", plan.reason);
        return;
    }
    logAt(box, FileLogger::Detail, __LINE__, "{}", plan.logText);
    // A virtual unit is finished here: its scene has changed and there is no unit to tell.
    if (snap.isVirtual)
        return;
    // Polls are put off before the first request is queued, not after, so that the hold-off
    // already covers the sending.
    if (plan.holdOffMs > 0)
        box.deferPoll(plan.holdOffMs);
    for (const auto& r : plan.requests)
        box.sendCommand(cmd->path, r, kSettingsPort, M::kDescriptor.commandPauseMs);
    // Decided at compile time: for a model without TCP this block is dropped. An empty tcpRequest
    // means that the setter did not touch the FIR.
    if constexpr (M::kDescriptor.hasTcp) {
        if (!plan.tcpRequest.empty())
            writeFir(box, cmd->path, plan.tcpRequest);
    }
}

// --- whole scene to a unit ---

// Queues the whole current scene for the unit; returns the number of requests (32 or 81). With a
// wait, a marker follows the requests on each port they use.
template <typename M>
int SessionCommands<M>::applyScene(CommandSession& box, const std::string& path, int pauseMs, qimo::ImportWait* wait)
{
    // The device is looked up afresh, so what goes out is the scene stored at this moment. Callers
    // must therefore finish their edit before they call this.
    const auto snap = M::find(path);
    if (!snap.scene)
        return 0;
    const auto requests = M::sceneWrite(path, *snap.scene);
    if constexpr (M::kDescriptor.hasTcp)
        box.deferPoll(kApplyHoldOffMs);
    int n = 0;
    for (const auto& r : requests.udp) {
        box.sendCommand(path, r, kSettingsPort, pauseMs);
        ++n;
    }
    // The marker has to come after the last datagram on this port; set earlier, it would let the
    // wait end with requests still queued.
    if (wait)
        wait->mark(snap.ctx);
    if constexpr (M::kDescriptor.hasTcp) {
        writeFir(box, path, requests.fir);
        // The FIR counts as two requests, the length prefix and the text, just as writeFir sends
        // them.
        n += 2;
        // The TCP link has a queue of its own, so it needs its own marker after the FIR text.
        if (wait)
            wait->mark(snap.tcpCtx);
    }
    return n;
}

// --- parameter files ---

template <typename M>
void SessionCommands<M>::fileSave(CommandSession& box, const nlohmann::json& msg)
{
    const auto h = headerOf(box, msg, "FileSave");
    if (!h)
        return;
    const std::string file = rtmsg::parseFilePath(msg);
    const auto snap = M::find(h->composeAddr);
    if (!snap.scene) {
        logAt(box, FileLogger::Warn, __LINE__, "[{}] nothing saved to ({}): no current scene", h->composeAddr, file);
        return;
    }
    const std::string name = snap.head->nameText();
    // Only the scene's bytes are written, with no header or model mark. That is why the import can
    // judge a file by nothing but its size.
    if (!box.writeBinaryFile(file, sceneToBytes(*snap.scene))) {
        logAt(box, FileLogger::Error, __LINE__, "({}), ExportBin to ({}) failed", name, file);
        return;
    }
    logAt(box, FileLogger::Info, __LINE__, "({}), ExportBin to ({})", name, file);
}

namespace {

// Reports the unit and tells the GUI the import is done, once its requests have left the ports.
void importWait(CommandSession& box, const std::string& path, int requests, const qimo::ImportWait& wait)
{
    const int ms = kImportMsPerRequest * requests;
    logAt(box, FileLogger::Warn, __LINE__, "{}, pack:{}-c, import wait {}ms.", path, requests, ms);
    const auto outcome = wait.wait(std::chrono::milliseconds(ms) + kImportSlack);
    // Any outcome but Sent ends with a log line alone: the GUI gets no success message for
    // requests that were dropped or are still waiting.
    if (outcome != qimo::ImportWait::Outcome::Sent) {
        logAt(box, FileLogger::Error, __LINE__, "{}, import not completed: {}", path,
              outcome == qimo::ImportWait::Outcome::Dropped ? "the unit's port dropped its requests"
                                                            : "its requests did not leave in time");
        return;
    }
    box.reportDevice(path);
    box.send(rtmsg::buildFileImportSucc(RtHeader(path)), 1);
}

} // namespace

// Replaces the current scene with one from a file. All checks come before the edit, so a refused
// file leaves the cached scene and the unit as they were. A virtual unit is reported at once; for
// a real one the success message waits on a separate thread until the requests have left.
template <typename M>
void SessionCommands<M>::fileImport(CommandSession& box, const nlohmann::json& msg, const SessionHooks& hooks)
{
    using Scene = typename M::Scene;
    const auto h = headerOf(box, msg, "FileImport");
    if (!h)
        return;
    const std::string path = h->composeAddr;
    const std::string file = rtmsg::parseFilePath(msg);
    const auto snap = M::find(path);
    if (!snap.scene) {
        logAt(box, FileLogger::Warn, __LINE__, "[{}] nothing imported from ({}): no current scene", path, file);
        return;
    }
    const std::string name = snap.head->nameText();
    // One byte more than a scene: a longer file shows as such.
    std::string bytes;
    const long long got = box.readBinaryFile(file, bytes, sizeof(Scene) + 1);
    const auto check = actions::checkSceneFile(got, sizeof(Scene));
    if (check.check == actions::FileCheck::Unreadable) {
        logAt(box, FileLogger::Error, __LINE__, "({}), ImportBin From ({}) refused: the file does not open", name,
              file);
        return;
    }
    if (check.check == actions::FileCheck::WrongSize) {
        // The read stops one byte past the record, so for a longer file the true size is unknown
        // and the text can only say "more than". A shorter file is named with its exact count.
        const std::string size = got > static_cast<long long>(sizeof(Scene))
                                     ? "more than " + std::to_string(sizeof(Scene))
                                     : std::to_string(got);
        logAt(box, FileLogger::Error, __LINE__,
              "({}), ImportBin From ({}) refused: {} bytes, a scene of this unit has {}", name, file, size,
              sizeof(Scene));
        return;
    }
    // By now the file holds exactly one record.
    const auto scene = sceneFromBytes<Scene>(std::string_view(bytes).substr(0, sizeof(Scene)));
    if (!scene || !M::edit(*snap.device, [&](Scene& s) { s = *scene; }))
        return;
    logAt(box, FileLogger::Info, __LINE__, "({}), ImportBin From ({})", name, file);
    if (snap.isVirtual) {
        box.reportDevice(path);
        box.send(rtmsg::buildFileImportSucc(RtHeader(path)), 1);
        return;
    }
    // Shared with the thread below, because the wait goes on after this method has returned.
    auto wait = std::make_shared<qimo::ImportWait>();
    // Must run before the thread starts: it sets the markers the wait depends on and yields the
    // count the thread logs.
    const int n = applyScene(box, path, kApplyPauseMs, wait.get());
    // The thread gets copies of the path, the count and the shared wait, but only a reference to
    // box. If no thread starts, the scene is already stored and its requests are queued; just the
    // report and the success message are left out.
    if (!hooks.startThread([&box, path, n, wait] { importWait(box, path, n, *wait); }))
        logAt(box, FileLogger::Error, __LINE__, "{}, import wait not started: no thread", path);
}

// --- device sync ---

template <typename M>
void SessionCommands<M>::deviceSync(CommandSession& box, const nlohmann::json& msg)
{
    // Copies the current scene of one device to a set of others. A target that is missing, has no
    // scene or cannot be edited is skipped, and the rest still get theirs.
    const auto req = rtmsg::parseBase(msg);
    if (req.src.empty())
        return;
    // Looked up once before the loop, so the targets are all filled from this one snapshot.
    const auto source = M::find(req.base);
    if (!source.scene) {
        logAt(box, FileLogger::Warn, __LINE__, "[<-] [{}] Sync refused: no current scene", req.base);
        return;
    }
    const std::string sourceName = source.head->nameText();
    for (const auto& target : req.src) { // a set: ascending order
        const auto t = M::find(target);
        if (!t.device || !t.scene)
            continue;
        // Only the content of the target's current scene is replaced; its name, preset number and
        // preset list are not touched here.
        if (!M::edit(*t.device, [&](typename M::Scene& s) { s = *source.scene; }))
            continue;
        // No wait is passed, so the report below follows the queueing of the requests, not their
        // departure.
        if (!t.isVirtual)
            applyScene(box, target, kApplyPauseMs);
        box.reportDevice(target);
        logAt(box, FileLogger::Info, __LINE__, "[<-] [{}] Sync To -> [{}]", sourceName, t.head->nameText());
    }
}

// --- network-audio routes ---

template <typename M>
void SessionCommands<M>::aes67Route(CommandSession& box, const nlohmann::json& msg)
{
    // Sets or clears one receiving channel. The receiving device is the one looked up and sent to;
    // nothing in the cached records changes.
    const auto route = rtmsg::parseAES67Route(msg);
    const auto snap = M::find(route.recv_addr);
    if (!snap.head)
        return;
    const std::string name = snap.head->nameText();
    // A virtual unit has no port to take a route, so the command ends with a log line, before any
    // request is built.
    if (snap.isVirtual) {
        logAt(box, FileLogger::Info, __LINE__, "[<-] [{}] route...", name);
        return;
    }
    const auto req = actions::routeRequest(route, route.recv_addr);
    if (!req.ok) {
        logAt(box, FileLogger::Warn, __LINE__, "[<-] [{}] route refused: {}", name, req.reason);
        return;
    }
    // Routes go to the port the unit announced, not to its settings port.
    box.sendCommand(route.recv_addr, req.text, snap.head->port, M::kDescriptor.commandPauseMs);
    // The two formats differ in their arguments: a route names the stream's device, its channel
    // and the receiver, five values in all, while a clear names only the receiver and its channel.
    if (route.is_route)
        logAt(box, FileLogger::Info, __LINE__, M::kDescriptor.routeLog, route.stream->devaddr, route.stream->devname,
              route.s_ch, name, route.r_ch);
    else
        logAt(box, FileLogger::Info, __LINE__, M::kDescriptor.routeClearLog, name, route.r_ch);
}

// --- rename and virtual units ---

template <typename M>
void SessionCommands<M>::deviceRename(CommandSession& box, const nlohmann::json& msg)
{
    const auto h = headerOf(box, msg, "DeviceRename");
    if (!h)
        return;
    // The requested name is read with the same parser as a file path.
    const std::string requested = rtmsg::parseFilePath(msg);
    const auto snap = M::find(h->composeAddr);
    if (!snap.head)
        return;
    // Logged before the change, so that the line shows the old name beside the requested one.
    logAt(box, FileLogger::Info, __LINE__, "[<-] [{}] Device Rename [{}]", snap.head->nameText(), requested);
    // The model may cut or extend the request. The result is both stored and sent, so the cached
    // head and the unit get the same text.
    const std::string name = M::deviceName(requested);
    if (!renameHead<typename M::Head>(*snap.device, name))
        return;
    // A rename has its own port; the other settings go to kSettingsPort.
    if (!snap.isVirtual)
        box.sendCommand(h->composeAddr, encodeSetDevName(name), kRenamePort, M::kDescriptor.commandPauseMs);
}

// Adds a device that exists only in the cache. The GUI first gets the header that introduces the
// unit and then the report with its data.
template <typename M>
void SessionCommands<M>::createVirtual(CommandSession& box, const nlohmann::json& msg)
{
    const auto h = headerOf(box, msg, "CreateVir");
    if (!h)
        return;
    const std::string path = h->composeAddr;
    const auto existing = M::find(path);
    // Only a real unit blocks the path. An existing virtual one passes this check and goes through
    // the creation again.
    if (existing.device && !existing.isVirtual) {
        logAt(box, FileLogger::Warn, __LINE__, "create vir [{}] refused: a found unit has this path", path);
        return;
    }
    // The header is built first because it also checks the path: for a path without three parts it
    // is null, and the short circuit keeps M::createVirtual from being called.
    const auto header = actions::virtualHeader(path, M::kDescriptor.outputs);
    if (!header || !M::createVirtual(path)) {
        logAt(box, FileLogger::Warn, __LINE__, "create vir [{}] refused: not a device path", path);
        return;
    }
    // The first lookup was made before the device was created, so a new one is needed to read its
    // head.
    const auto snap = M::find(path);
    if (!snap.head)
        return;
    logAt(box, FileLogger::Info, __LINE__, M::kDescriptor.createVirLog, snap.head->nameText(), path);
    box.send(rtmsg::buildVirHeader(RtHeader(path), header), 1);
    box.reportDevice(path);
}

// --- presets ---

namespace {

// Queues requests on the settings port with the given pause for each. The check for virtual units
// sits here, so the preset methods can pass any plan on without asking.
template <typename M>
void sendAll(CommandSession& box, const typename M::Snapshot& snap, const std::string& path,
             const std::vector<std::string>& requests, int pauseMs)
{
    if (snap.isVirtual)
        return;
    for (const auto& r : requests)
        box.sendCommand(path, r, kSettingsPort, pauseMs);
}

// The device a preset command names and the device's name; nullopt when the header does not read
// or the device has no head.
template <typename M>
struct PresetTarget {
    RtHeader header;
    typename M::Snapshot snap;
    std::string name;
};

// The common start of save, remove, rename and save-as. Callers get a snapshot whose head is
// present; a missing device ends the command without a log line, while a bad header is logged by
// headerOf.
template <typename M>
std::optional<PresetTarget<M>> presetTarget(CommandSession& box, const nlohmann::json& msg, const char* what)
{
    const auto h = headerOf(box, msg, what);
    if (!h)
        return std::nullopt;
    auto snap = M::find(h->composeAddr);
    if (!snap.head)
        return std::nullopt;
    // Taken before snap is moved into the result; after the move its head could no longer be read.
    std::string name = snap.head->nameText();
    return PresetTarget<M>{*h, std::move(snap), std::move(name)};
}

// A refused plan is logged; an accepted one stores its preset names when storeNames and is sent.
template <typename M, typename Plan>
void sendPresetPlan(CommandSession& box, const PresetTarget<M>& t, const Plan& plan, bool storeNames)
{
    if (!plan.accepted) {
        logAt(box, FileLogger::Warn, __LINE__, "{}", plan.reason);
        return;
    }
    // The list is stored even for a virtual unit, where it is the whole effect of the command;
    // sendAll then sends nothing.
    if (storeNames)
        t.snap.device->set(keys::kPidList, plan.names);
    sendAll<M>(box, t.snap, t.header.composeAddr, plan.requests, M::kDescriptor.commandPauseMs);
}

} // namespace

template <typename M>
void SessionCommands<M>::presetSave(CommandSession& box, const nlohmann::json& msg)
{
    const auto t = presetTarget<M>(box, msg, "PresetSave");
    if (!t)
        return;
    const int n = rtmsg::parseGroupLink(msg);
    logAt(box, FileLogger::Info, __LINE__, "[<-] [{}] preset save {}", t->name, n);
    // A save leaves the names as they are, so plan.names is empty here; passing true would wipe
    // the stored list.
    sendPresetPlan(box, *t, presets::planSave(t->snap.pidList, n, t->name), false);
}

template <typename M>
void SessionCommands<M>::presetRemove(CommandSession& box, const nlohmann::json& msg)
{
    const auto t = presetTarget<M>(box, msg, "PresetRemove");
    if (!t)
        return;
    const int n = rtmsg::parseGroupLink(msg);
    logAt(box, FileLogger::Info, __LINE__, "[<-] [{}] preset remove {}", t->name, n);
    sendPresetPlan(box, *t, presets::planRemove(t->snap.pidList, n, t->name), true);
}

template <typename M>
void SessionCommands<M>::presetRename(CommandSession& box, const nlohmann::json& msg)
{
    const auto t = presetTarget<M>(box, msg, "PresetRename");
    if (!t)
        return;
    const auto change = rtmsg::parsePresetName(msg);
    logAt(box, FileLogger::Info, __LINE__, "[<-] [{}] preset rename {}->{}", t->name, change.id, change.name);
    sendPresetPlan(box, *t, presets::planRename(t->snap.pidList, change.id, change.name, t->name), true);
}

// Copies preset s to d and makes d current, in the cache and on the unit. The cache is changed in
// one locked step first, then the two requests go out with a long pause for each.
template <typename M>
void SessionCommands<M>::presetSaveAs(CommandSession& box, const nlohmann::json& msg)
{
    using Scene = typename M::Scene;
    const auto t = presetTarget<M>(box, msg, "PresetSaveAs");
    if (!t)
        return;
    const auto pair = rtmsg::parseIntPair(msg);
    const int s = pair.first;
    const int d = pair.second;
    const auto& snap = t->snap;
    const std::string& name = t->name;
    logAt(box, FileLogger::Info, __LINE__, "[<-] [{}] preset saveAs {}->{}", name, s, d);
    if (!snap.scene)
        return;
    const auto plan = presets::planSaveAs(snap.pidList, s, d, name);
    if (!plan.accepted) {
        logAt(box, FileLogger::Warn, __LINE__, "{}", plan.reason);
        return;
    }
    const bool isVirtual = snap.isVirtual;
    // One locked step: the new current preset never shows without its scene.
    snap.device->withLock([&](qimo::GenericDevice::Props& p) {
        const auto* source = p.ptr<std::shared_ptr<Scene>>(keys::sceneKey(s));
        const auto* dest = p.ptr<std::shared_ptr<Scene>>(keys::sceneKey(d));
        // A cached source is copied, so later edits of d do not reach s. Without one, a real unit
        // gets a default scene, and so does a virtual unit with no scene at d. If a virtual unit
        // already has a scene at d, next stays null and no replacement is handed over.
        std::shared_ptr<Scene> next;
        if (source && *source)
            next = std::make_shared<Scene>(**source);
        else if (!isVirtual || !dest || !*dest)
            next = std::make_shared<Scene>(); // a real unit's destination starts from the defaults
        p.set(keys::kPidList, plan.names);
        storeAndSelectScene<typename M::Head>(p, d, std::move(next));
    });
    // Two requests at 1000 ms each, so the port is paused for about two seconds in all.
    sendAll<M>(box, snap, t->header.composeAddr, plan.requests, presets::kSaveAsPauseMs);
}

namespace {

// The end of a recall that did not complete: the GUI hears of it, and the cached preset follows
// what the unit now reports, so that later edits go to the scene the unit really has.
template <typename M>
void recallFailed(CommandSession& box, const typename M::Snapshot& snap, const RtHeader& header, int n,
                  const std::string& why)
{
    const std::string name = snap.head->nameText();
    // Kept from the snapshot, so the error message still names the preset from before the recall
    // even when the cached number is changed below.
    const int oldPid = snap.head->pid;
    // Asks the unit and waits up to a second for the answer, so this belongs on the worker that
    // ran the recall. An answer of 0, no named preset, counts as an answer and is stored.
    const auto now = readCurrentPreset(snap.ctx, snap.head->ipText(), kSettingsPort, &box.logger());
    if (now) {
        if (*now != oldPid)
            setCurrentPreset<typename M::Head>(*snap.device, *now);
        logAt(box, FileLogger::Info, __LINE__, "[<-] [{}] the unit reports preset {} after the failed recall", name,
              *now);
    } else {
        logAt(box, FileLogger::Warn, __LINE__, "[<-] [{}] preset not read back after the failed recall; kept {}", name,
              oldPid);
    }
    box.markLostInGui(header.composeAddr);
    box.send(rtmsg::buildPresetInvokeErr(header, why, oldPid, n), 1);
}

// The recall on the unit's port worker: load, wait, read everything again, report.
template <typename M>
void recallTask(CommandSession& box, const typename M::Snapshot& snap, const RtHeader& header, int n,
                const std::string& request)
{
    using Scene = typename M::Scene;
    // Held to the end of the function, so it also covers the early returns and the read-back in
    // recallFailed.
    qimo::PortInUse inUse(snap.ctx);
    const std::string path = header.composeAddr;
    const std::string name = snap.head->nameText();
    const std::string ip = snap.head->ipText();
    qimo::sendToDevice(snap.ctx, request, ip, kSettingsPort);
    // Gives the unit time to load the preset before it is read; reading at once could return
    // values from the old one.
    box.pause(M::kDescriptor.recallWaitMs, request);

    std::shared_ptr<FirBlock> fir;
    if constexpr (M::kDescriptor.hasTcp) {
        // A connection that has gone down is replaced by a new one.
        qimo::PortPtr tcp = snap.tcpCtx;
        // A link that is stopped or not open is passed on as null, which leaves fetchConfig to
        // open a new one.
        if (tcp && (tcp->isStopped() || !tcp->helper() || !tcp->helper()->isOpen()))
            tcp = nullptr;
        const auto cfg = M::fetchConfig(snap.head->devIdText(), box.useIp(), ip, kSettingsPort, tcp, &box.logger());
        if (cfg.code != 0 || !cfg.fir) {
            logAt(box, FileLogger::Error, __LINE__, "Fir Rep Error From [{}]. {}", name, cfg.text);
            recallFailed<M>(box, snap, header, n, cfg.text);
            return;
        }
        if (cfg.tcpCtx) // a connection this fetch had to open: the unit's from now on
            snap.device->set(keys::kTcpCtx, cfg.tcpCtx);
        // Kept aside until the scene has been fetched, since the FIR comes from a different
        // exchange.
        fir = cfg.fir;
    }
    auto data = M::fetch(snap.ctx, ip, snap.head->port, kSettingsPort, &box.logger());
    if (data.code != 0 || !data.scene) {
        logAt(box, FileLogger::Error, __LINE__, "[<-] [{}] preset invoke [{}] failed. {}", name, n, data.text);
        recallFailed<M>(box, snap, header, n, data.text);
        return;
    }
    // The pointer is set here, because a fetch without FIR has already returned above. Merging
    // before the store means that no one sees the new scene with an old FIR.
    if constexpr (M::kDescriptor.hasTcp)
        data.scene->fir = *fir;
    const Scene scene = *data.scene;
    // Reached only when all reads have succeeded. Until then the cached scenes are untouched, so a
    // failed recall cannot leave a half-read one behind.
    snap.device->withLock([&](qimo::GenericDevice::Props& p) {
        storeAndSelectScene<typename M::Head>(p, n, std::make_shared<Scene>(scene));
    });
    box.reportDevice(path);
    box.send(rtmsg::buildPresetInvokeSucc(header), 1);
    logAt(box, FileLogger::Info, __LINE__, "[<-] [{}] preset invoke [{}]. {}", name, n, M::dump(scene));
}

} // namespace

// Makes preset n current. For a virtual unit the cached number is switched on the spot; for a real
// one the work is posted and this method returns before the unit has answered, so the success or
// error message comes later from recallTask.
template <typename M>
void SessionCommands<M>::presetInvoke(CommandSession& box, const nlohmann::json& msg, const SessionHooks& hooks)
{
    const auto h = headerOf(box, msg, "PresetInvoke");
    if (!h)
        return;
    const int n = rtmsg::parseGroupLink(msg);
    const std::string path = h->composeAddr;
    const auto snap = M::find(path);
    if (!snap.head)
        return;
    const std::string name = snap.head->nameText();
    const auto plan = presets::planRecall(snap.pidList, n, name);
    if (!plan.accepted) {
        // Nothing changes and nothing is sent: an error answer would make the GUI show the unit
        // offline, and its next search would pass the unit over as known.
        logAt(box, FileLogger::Warn, __LINE__, "{}", plan.reason);
        return;
    }
    if (snap.isVirtual) {
        // Nothing is fetched: the number in the head is changed and the report follows from what
        // the cache holds.
        setCurrentPreset<typename M::Head>(*snap.device, n);
        box.reportDevice(path);
        box.send(rtmsg::buildPresetInvokeSucc(*h), 1);
        logAt(box, FileLogger::Info, __LINE__, "[<-] [{}] preset invoke {}", name, n);
        return;
    }
    if (!snap.ctx) {
        logAt(box, FileLogger::Warn, __LINE__, "[<-] [{}] preset invoke {}: the unit is offline", name, n);
        return;
    }
    // Posted because the recall pauses and waits for replies, which would hold up the caller.
    // Snapshot, header and request are copied into the task. An accepted recall plan holds exactly
    // one request, so front() is valid.
    hooks.post(snap.ctx, [&box, snap, header = *h, n, request = plan.requests.front()] {
        recallTask<M>(box, snap, header, n, request);
    });
}

// The member templates are defined in this source file, so other sources can link only to the
// models instantiated here. A new model needs its own line.
template struct SessionCommands<Tq508rwModel>;
template struct SessionCommands<Tq61wModel>;

} // namespace sevra::commands
