// Line-array store: folders under the store root, one desc.txt per array.
#include "orvikview/project/adb.h"

#include "platform/AtomicFile.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <limits>
#include <optional>
#include <sstream>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace adb {

namespace {

std::string& rootPath()
{
    // A local static is built at the first call, so the root is ready even for code that runs
    // during static initialisation.
    static std::string g_root = "./adb";
    return g_root;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The decimal number at the start of the text (blanks and a sign first, anything after the
// digits ignored, so "3abc" is 3); nothing when there are no digits or the number overflows.
std::optional<int> leadingInt(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && isBlank(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // from_chars takes no '+', so the sign is read here and the digits after it.
    if (i >= text.size() || text[i] < '0' || text[i] > '9')
        return std::nullopt;
    // The wider type holds the magnitude of the smallest int: "-2147483648" is read as 2147483648
    // and fits again once negated, while the same digits without the sign are refused below.
    // Digits too many even for long long make from_chars report an error.
    long long value = 0;
    const char* first = text.data() + i;
    const char* last = text.data() + text.size();
    const auto [end, ec] = std::from_chars(first, last, value);
    (void)end;
    if (ec != std::errc())
        return std::nullopt;
    value = negative ? -value : value;
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(value);
}

// One range serves both cids and gids: 0 and 11 pass, -1 and 12 do not.
bool inUnitRange(int v)
{
    return v >= 0 && v < kMaxUnits;
}

bool holdsLineBreak(const std::string& s)
{
    return s.find_first_of("\r\n") != std::string::npos;
}

// The order of the lines matters to parseDesc: "cid" opens a record there and "flink" closes it,
// so a field written after "flink" would be lost. The braces and the blank line are skipped on
// reading.
void appendRecord(std::string& text, int cid, int gid, const std::string& mac, const std::string& flink)
{
    text += "{\r\n";
    text += "cid:" + std::to_string(cid) + "\r\n";
    text += "gid:" + std::to_string(gid) + "\r\n";
    text += "mac:" + mac + "\r\n";
    text += "flink:" + flink + "\r\n";
    text += "}\r\n";
    text += "\r\n";
}

opResult failure(std::string msg)
{
    return opResult{false, std::move(msg)};
}

// Notes about one description: the first few in full, then only their count, so a huge or
// hostile file cannot flood the output.
class NoteSink
{
public:
    explicit NoteSink(std::ostream& out) : m_out(out) {}
    ~NoteSink()
    {
        // The count is written when the sink goes out of scope, so in parseDesc it follows the
        // other notes. With 25 notes, 20 are shown and this line reports 5.
        if (m_suppressed > 0)
            m_out << "\t... " << m_suppressed << " more notes not shown\n";
    }
    NoteSink(const NoteSink&) = delete;
    NoteSink& operator=(const NoteSink&) = delete;

    template <typename... Parts>
    void note(const Parts&... parts)
    {
        if (m_shown >= kMaxNotes) {
            ++m_suppressed;
            return;
        }
        ++m_shown;
        m_out << '\t';
        (m_out << ... << parts);
        m_out << '\n';
    }

private:
    static constexpr int kMaxNotes = 20;
    std::ostream& m_out;
    int m_shown = 0;
    long long m_suppressed = 0;
};

// Why a path of the store may not be used: it is a symbolic link (which would lead out of the
// store), or its status cannot be read; empty when it is no link (or does not exist).
std::string linkProblem(const std::string& path)
{
    std::error_code ec;
    // symlink_status looks at the path itself; status would follow the link and report its target
    // instead. A missing path is no problem here, since createArray asks about folders that do not
    // exist yet.
    const fs::file_status st = fs::symlink_status(path, ec);
    if (ec && ec != std::errc::no_such_file_or_directory)
        return ec.message();
    return fs::is_symlink(st) ? "symbolic link refused" : std::string();
}

} // namespace

// --- paths ---

void setRoot(std::string root)
{
    // This affects only paths built from now on. A map that is already loaded keeps its arrays,
    // and a later save writes them under the new root.
    rootPath() = std::move(root);
}

const std::string& root()
{
    return rootPath();
}

std::string arrayDir(const std::string& name)
{
    // The parts are simply joined and the name is not checked, so a name from outside must pass
    // nameProblem first.
    return root() + "/" + name;
}

std::string descPath(const std::string& name)
{
    return arrayDir(name) + "/desc.txt";
}

std::string slotFilePath(const std::string& name, int cid)
{
    // parseDesc compares stored links with this exact text, so a change of the format would clear
    // the links in existing descriptions at their next load.
    return "./adb/" + name + "/" + std::to_string(cid) + ".json";
}

std::string nameProblem(std::string_view name)
{
    if (name.empty())
        return "empty name";
    if (name == "." || name == "..")
        return "reserved name";
    if (name.size() > 255)
        return "name longer than 255 bytes";
    for (const char c : name) {
        // Plain char may be signed. Without the cast, bytes from 0x80 up, as in UTF-8 names, could
        // be negative and be refused as control bytes.
        const auto b = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || c == ':')
            return "name holds a separator or a colon";
        if (b < 0x20 || b == 0x7f)
            return "name holds a control byte";
    }
    return {};
}

// --- desc.txt ---

slotMap parseDesc(std::string_view text, const std::string& name, std::ostream& out)
{
    // Editors on Windows put a byte-order mark in front; it is no part of the first line.
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);

    NoteSink notes(out);
    slotMap units;
    // The record being read: a valid "cid" line creates it, "gid" and "mac" fill it, and "flink"
    // stores it in the map. Fields that arrive while it is empty are ignored.
    std::optional<slot> current;
    size_t pos = 0;
    while (pos < text.size()) {
        // A last line without a line feed runs to the end of the text and is read like the others.
        size_t end = text.find('\n', pos);
        const size_t next = end == std::string_view::npos ? text.size() : end + 1;
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = next;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);

        // Lines are not echoed: a description of millions of lines would flood the output.
        if (line.empty() || line == "{" || line == "}")
            continue;
        const size_t colon = line.find(':');
        // Without a colon the whole line is the key and the value stays empty, so a bare "flink"
        // still closes its record.
        const std::string_view key = line.substr(0, colon);
        std::string_view value;
        if (colon != std::string_view::npos) {
            value = line.substr(colon + 1);
            // The value stops at the next colon, so "gid:3:x" gives "3". An array name with a
            // colon would cut its units' links short, which is one reason to keep nameProblem's
            // colon rule.
            value = value.substr(0, value.find(':'));
        }

        if (key == "cid") {
            // An unfinished record before this line is dropped. If the new cid is bad as well,
            // nothing is current and the lines that follow are ignored until the next valid cid.
            current.reset();
            const auto cid = leadingInt(value);
            if (!cid) {
                notes.note("Drop record: cid is no number");
                continue;
            }
            if (!inUnitRange(*cid)) {
                notes.note("Drop record: cid ", *cid, " out of 0..", kMaxUnits - 1);
                continue;
            }
            // The -1 marks a group not yet read; it is out of range, so a record without a "gid"
            // line falls back to its own cid at the "flink" line.
            current = slot{*cid, -1, {}, {}};
        } else if (key == "gid") {
            if (!current)
                continue;
            const auto gid = leadingInt(value);
            if (!gid)
                notes.note("Unit ", current->cid, ": gid is no number, own cid taken");
            // Only text that is no number is mended here. A number out of range is kept until the
            // record closes, where unit 3 with gid 40 ends up in group 3.
            current->gid = gid ? *gid : current->cid;
        } else if (key == "mac") {
            if (current)
                current->mac = std::string(value);
        } else if (key == "flink") {
            if (!current)
                continue;
            current->flink = std::string(value);
            if (!inUnitRange(current->gid)) {
                notes.note("Unit ", current->cid, ": gid ", current->gid, " out of range, own cid taken");
                current->gid = current->cid;
            }
            // The path goes to a backend later: only the unit's own file is ever sent.
            if (!current->flink.empty() && current->flink != slotFilePath(name, current->cid)) {
                notes.note("Unit ", current->cid, ": foreign flink cleared");
                current->flink.clear();
            }
            // A later record with the same cid replaces the earlier one. The reset is needed
            // because the optional would still hold the moved-from slot.
            units[current->cid] = std::make_shared<slot>(std::move(*current));
            current.reset();
        }
    }

    if (!units.empty()) {
        // The highest cid read sets the size, so only gaps below it are filled and the loop stays
        // under kMaxUnits. Cids 0 and 3 give new units 1 and 2.
        const int last = units.rbegin()->first;
        for (int cid = 0; cid < last; ++cid) {
            if (units.count(cid) != 0)
                continue;
            notes.note("Unit ", cid, " missing, filled with an empty unit");
            // Units filled earlier count as taken for the next one. With unit 0 in group 1 and
            // unit 3 in group 3, unit 1 finds its own group held and gets 0, then unit 2 gets 2.
            units[cid] = std::make_shared<slot>(slot{cid, newUnitGroup(units, cid), {}, {}});
        }
    }
    return units;
}

std::string formatDesc(const slotMap& units, std::ostream& out)
{
    std::string text;
    for (const auto& [cid, unit] : units) {
        // A null entry writes no record; at the next load the gap is filled with an empty unit if
        // a higher cid follows.
        if (!unit)
            continue;
        // A line break inside a value would start a new line in the file, which parseDesc could
        // read as another field or record. Only the written text loses the binding; the unit in
        // memory keeps it.
        if (holdsLineBreak(unit->mac) || holdsLineBreak(unit->flink)) {
            out << "\tUnit " << cid << ": line break in its text, written unbound\n";
            appendRecord(text, unit->cid, unit->gid, {}, {});
            continue;
        }
        appendRecord(text, unit->cid, unit->gid, unit->mac, unit->flink);
    }
    return text;
}

int newUnitGroup(const slotMap& units, int cid)
{
    // The unit at cid itself is left out, so its present group does not block it. For cid 2 with
    // groups 0 and 2 held by others, the result is 1.
    std::set<int> taken;
    for (const auto& [other, unit] : units)
        if (unit && other != cid)
            taken.insert(unit->gid);
    if (taken.count(cid) == 0)
        return cid;
    for (int g = 0; g < kMaxUnits; ++g)
        if (taken.count(g) == 0)
            return g;
    // With all groups held by others, the unit shares the group of its own number.
    return cid;
}

// --- store operations ---

opResult init(arrMap& map)
{
    std::error_code ec;
    // status follows links, which is what lets the root itself be a link to a folder.
    const fs::file_status st = fs::status(root(), ec);
    if (!fs::exists(st)) {
        fs::create_directories(root(), ec);
        if (ec) {
            std::cout << "create (" << root() << ") Dir failed. " << ec.message() << '\n';
            return failure(ec.message());
        }
    } else if (!fs::is_directory(st)) {
        std::cout << "(" << root() << ") is no folder, no line array loaded\n";
        return failure("store root is no folder");
    }
    return loadAll(map);
}

// The map is not cleared first: arrays found on disk replace entries of the same name and other
// entries stay.
opResult loadAll(arrMap& map)
{
    std::vector<std::string> names;
    std::error_code ec;
    fs::directory_iterator it(root(), ec);
    if (ec) {
        std::cout << "list (" << root() << ") failed. " << ec.message() << '\n';
        return failure(ec.message());
    }
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec)
            break;
        std::error_code sec;
        // This must come before the folder test, which follows links and would accept a link to a
        // folder elsewhere.
        if (it->is_symlink(sec)) {
            std::cout << "\tSkip Arr (symbolic link refused): " << it->path().filename().string() << '\n';
            continue;
        }
        if (!it->is_directory(sec))
            continue;
        std::string name = it->path().filename().string();
        if (const std::string why = nameProblem(name); !why.empty()) {
            std::cout << "\tSkip Arr (" << why << "): " << name << '\n';
            continue;
        }
        names.push_back(std::move(name));
    }
    // Directory order is unspecified; sorting makes the load order and its messages repeatable.
    std::sort(names.begin(), names.end());

    std::cout << "****************load adb****************" << '\n';
    // The results are not collected: an array that fails to load prints its reason and the others
    // still load, so the call reports success once the root could be listed.
    for (const auto& name : names)
        loadOne(map, name);
    std::cout << "[adbSize: " << map.size() << "] "
              << "****************load adb finish****************"
              << "\n\n";
    std::cout.flush();
    return {};
}

opResult loadOne(arrMap& map, const std::string& name)
{
    if (const std::string why = nameProblem(name); !why.empty()) {
        std::cout << "\tSkip Arr (" << why << "): " << name << '\n';
        return failure(why);
    }
    const std::string path = descPath(name);
    std::cout << "Find Arr->" << path << '\n';
    // Both the folder and the file are tested, and before the status call below, which would
    // follow a link. A missing desc.txt passes here and is reported there.
    for (const std::string& inStore : {arrayDir(name), path}) {
        if (const std::string why = linkProblem(inStore); !why.empty()) {
            std::cout << "\tSkip Arr (" << why << "): " << inStore << '\n';
            return failure(why);
        }
    }
    std::error_code ec;
    const fs::file_status st = fs::status(path, ec);
    if (ec || !fs::exists(st)) {
        std::cout << "\tNo Find Desc: " << path << '\n';
        return failure("No Find Desc");
    }
    // Only a plain file is read: a pipe or device there would block or never end.
    std::ifstream in;
    // For anything but a regular file the stream stays closed and ends in the same failure as a
    // file that cannot be opened.
    if (fs::is_regular_file(st))
        in.open(path, std::ios::binary);
    if (!in.is_open()) {
        std::cout << "\tOpen Desc Failed: " << path << '\n';
        return failure("Open Desc Failed");
    }
    // The extra parentheses keep this from being parsed as a function declaration. Binary mode
    // leaves the CR bytes in, and parseDesc strips them.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto array = std::make_shared<arrDesc>();
    array->units = parseDesc(text, name, std::cout);
    std::cout << "\tLoaded " << array->units.size() << " units from " << text.size() << " bytes\n";
    // The map changes only after everything has been read, so a failed load leaves an earlier
    // entry of that name in place. Holders of the old array keep their own object.
    map[name] = std::move(array);
    return {};
}

opResult createArray(arrMap& map, const std::string& name, int n)
{
    if (const std::string why = nameProblem(name); !why.empty()) {
        std::cout << "create array refused (" << why << ")\n";
        return failure(why);
    }
    // Only the map is asked. A folder on disk that is not in the map is taken over and its
    // desc.txt replaced.
    if (map.count(name) != 0)
        return failure("is exist");
    // A unit past the twelfth would not come back at the next load.
    if (n > kMaxUnits) {
        std::cout << "create array refused (" << n << " units, at most " << kMaxUnits << ")\n";
        return failure("more than 12 units");
    }

    const std::string dir = arrayDir(name);
    if (const std::string why = linkProblem(dir); !why.empty()) {
        std::cout << "create (" << dir << ") Dir failed. " << why << '\n';
        return failure(why);
    }
    std::error_code ec;
    // An existing folder is no error for create_directory, so a creation that failed after this
    // step can be tried again.
    fs::create_directory(dir, ec);
    if (ec) {
        std::cout << "create (" << dir << ") Dir failed. " << ec.message() << '\n';
        return failure(ec.message());
    }
    if (!fs::is_directory(dir, ec)) {
        std::cout << "create (" << dir << ") Dir failed. Not a directory\n";
        return failure("Not a directory");
    }

    auto array = std::make_shared<arrDesc>();
    for (int i = 0; i < n; ++i)
        array->units[i] = std::make_shared<slot>(slot{i, i, {}, {}});
    std::string error;
    // The file is written before the map entry is made, so a failed write leaves no array in
    // memory that the disk lacks. The folder may remain.
    if (!platform::replaceFile(descPath(name), formatDesc(array->units, std::cout), error)) {
        std::cout << "create desc failed. " << error << '\n';
        return failure(error);
    }
    map[name] = std::move(array);
    return {};
}

opResult saveDesc(arrMap& map, const std::string& name)
{
    // Only arrays already in the map can be saved; loadOne and createArray check a name before
    // they add it.
    const auto found = map.find(name);
    if (found == map.end() || !found->second)
        return failure("not in store");
    // The folder may have been swapped for a link since it was loaded.
    if (const std::string why = linkProblem(arrayDir(name)); !why.empty()) {
        std::cout << "save desc failed. " << arrayDir(name) << ": " << why << '\n';
        return failure(why);
    }
    std::string error;
    if (!platform::replaceFile(descPath(name), formatDesc(found->second->units, std::cout), error)) {
        std::cout << "save desc failed. " << error << '\n';
        return failure(error);
    }
    return {};
}

opResult removeArray(arrMap& map, const std::string& name)
{
    const auto found = map.find(name);
    if (found == map.end())
        return failure("not in store");
    // The entry goes first, so the array leaves the map even when deleting its folder fails; a
    // folder left behind can come back at the next loadAll. Slots held elsewhere stay alive
    // through their shared pointers.
    map.erase(found);

    const std::string dir = arrayDir(name);
    auto refuse = [&dir](const std::string& why) {
        std::cout << "remove (" << dir << ") Dir failed. " << why << '\n';
        return failure(why);
    };
    // Only a folder directly under the root: the name can hold no separator and no "..".
    if (const std::string why = nameProblem(name); !why.empty())
        return refuse(why);
    std::error_code ec;
    // The link itself is examined, so the branch below can tell it from a real folder. A folder
    // that is already gone ends in a failure, although the map entry has been removed.
    const fs::file_status st = fs::symlink_status(dir, ec);
    if (ec)
        return refuse(ec.message());
    if (fs::is_symlink(st)) {
        fs::remove(dir, ec); // the link alone, never what it points to
        return ec ? refuse(ec.message()) : opResult{};
    }
    if (!fs::is_directory(st))
        return refuse("Not a directory");
    // This deletes the whole folder with the units' parameter files; links inside it are removed
    // without touching their targets.
    fs::remove_all(dir, ec);
    return ec ? refuse(ec.message()) : opResult{};
}

// --- accessors ---

slotPtr slotOf(const arrMap& map, const std::string& name, int cid)
{
    // The result is the store's own slot, not a copy: a change made through it shows in the array
    // at once and reaches the disk with the next saveDesc.
    const auto found = map.find(name);
    if (found == map.end() || !found->second)
        return nullptr;
    const auto unit = found->second->units.find(cid);
    return unit == found->second->units.end() ? nullptr : unit->second;
}

slotMap copySlots(const arrMap& map, const std::string& name)
{
    const auto found = map.find(name);
    // Only the map is copied, the slots are shared. Adding or removing entries leaves the store
    // alone until replaceSlots, but editing a slot changes it in both.
    return found == map.end() || !found->second ? slotMap{} : found->second->units;
}

void replaceSlots(arrMap& map, const std::string& name, slotMap units)
{
    const auto found = map.find(name);
    // For an unknown name the units are dropped without a message. Nothing is written here;
    // saveDesc does that.
    if (found != map.end() && found->second)
        found->second->units = std::move(units);
}

std::set<int> groupMembers(const arrMap& map, const std::string& name, int gid)
{
    std::set<int> members;
    const auto found = map.find(name);
    if (found == map.end() || !found->second)
        return members;
    // The set holds map keys: units 0, 1 and 2 with gids 0, 0 and 2 give {0, 1} for group 0.
    for (const auto& [cid, unit] : found->second->units)
        if (unit && unit->gid == gid)
            members.insert(cid);
    return members;
}

std::set<int> sameGroupMembers(const arrMap& map, const std::string& name, int cid)
{
    const slotPtr unit = slotOf(map, name, cid);
    // The unit asked about is in the result too, so a unit alone in its group yields just its own
    // cid. An unknown array or cid gives an empty set.
    return unit ? groupMembers(map, name, unit->gid) : std::set<int>{};
}

} // namespace adb
