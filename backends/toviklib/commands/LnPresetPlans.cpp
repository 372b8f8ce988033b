// The preset commands of an LN device as pure steps.
#include "backends/toviklib/commands/LnPresetPlans.h"

#include "backends/toviklib/commands/LnSetters.h"
#include "backends/toviklib/ln/LnRequests.h"

#include <fmt/format.h>

namespace tovik::cmd {

namespace {

// Turns a preset command into a plan that the caller carries out; nothing is sent or stored here.
// Each planner first checks that its numbers fit a byte, then fills in the log text, one request
// and the pause after it. Rename and remove also put a changed copy of the name list into the
// plan, and the caller's own list stays as it was.
PresetPlan refused(const std::string& device, const char* what, int n)
{
    PresetPlan p;
    p.reason = fmt::format("{} Preset {} {} refused: no preset number of the device", device, what, n);
    return p;
}

// Presets count from 1: with 50 names, 1 to 50 are listed. Refusing 0 keeps the index n - 1 from
// wrapping round.
bool listed(const std::vector<std::string>& names, int n)
{
    return n >= 1 && static_cast<std::size_t>(n) <= names.size();
}

} // namespace

// Without this check the casts to uint8_t would wrap, and 256 would address preset 0.
bool fitsByte(int n)
{
    return n >= 0 && n <= 255;
}

PresetPlan planSave(int n, const std::string& device)
{
    if (!fitsByte(n))
        return refused(device, "Save", n);
    PresetPlan p;
    p.accepted = true;
    p.logText = fmt::format("{} Preset Save {}...", device, n);
    p.requests.push_back(ln::reqPresetSave(static_cast<uint8_t>(n)));
    p.pauseMs = kPresetStorePauseMs;
    return p;
}

PresetPlan planSaveAs(int source, int target, const std::string& device)
{
    // Both numbers must fit, and a refusal names the pair, so this does not go through refused().
    if (!fitsByte(source) || !fitsByte(target)) {
        PresetPlan p;
        p.reason =
            fmt::format("{} Preset SaveAs {}->{} refused: no preset number of the device", device, source, target);
        return p;
    }
    PresetPlan p;
    p.accepted = true;
    p.logText = fmt::format("{} Preset SaveAs {}->{}...", device, source, target);
    p.requests.push_back(ln::reqPresetSaveAs(static_cast<uint8_t>(source), static_cast<uint8_t>(target)));
    p.pauseMs = kPresetStorePauseMs;
    return p;
}

PresetPlan planRename(const std::vector<std::string>& names, int id, const std::string& newName,
                      const std::string& device)
{
    if (!fitsByte(id))
        return refused(device, "Rename", id);
    PresetPlan p;
    p.accepted = true;
    // With 50 names, number 60 still gives a request, but namesChanged stays false and `names`
    // stays empty. Callers must test the flag before taking the list.
    if (listed(names, id)) {
        p.namesChanged = true;
        p.names = names;
        p.names[static_cast<std::size_t>(id - 1)] = newName;
    }
    p.logText = fmt::format("{} Preset Rename {}...", device, newName);
    p.requests.push_back(ln::reqPresetRename(static_cast<uint8_t>(id), newName));
    p.pauseMs = kPresetStorePauseMs;
    return p;
}

PresetPlan planRemove(const std::vector<std::string>& names, int n, const std::string& device)
{
    if (!fitsByte(n))
        return refused(device, "Remove", n);
    PresetPlan p;
    p.accepted = true;
    if (listed(names, n)) {
        p.namesChanged = true;
        p.names = names;
        // The entry is overwritten, not erased, so the presets after it keep their numbers.
        p.names[static_cast<std::size_t>(n - 1)] = "NULL";
    }
    p.logText = fmt::format("{} Preset Remove {} ...", device, n);
    p.requests.push_back(ln::reqPresetRemove(static_cast<uint8_t>(n)));
    // Removing uses the short pause of a setting, 15 ms, not the 1000 ms of save and rename.
    p.pauseMs = kSettingPauseMs;
    return p;
}

} // namespace tovik::cmd
