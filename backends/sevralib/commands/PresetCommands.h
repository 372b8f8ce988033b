// Preset commands as pure steps: the check of the number, the change of the name list, the requests.
#pragma once

#include <string>
#include <vector>

namespace sevra::presets {

// The pause after each request of a save-as: the unit writes and loads a file.
constexpr int kSaveAsPauseMs = 1000;

struct PresetPlan {
    bool accepted = false;
    std::string reason; // refused: the WARN line
    bool namesChanged = false;
    std::vector<std::string> names;    // the new "pidlist" when namesChanged
    std::vector<std::string> requests; // to the unit's settings port, in this order
};

// A preset the list names: 1 up to its length, and never past preset 20 (the scenes the table keys).
bool isListedPreset(const std::vector<std::string>& names, int n);

// Each plan refuses a number outside the list; the WARN line names the device and the command.
PresetPlan planSave(const std::vector<std::string>& names, int n, const std::string& device);
PresetPlan planRemove(const std::vector<std::string>& names, int n, const std::string& device);
PresetPlan planRename(const std::vector<std::string>& names, int n, const std::string& newName,
                      const std::string& device);
// The unit saves its state as preset d under the name of preset s, then loads it.
PresetPlan planSaveAs(const std::vector<std::string>& names, int s, int d, const std::string& device);
// "loadFromFile" of preset n, with its name.
PresetPlan planRecall(const std::vector<std::string>& names, int n, const std::string& device);

} // namespace sevra::presets
