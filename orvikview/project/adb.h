// Line-array store: every speaker line array the operator created, kept as folders under ./adb.
//
// Free functions over the page's map; no Qt, GUI thread only. Each array is a folder named after
// it holding desc.txt (one record per unit) and the units' parameter files, which only backends
// write and read. Messages go to the standard output; none is shown to the operator.
#pragma once

#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <string_view>

namespace adb {

// --- records ---

// Largest number of units an array holds; group numbers run 0 .. kMaxUnits - 1 as well.
constexpr int kMaxUnits = 12;

// One unit of an array; shared between the store and every copy of the unit map.
struct slot {
    int cid = 0;       // index inside the array, also the unit map's key
    int gid = 0;       // group; equal gids of one array form a group
    std::string mac;   // key of the bound device, empty when none
    std::string flink; // the unit's parameter file once saved, else empty
};

using slotPtr = std::shared_ptr<slot>;
using slotMap = std::map<int, slotPtr>;

// One array. Its units are held under `units`: `slots` is a Qt keyword.
struct arrDesc {
    slotMap units;
};

using arrMap = std::map<std::string, std::shared_ptr<arrDesc>>;

// Result of create, load, save and remove: ok false carries the reason in msg.
struct opResult {
    bool ok = true;
    std::string msg;
};

// --- paths ---

// Folder of the store; "./adb" unless a test points it elsewhere.
void setRoot(std::string root);
const std::string& root();

std::string arrayDir(const std::string& name);
std::string descPath(const std::string& name);
// The path handed to backends: always "./adb/<name>/<cid>.json", which they resolve in the
// GUI's working folder, whatever the store's root.
std::string slotFilePath(const std::string& name, int cid);

// Empty when the name can be a folder of the store, else why not (empty, "." or "..", a
// separator, a colon, a control byte, more than 255 bytes).
std::string nameProblem(std::string_view name);

// --- desc.txt ---

// Reads a description: records in any order, the last of equal cids kept, a record without its
// "flink" line dropped, gaps filled with empty units so that the cids run 0 .. n-1. Notes the
// records it mends or drops to `out` (the first 20, then their count); lines are not echoed.
slotMap parseDesc(std::string_view text, const std::string& name, std::ostream& out);
// The text of desc.txt for the units, CR LF line ends. A unit whose text would hold a line break
// is written unbound, noted to `out`.
std::string formatDesc(const slotMap& units, std::ostream& out);

// Group for a unit added at `cid`: its own cid unless another unit holds that group, else the
// lowest group no other unit holds.
int newUnitGroup(const slotMap& units, int cid);

// --- store operations ---

// Symbolic links inside the store (an array folder, a desc.txt) are refused with a message: they
// would lead reads and writes out of the store. The root itself may be a link.

// Creates the root when missing, then loadAll.
opResult init(arrMap& map);
opResult loadAll(arrMap& map);
opResult loadOne(arrMap& map, const std::string& name);
// n units with cid = gid = i (none for n <= 0); refused when the name is taken ("is exist")
// and for more than 12 units.
opResult createArray(arrMap& map, const std::string& name, int n);
// Replaces desc.txt as a whole; the old file stays when the new one cannot be written.
opResult saveDesc(arrMap& map, const std::string& name);
// Drops the array and deletes its folder (a linked folder: the link alone).
opResult removeArray(arrMap& map, const std::string& name);

// --- accessors (for names in the map) ---

slotPtr slotOf(const arrMap& map, const std::string& name, int cid);
slotMap copySlots(const arrMap& map, const std::string& name);
void replaceSlots(arrMap& map, const std::string& name, slotMap units);
std::set<int> groupMembers(const arrMap& map, const std::string& name, int gid);
std::set<int> sameGroupMembers(const arrMap& map, const std::string& name, int cid);

} // namespace adb
