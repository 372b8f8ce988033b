// Preset commands as pure steps: the check of the number, the change of the name list, the requests.
#include "backends/sevralib/commands/PresetCommands.h"

#include "backends/sevralib/device/DeviceKeys.h"
#include "backends/sevralib/tq/TqRequests.h"

#include <fmt/format.h>

#include <algorithm>

namespace sevra::presets {

namespace {

// Decides what a preset command does before anything is sent: a plan function takes the unit's
// name list and a preset number and returns either a refusal with its log text or the requests in
// sending order. Commands that alter the list return a changed copy, so the caller's list stays as
// it was until the caller stores the new one. Nothing here touches a device or keeps state.
const char* kEmptySlot = "NULL";

PresetPlan refused(const std::string& device, const char* what, int n, const std::vector<std::string>& names)
{
    PresetPlan p;
    // The text names the same limit that isListedPreset applies: 8 names give "1 to 8", while 24
    // names still give "1 to 20".
    const int last = std::min<int>(static_cast<int>(names.size()), keys::kLastPreset);
    p.reason =
        last > 0 ? fmt::format("[<-] [{}] preset {} {} refused: the unit lists presets 1 to {}", device, what, n, last)
                 : fmt::format("[<-] [{}] preset {} {} refused: the unit lists no presets", device, what, n);
    return p;
}

// Presets count from 1 and the vector from 0, so n must have passed isListedPreset first. The
// result refers into names and lives only as long as that list.
const std::string& nameOf(const std::vector<std::string>& names, int n)
{
    return names[static_cast<size_t>(n - 1)];
}

} // namespace

bool isListedPreset(const std::vector<std::string>& names, int n)
{
    return n >= keys::kFirstPreset && n <= keys::kLastPreset && n <= static_cast<int>(names.size());
}

PresetPlan planSave(const std::vector<std::string>& names, int n, const std::string& device)
{
    if (!isListedPreset(names, n))
        return refused(device, "save", n, names);
    PresetPlan p;
    p.accepted = true;
    p.requests = {encodeSaveToFile(n, nameOf(names, n))};
    return p;
}

PresetPlan planRemove(const std::vector<std::string>& names, int n, const std::string& device)
{
    if (!isListedPreset(names, n))
        return refused(device, "remove", n, names);
    PresetPlan p;
    p.accepted = true;
    p.requests = {encodeDeleteFile(n, nameOf(names, n))};
    p.namesChanged = true;
    p.names = names;
    // The slot is overwritten, not erased: erasing it would shift every later preset down by one
    // number.
    p.names[static_cast<size_t>(n - 1)] = kEmptySlot;
    return p;
}

PresetPlan planRename(const std::vector<std::string>& names, int n, const std::string& newName,
                      const std::string& device)
{
    if (!isListedPreset(names, n))
        return refused(device, "rename", n, names);
    PresetPlan p;
    p.accepted = true;
    // The delete needs the old name, so it is taken from the untouched list and goes out before
    // the save under the new one.
    p.requests = {encodeDeleteFile(n, nameOf(names, n)), encodeSaveToFile(n, newName)};
    p.namesChanged = true;
    p.names = names;
    p.names[static_cast<size_t>(n - 1)] = newName;
    return p;
}

PresetPlan planSaveAs(const std::vector<std::string>& names, int s, int d, const std::string& device)
{
    if (!isListedPreset(names, s))
        return refused(device, "saveAs source", s, names);
    if (!isListedPreset(names, d))
        return refused(device, "saveAs destination", d, names);
    PresetPlan p;
    p.accepted = true;
    p.namesChanged = true;
    p.names = names;
    // With names A, B, C and a save-as from 1 to 3 the list becomes A, B, A, and both requests
    // carry preset 3 with name A.
    p.names[static_cast<size_t>(d - 1)] = nameOf(names, s);
    const std::string& name = nameOf(p.names, d);
    p.requests = {encodeSaveToFile(d, name), encodeLoadFromFile(d, name)};
    return p;
}

PresetPlan planRecall(const std::vector<std::string>& names, int n, const std::string& device)
{
    if (!isListedPreset(names, n))
        return refused(device, "invoke", n, names);
    PresetPlan p;
    p.accepted = true;
    p.requests = {encodeLoadFromFile(n, nameOf(names, n))};
    return p;
}

} // namespace sevra::presets
