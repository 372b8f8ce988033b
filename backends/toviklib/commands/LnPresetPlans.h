// The preset commands of an LN device as pure steps: the check of the number, the change of the
// name list and the LN request.
#pragma once

#include "backends/qimo/CommandPlan.h"

#include <string>
#include <vector>

namespace tovik::cmd {

// The shared plan record with the LN request in requests (sent to a real device only) and the
// name list the command leaves.
struct PresetPlan : qimo::CommandPlan {
    bool namesChanged = false;
    std::vector<std::string> names; // the new "pid_list" when namesChanged
};

// A preset number the device can be sent: it fits the request's one byte.
bool fitsByte(int n);

PresetPlan planSave(int n, const std::string& device);
// A virtual device copies preset `source` over `target`; a real one saves under `target`.
PresetPlan planSaveAs(int source, int target, const std::string& device);
// Numbers outside the list change no name but still go out.
PresetPlan planRename(const std::vector<std::string>& names, int id, const std::string& newName,
                      const std::string& device);
PresetPlan planRemove(const std::vector<std::string>& names, int n, const std::string& device);

} // namespace tovik::cmd
