// Reads any bytes as a line array's desc.txt and checks what the units must always be: cids
// 0 .. n-1 with n at most 12, groups 0..11, a parameter file only the unit's own, and a text
// that reads back to the same units.
#include "orvikview/project/adb.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

bool holdsLineBreak(const std::string& s)
{
    return s.find_first_of("\r\n") != std::string::npos;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string name = "L";
    std::ostringstream log;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const adb::slotMap units = adb::parseDesc(text, name, log);

    check(units.size() <= static_cast<size_t>(adb::kMaxUnits));
    int next = 0;
    for (const auto& [cid, unit] : units) {
        check(unit != nullptr && cid == next++ && unit->cid == cid);
        check(unit->gid >= 0 && unit->gid < adb::kMaxUnits);
        check(unit->flink.empty() || unit->flink == adb::slotFilePath(name, cid));
    }

    const adb::slotMap again = adb::parseDesc(adb::formatDesc(units, log), name, log);
    check(again.size() == units.size());
    for (const auto& [cid, unit] : units) {
        const adb::slotPtr& back = again.at(cid);
        const bool unbound = holdsLineBreak(unit->mac) || holdsLineBreak(unit->flink);
        check(back->gid == unit->gid);
        check(back->mac == (unbound ? std::string() : unit->mac));
        check(back->flink == (unbound ? std::string() : unit->flink));
    }
    return 0;
}
