// Line-array store on a temporary root: the desc.txt reader and writer, names, create, load, save
// and remove; nothing outside the root is ever touched.
#include "orvikview/project/adb.h"
#include "tests/support/SmallTmpfs.h"
#include "tests/support/TempFolderTest.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Checks the line-array store on strings in memory, on its path rules, and on real folders for
// create, load, save and remove. Unit is a plain copy of a slot: unitsOf turns a map of shared
// slots into values that gtest can compare and print, and record builds the text of one unit as it
// stands in desc.txt. The store root is shared by the whole process, so each test that sets it
// puts ./adb back. The folder tests use the adbStore fixture, which also compares what lies
// outside the root before and after.
struct Unit {
    int cid;
    int gid;
    std::string mac;
    std::string flink;
    bool operator==(const Unit& o) const { return cid == o.cid && gid == o.gid && mac == o.mac && flink == o.flink; }
};

// gtest picks this up when a comparison of units fails and prints, for example, {1,0,'S/M/b',''}
// instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Unit& u)
{
    return os << "{" << u.cid << "," << u.gid << ",'" << u.mac << "','" << u.flink << "'}";
}

// The result follows the key order of the map, so expected lists are written by ascending cid. The
// map must hold no null slots. A key that differs from its slot's own cid is reported here for
// every caller.
std::vector<Unit> unitsOf(const adb::slotMap& units)
{
    std::vector<Unit> out;
    for (const auto& [cid, s] : units) {
        EXPECT_EQ(cid, s->cid);
        out.push_back({s->cid, s->gid, s->mac, s->flink});
    }
    return out;
}

// gid is text so that a test can pass values such as "3abc" or "none". One record is seven lines,
// counting the braces and the blank line at the end, each ended by CR LF.
std::string record(int cid, const std::string& gid, const std::string& mac, const std::string& flink)
{
    return "{\r\ncid:" + std::to_string(cid) + "\r\ngid:" + gid + "\r\nmac:" + mac + "\r\nflink:" + flink +
           "\r\n}\r\n\r\n";
}

// The parameter file of unit 1 in array L: its own file for cid 1, a foreign one for cid 0. The
// parser tests pass "L" as the array name to match it.
const std::string kOwn1 = "./adb/L/1.json";

// The rows show that a cid line opens a record and its flink line completes it: cid 2 without
// flink is lost once cid 1 begins. A bad cid costs the whole record, while a bad gid falls back to
// the unit's cid. A lone record for cid 2 yields three units, since 0 and 1 are filled in.
TEST(adbDesc, ParsesRecordsAsTheFormatSays)
{
    struct Case {
        const char* why;
        std::string text;
        std::vector<Unit> want;
    };
    // The byte-order mark is a literal of its own because a hex escape takes in all hex digits
    // after it and would swallow the c of cid. In the last row unit 1 is missing and group 1 is
    // already used by unit 0, so the filled unit gets group 0, the lowest free one. A flink is
    // judged by its text: the row that keeps kOwn1 creates no such file.
    const std::vector<Case> cases = {
        {"zero bytes: an array without units", "", {}},
        {"records out of order are keyed by cid",
         record(1, "1", "", "") + record(0, "0", "", ""),
         {{0, 0, "", ""}, {1, 1, "", ""}}},
        {"a record without flink is dropped, the next loads",
         "cid:0\ngid:0\nmac:\nflink:\ncid:2\ngid:2\nmac:x\ncid:1\ngid:1\nmac:\nflink:\n",
         {{0, 0, "", ""}, {1, 1, "", ""}}},
        {"mac stops at a second colon", record(0, "0", "S/M/a:b", ""), {{0, 0, "S/M/a", ""}}},
        {"gid reads the leading digits", record(0, "3abc", "", ""), {{0, 3, "", ""}}},
        {"blanks and a plus sign before the digits", "cid: +0\ngid:\t 2\nmac:\nflink:\n", {{0, 2, "", ""}}},
        {"LF-only line ends", "{\ncid:0\ngid:0\nmac:m\nflink:\n}\n\n", {{0, 0, "m", ""}}},
        {"a byte-order mark before the first line",
         "\xEF\xBB\xBF"
         "cid:0\ngid:0\nmac:m\nflink:\n",
         {{0, 0, "m", ""}}},
        {"braces and blank lines are not needed", "cid:0\r\ngid:0\r\nmac:\r\nflink:\r\n", {{0, 0, "", ""}}},
        {"the last of two equal cids wins", record(0, "0", "a", "") + record(0, "0", "b", ""), {{0, 0, "b", ""}}},
        {"negative cid dropped", record(-1, "0", "", ""), {}},
        {"cid 12 is past the last unit", record(12, "0", "", ""), {}},
        {"cid overflowing an int dropped", "cid:99999999999999999999\ngid:0\nmac:\nflink:\n", {}},
        {"cid that is no number drops its record", "cid:x\ngid:0\nmac:m\nflink:\n", {}},
        {"gid that is no number: own cid",
         record(1, "none", "", "") + record(0, "0", "", ""),
         {{0, 0, "", ""}, {1, 1, "", ""}}},
        {"gid overflow: own cid", record(0, "4294967296", "", ""), {{0, 0, "", ""}}},
        {"gid outside 0..11: own cid",
         record(0, "12", "", "") + record(1, "-1", "", ""),
         {{0, 0, "", ""}, {1, 1, "", ""}}},
        {"no gid line: own cid", "cid:1\nmac:\nflink:\ncid:0\ngid:0\nmac:\nflink:\n", {{0, 0, "", ""}, {1, 1, "", ""}}},
        {"lines before any cid change nothing", "gid:5\nmac:m\nflink:\n" + record(0, "0", "", ""), {{0, 0, "", ""}}},
        {"unknown keys and colon-less lines ignored",
         "colour:red\ngarbage\n" + record(0, "0", "", ""),
         {{0, 0, "", ""}}},
        {"own parameter file kept",
         record(0, "0", "", "") + record(1, "1", "d", kOwn1),
         {{0, 0, "", ""}, {1, 1, "d", kOwn1}}},
        {"another unit's file cleared", record(0, "0", "", kOwn1), {{0, 0, "", ""}}},
        {"a path outside the store cleared", record(0, "0", "", "/etc/passwd"), {{0, 0, "", ""}}},
        {"gaps filled with empty units in groups of their own",
         record(2, "2", "c", ""),
         {{0, 0, "", ""}, {1, 1, "", ""}, {2, 2, "c", ""}}},
        {"a filled unit does not join the group its cid names",
         record(0, "1", "a", "") + record(2, "2", "", ""),
         {{0, 1, "a", ""}, {1, 0, "", ""}, {2, 2, "", ""}}},
    };
    for (const auto& c : cases) {
        std::ostringstream log;
        EXPECT_EQ(unitsOf(adb::parseDesc(c.text, "L", log)), c.want) << c.why;
    }
}

// The cids run from 0 to 13, so 12 and 13 fall outside the range and twelve units remain. Their
// groups repeat 0, 1, 2, which must not merge or drop units.
TEST(adbDesc, MoreThanTwelveRecordsKeepUnitsZeroToEleven)
{
    std::string text;
    for (int cid = 0; cid < 14; ++cid)
        text += record(cid, std::to_string(cid % 3), "", "");
    std::ostringstream log;
    const adb::slotMap units = adb::parseDesc(text, "L", log);
    // Fatal on a mismatch, because rbegin() on the next line needs a map that is not empty.
    ASSERT_EQ(units.size(), 12u);
    EXPECT_EQ(units.rbegin()->first, 11);
    EXPECT_NE(log.str().find("cid 12 out of 0..11"), std::string::npos);
}

TEST(adbDesc, SurvivesAnyBytes)
{
    std::string junk;
    // 7919 is odd, so the low byte takes all 256 values once in every 256 steps; 4096 bytes are
    // sixteen such rounds. Zero bytes, line feeds and colons are therefore included, and the input
    // is the same on each run.
    for (int i = 0; i < 4096; ++i)
        junk += static_cast<char>((i * 7919) & 0xff);
    std::ostringstream log;
    // The line feed ends the junk, so that cid:3 starts a line of its own. That record has no gid
    // and a line made of colons in the middle.
    const adb::slotMap units = adb::parseDesc(junk + "\ncid:3\n:::\nflink:\n", "L", log);
    // Which units come out is left open; what counts is that both numbers stay in 0..11.
    for (const auto& [cid, s] : units) {
        EXPECT_GE(cid, 0);
        EXPECT_LT(cid, 12);
        EXPECT_GE(s->gid, 0);
        EXPECT_LT(s->gid, 12);
    }
}

// One record triggers all the notes: its gid is no number, its flink belongs to another array, and
// cid 2 leaves units 0 and 1 missing. The log has to name these problems without repeating the
// values, such as the mac.
TEST(adbDesc, NotesWhatItMendsWithoutEchoingLines)
{
    std::ostringstream log;
    adb::parseDesc(record(2, "x", "S/M/secret", "./adb/Other/2.json"), "L", log);
    const std::string text = log.str();
    for (const char* note : {"gid is no number", "foreign flink cleared", "Unit 0 missing", "Unit 1 missing"})
        EXPECT_NE(text.find(note), std::string::npos) << note << " in " << text;
    for (const char* line : {"\t{\n", "cid:2", "S/M/secret"})
        EXPECT_EQ(text.find(line), std::string::npos) << line << " echoed in " << text;
}

// Written as it is, the mac of unit 0 would put cid:7 on a line of its own, and the next load
// would take it for a new record. The unit is written with empty mac and flink instead, keeps its
// cid and gid, and unit 1 is unaffected.
TEST(adbDesc, LineBreakInAValueIsNeverWritten)
{
    adb::slotMap units;
    units[0] = std::make_shared<adb::slot>(adb::slot{0, 0, "S/M/a\r\ncid:7", "./adb/L/0.json"});
    units[1] = std::make_shared<adb::slot>(adb::slot{1, 0, "S/M/b", ""});
    std::ostringstream log;
    const std::string text = adb::formatDesc(units, log);
    EXPECT_EQ(text, record(0, "0", "", "") + record(1, "0", "S/M/b", ""));
    EXPECT_NE(log.str().find("written unbound"), std::string::npos);
}

// The second argument is the cid of the new unit. Its own number is preferred as its group; if
// another unit already uses that, the lowest unused number is taken.
TEST(adbDesc, NewUnitJoinsNoExistingGroup)
{
    // The position in the list becomes the cid, so {2, 2} means units 0 and 1, both in group 2.
    auto unitsWithGroups = [](std::vector<int> gids) {
        adb::slotMap m;
        for (int i = 0; i < static_cast<int>(gids.size()); ++i)
            m[i] = std::make_shared<adb::slot>(adb::slot{i, gids[i], {}, {}});
        return m;
    };
    EXPECT_EQ(adb::newUnitGroup(unitsWithGroups({0, 1}), 2), 2);       // own cid free
    EXPECT_EQ(adb::newUnitGroup(unitsWithGroups({2, 2}), 2), 0);       // own cid taken: lowest free
    EXPECT_EQ(adb::newUnitGroup(unitsWithGroups({0, 1, 2, 3}), 3), 3); // the unit's own old record ignored
    // Unit 10 sits in group 11, so unit 11 cannot have its own number, and 10 is the one group in
    // 0..11 that is still free.
    EXPECT_EQ(adb::newUnitGroup(unitsWithGroups({1, 0, 2, 3, 4, 5, 6, 7, 8, 9, 11}), 11), 10);
}

TEST(adbPaths, SlotFileKeepsTheWorkingFolderPathWhateverTheRoot)
{
    adb::setRoot("/somewhere/else");
    EXPECT_EQ(adb::arrayDir("Left"), "/somewhere/else/Left");
    EXPECT_EQ(adb::descPath("Left"), "/somewhere/else/Left/desc.txt");
    // This text is what a flink in desc.txt is matched against. If it followed the root, files
    // stored with ./adb paths would count as foreign under another root and be cleared.
    EXPECT_EQ(adb::slotFilePath("Left", 11), "./adb/Left/11.json");
    // The root outlives this test, so it is put back for those that follow.
    adb::setRoot("./adb");
    EXPECT_EQ(adb::descPath("Left"), "./adb/Left/desc.txt");
}

// Every store test runs on <tmp>/adb and checks that nothing else under <tmp>, and no ./adb in the
// working folder, appeared, changed or went.
class adbStore : public TempFolderTest
{
protected:
    adbStore() : TempFolderTest("adb") {}

    // The root lies below m_dir, so the base class is set up first. The root folder itself is not
    // made here; init() has to cope with its absence.
    void SetUp() override
    {
        TempFolderTest::SetUp();
        m_root = m_dir + "/adb";
        adb::setRoot(m_root);
        m_cwdHadAdb = fs::exists("./adb");
    }
    // The snapshot reads m_dir, so it has to run before the base class's teardown. The root is
    // restored even when a check fails, because these are EXPECTs.
    void TearDown() override
    {
        EXPECT_EQ(snapshotOutsideRoot(), m_outside) << "files outside the store root changed";
        EXPECT_EQ(fs::exists("./adb"), m_cwdHadAdb);
        adb::setRoot("./adb");
        TempFolderTest::TearDown();
    }

    // Paths and contents of everything under <tmp> but outside the root.
    std::map<std::string, std::string> snapshotOutsideRoot() const
    {
        std::map<std::string, std::string> seen;
        for (auto it = fs::recursive_directory_iterator(m_dir); it != fs::recursive_directory_iterator(); ++it) {
            const std::string p = it->path().string();
            // The slash in the prefix keeps a sibling such as adb2 from counting as part of the
            // root.
            if (p == m_root || p.rfind(m_root + "/", 0) == 0) {
                // Stops the walk from entering the root. The iterator does not follow directory
                // links by default, so a link needs no such call.
                if (it->is_directory() && !it->is_symlink())
                    it.disable_recursion_pending();
                continue;
            }
            // Content is read from regular files alone; for anything else only its presence is
            // compared.
            seen[p] = it->is_regular_file() ? readFile(it->path()) : std::string("<entry>");
        }
        return seen;
    }
    // Records what lies outside the root now (after the test's own set-up).
    void markOutside() { m_outside = snapshotOutsideRoot(); }

    // Goes past the store, so a test can plant names and texts that createArray would refuse.
    // Binary mode keeps the bytes as given, and the temporary stream closes the file before the
    // method returns.
    void writeDesc(const std::string& name, const std::string& text)
    {
        fs::create_directories(m_root + "/" + name);
        std::ofstream(m_root + "/" + name + "/desc.txt", std::ios::binary) << text;
    }

    std::string m_root;
    // Empty until markOutside() is called, so a test that does not call it must leave nothing
    // under m_dir besides the root.
    std::map<std::string, std::string> m_outside;
    bool m_cwdHadAdb = false;
};

TEST_F(adbStore, NewTwoUnitArrayWritesFourteenLines)
{
    adb::arrMap map;
    ASSERT_TRUE(adb::init(map).ok);
    const adb::opResult r = adb::createArray(map, "Left", 2);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.msg, "");
    // Spelled out in full, this text checks the format independently of record(). Two units of
    // seven lines give fourteen, and each starts in a group of its own.
    EXPECT_EQ(readFile(m_root + "/Left/desc.txt"), "{\r\ncid:0\r\ngid:0\r\nmac:\r\nflink:\r\n}\r\n\r\n"
                                                   "{\r\ncid:1\r\ngid:1\r\nmac:\r\nflink:\r\n}\r\n\r\n");
    EXPECT_FALSE(fs::exists(m_root + "/Left/desc.txt.tmp"));
}

TEST_F(adbStore, ArrayNames)
{
    adb::arrMap map;
    ASSERT_TRUE(adb::init(map).ok);
    struct Case {
        const char* why;
        std::string name;
        bool ok;
    };
    // The length limit counts bytes, not characters: 255 pass and 256 do not. The two long names
    // use different letters, so neither can be mistaken for the other in the map or on disk.
    const std::vector<Case> cases = {
        {"empty", "", false},
        {"this folder", ".", false},
        {"parent folder", "..", false},
        {"slash", "a/b", false},
        {"escapes the root", "../x", false},
        {"backslash", "a\\b", false},
        {"colon", "C:x", false},
        {"line feed", "a\nb", false},
        {"tab", "a\tb", false},
        {"DEL", "a\x7f", false},
        {"256 bytes", std::string(256, 'n'), false},
        {"255 bytes", std::string(255, 'm'), true},
        {"plain", "Left", true},
        {"blanks and dots", "Main L.R", true},
        {"UTF-8", "\xE5\xB7\xA6\xE9\x98\xB5\xE5\x88\x97", true},
    };
    for (const auto& c : cases) {
        const adb::opResult r = adb::createArray(map, c.name, 3);
        EXPECT_EQ(r.ok, c.ok) << c.why;
        EXPECT_EQ(map.count(c.name), c.ok ? 1u : 0u) << c.why;
        if (c.ok)
            EXPECT_TRUE(fs::is_regular_file(m_root + "/" + c.name + "/desc.txt")) << c.why;
        else
            EXPECT_FALSE(r.msg.empty()) << c.why;
    }
    // The listing would show a folder left behind by a refused name. "../x" would land beside the
    // root instead, where the teardown comparison would find it.
    std::set<std::string> onDisk;
    for (const auto& e : fs::directory_iterator(m_root))
        onDisk.insert(e.path().filename().string());
    EXPECT_EQ(onDisk, (std::set<std::string>{std::string(255, 'm'), "Left", "Main L.R",
                                             "\xE5\xB7\xA6\xE9\x98\xB5\xE5\x88\x97"}));
}

TEST_F(adbStore, CreateTwiceKeepsTheFirstAndRemoveFreesTheName)
{
    adb::arrMap map;
    ASSERT_TRUE(adb::init(map).ok);
    ASSERT_TRUE(adb::createArray(map, "A", 3).ok);
    EXPECT_EQ(unitsOf(map["A"]->units), (std::vector<Unit>{{0, 0, "", ""}, {1, 1, "", ""}, {2, 2, "", ""}}));
    // Changed in memory and not saved, so a second create that rebuilt or reloaded the array would
    // lose it.
    adb::slotOf(map, "A", 1)->mac = "Speaker/TQ61W/1";

    const adb::opResult again = adb::createArray(map, "A", 5);
    EXPECT_FALSE(again.ok);
    EXPECT_EQ(again.msg, "is exist");
    EXPECT_EQ(map["A"]->units.size(), 3u);
    EXPECT_EQ(adb::slotOf(map, "A", 1)->mac, "Speaker/TQ61W/1");

    // Removal has to take along extra files and nested folders, not just desc.txt, or the name
    // would not be free again.
    std::ofstream(m_root + "/A/0.json") << "image";
    fs::create_directories(m_root + "/A/sub/deeper");
    EXPECT_TRUE(adb::removeArray(map, "A").ok);
    EXPECT_EQ(map.count("A"), 0u);
    EXPECT_FALSE(fs::exists(m_root + "/A"));
    EXPECT_TRUE(adb::createArray(map, "A", 1).ok);
    EXPECT_EQ(map["A"]->units.size(), 1u);
    EXPECT_FALSE(adb::removeArray(map, "Missing").ok);
}

// Zero and negative counts both give an array without units, stored as a file of zero bytes.
// Twelve is the highest count; 13 is refused with a message and leaves neither a map entry nor a
// folder.
TEST_F(adbStore, UnitCountsFromZeroToTwelve)
{
    adb::arrMap map;
    ASSERT_TRUE(adb::init(map).ok);
    EXPECT_TRUE(adb::createArray(map, "None", 0).ok);
    EXPECT_TRUE(adb::createArray(map, "Minus", -3).ok);
    EXPECT_EQ(readFile(m_root + "/None/desc.txt"), "");
    EXPECT_TRUE(map["Minus"]->units.empty());
    EXPECT_TRUE(adb::createArray(map, "Twelve", 12).ok);
    const adb::opResult over = adb::createArray(map, "Thirteen", 13);
    EXPECT_FALSE(over.ok);
    EXPECT_FALSE(over.msg.empty());
    EXPECT_EQ(map.count("Thirteen"), 0u);
    EXPECT_FALSE(fs::exists(m_root + "/Thirteen"));
}

TEST_F(adbStore, LoadAllTakesFoldersWithADescOnly)
{
    fs::create_directories(m_root);
    std::ofstream(m_root + "/stray.txt") << record(0, "0", "", "");
    // The records are in reverse order and share group 0, so the load must sort them by cid and
    // the group query for unit 1 must return both.
    writeDesc("Two", record(1, "0", "S/M/b", "./adb/Two/1.json") + record(0, "0", "S/M/a", ""));
    writeDesc("Empty", "");
    writeDesc("Bad\\Name", record(0, "0", "", ""));
    fs::create_directories(m_root + "/NoDesc");
    fs::create_directories(m_root + "/DirDesc/desc.txt");
    // Opening a pipe for reading normally blocks until a writer appears, so a loader that simply
    // opened it would hang this test.
    ASSERT_EQ(mkfifo((m_root + "/Fifo").c_str(), 0600), 0); // a pipe named like an array: no folder
    fs::create_directories(m_root + "/Pipe");
    ASSERT_EQ(mkfifo((m_root + "/Pipe/desc.txt").c_str(), 0600), 0);

    adb::arrMap map;
    testing::internal::CaptureStdout();
    EXPECT_TRUE(adb::init(map).ok);
    const std::string out = testing::internal::GetCapturedStdout();

    // Of the eight entries in the root, only Two and Empty are folders with a readable desc.txt
    // and an allowed name.
    EXPECT_EQ(map.size(), 2u);
    EXPECT_EQ(unitsOf(map["Two"]->units),
              (std::vector<Unit>{{0, 0, "S/M/a", ""}, {1, 0, "S/M/b", "./adb/Two/1.json"}}));
    EXPECT_TRUE(map["Empty"]->units.empty());
    EXPECT_EQ(adb::sameGroupMembers(map, "Two", 1), (std::set<int>{0, 1}));
    // The lines are searched one by one because a directory listing has no fixed order. The tab
    // and line feed are part of the match.
    for (const std::string& line : std::vector<std::string>{
             "****************load adb****************\n", "Find Arr->" + m_root + "/Two/desc.txt\n",
             "\tNo Find Desc: " + m_root + "/NoDesc/desc.txt\n",
             "\tOpen Desc Failed: " + m_root + "/DirDesc/desc.txt\n",
             "\tOpen Desc Failed: " + m_root + "/Pipe/desc.txt\n",
             "\tSkip Arr (name holds a separator or a colon): Bad\\Name\n",
             std::string("[adbSize: 2] ****************load adb finish****************\n\n")})
        EXPECT_NE(out.find(line), std::string::npos) << line << " in\n" << out;
}

TEST_F(adbStore, EmptyOrMissingRootGivesNoArrays)
{
    adb::arrMap map;
    testing::internal::CaptureStdout();
    EXPECT_TRUE(adb::init(map).ok);
    const std::string out = testing::internal::GetCapturedStdout();
    // SetUp did not create the root, so the folder seen here was made by init().
    EXPECT_TRUE(fs::is_directory(m_root));
    EXPECT_TRUE(map.empty());
    EXPECT_NE(out.find("[adbSize: 0] "), std::string::npos);
}

TEST_F(adbStore, RootThatIsAFileLoadsNothing)
{
    std::ofstream(m_root) << "not a folder";
    adb::arrMap map;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(adb::init(map).ok);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(map.empty());
    // Creating an array must fail as well when the root is no folder, and it must not replace the
    // file that stands there.
    EXPECT_FALSE(adb::createArray(map, "A", 1).ok);
    EXPECT_TRUE(map.empty());
    EXPECT_EQ(readFile(m_root), "not a folder");
}

// Both obstacles are placed after init(), so the map does not know the names and the failure has
// to come from the disk step. The array may enter the map only when its desc.txt has been written.
TEST_F(adbStore, FolderOrDescThatCannotBeMadeIsNotEntered)
{
    adb::arrMap map;
    ASSERT_TRUE(adb::init(map).ok);
    std::ofstream(m_root + "/FileNamed") << "x"; // a file where the folder should go
    fs::create_directories(m_root + "/DescIsDir/desc.txt");

    const adb::opResult file = adb::createArray(map, "FileNamed", 2);
    EXPECT_FALSE(file.ok);
    EXPECT_FALSE(file.msg.empty());
    const adb::opResult desc = adb::createArray(map, "DescIsDir", 2);
    EXPECT_FALSE(desc.ok);
    EXPECT_NE(desc.msg.find("desc.txt"), std::string::npos) << desc.msg;
    EXPECT_TRUE(map.empty());
    EXPECT_EQ(readFile(m_root + "/FileNamed"), "x");
}

TEST_F(adbStore, SaveRewritesTheWholeFileAndCopiesShareRecords)
{
    adb::arrMap map;
    ASSERT_TRUE(adb::init(map).ok);
    ASSERT_TRUE(adb::createArray(map, "A", 3).ok);
    // copySlots copies the map but shares the slots: an edit through copy[2] reaches the store,
    // while erase(0) does not.
    adb::slotMap copy = adb::copySlots(map, "A");
    copy[2]->gid = 1; // shared record: the store sees it
    copy[2]->mac = "Speaker/TQ61W/10.0.0.9";
    copy.erase(0);
    EXPECT_EQ(map["A"]->units.size(), 3u); // the map itself is a copy
    EXPECT_EQ(adb::groupMembers(map, "A", 1), (std::set<int>{1, 2}));
    EXPECT_TRUE(adb::saveDesc(map, "A").ok);
    EXPECT_EQ(readFile(m_root + "/A/desc.txt"),
              record(0, "0", "", "") + record(1, "1", "", "") + record(2, "1", "Speaker/TQ61W/10.0.0.9", ""));

    // The array now holds units 1 and 2, and the save writes just those two records. The load then
    // sees cid 0 missing and fills it, which is why three units come back.
    adb::replaceSlots(map, "A", std::move(copy)); // units 1 and 2 remain
    ASSERT_TRUE(adb::saveDesc(map, "A").ok);
    // A second, empty map makes sure the values come from the file and not from memory.
    adb::arrMap again;
    ASSERT_TRUE(adb::loadOne(again, "A").ok);
    EXPECT_EQ(unitsOf(again["A"]->units).size(), 3u); // unit 0 came back as a filled gap
    EXPECT_EQ(adb::slotOf(again, "A", 2)->mac, "Speaker/TQ61W/10.0.0.9");
    EXPECT_FALSE(adb::saveDesc(map, "Missing").ok);
}

TEST_F(adbStore, SaveThatCannotBeWrittenKeepsTheOldFile)
{
    adb::arrMap map;
    ASSERT_TRUE(adb::init(map).ok);
    ASSERT_TRUE(adb::createArray(map, "A", 2).ok);
    const std::string before = readFile(m_root + "/A/desc.txt");
    // Buffered text would be copied into the child and could be printed twice.
    std::cout.flush();
    // The file-size limit applies to a whole process and its hard value cannot be raised again
    // without privileges, so the failing save runs in a child.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A file-size limit below the new text: the write fails part-way.
        signal(SIGXFSZ, SIG_IGN);
        // The limit is in bytes. With SIGXFSZ ignored, a write beyond it returns an error instead
        // of killing the child.
        const rlimit limit{16, 16};
        setrlimit(RLIMIT_FSIZE, &limit);
        adb::slotOf(map, "A", 0)->mac = std::string(200, 'm');
        // _exit ends the child without running the rest of the tests or any exit handlers. The
        // code is inverted: 0 means that the save failed, as wanted.
        _exit(adb::saveDesc(map, "A").ok ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child killed by a signal has no exit code, so this is checked before the code is read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the save reported success";
    EXPECT_EQ(readFile(m_root + "/A/desc.txt"), before);
    EXPECT_FALSE(fs::exists(m_root + "/A/desc.txt.tmp"));
}

// Here the disk itself runs out of room. The store sits on a 64 KiB file system of its own, and
// the test is skipped where none can be set up.
TEST(adbFullDisk, SaveOnAFullDiskKeepsTheOldDesc)
{
    std::string error;
    const bool ran = fakes::SmallTmpfs::run(
        64 * 1024,
        [](const std::string& dir) {
            adb::setRoot(dir + "/adb");
            adb::arrMap map;
            testing::internal::CaptureStdout();
            ASSERT_TRUE(adb::init(map).ok);
            ASSERT_TRUE(adb::createArray(map, "A", 2).ok);
            const std::string before = readFile(dir + "/adb/A/desc.txt");
            const std::string filler = fakes::SmallTmpfs::fill(dir);
            ASSERT_FALSE(filler.empty()) << "the disk did not fill";
            // The failed save leaves this value in memory, so the later save can write it without
            // setting it again.
            adb::slotOf(map, "A", 0)->mac = "Speaker/TQ61W/10.0.0.1";
            EXPECT_FALSE(adb::saveDesc(map, "A").ok);
            EXPECT_EQ(readFile(dir + "/adb/A/desc.txt"), before);
            EXPECT_FALSE(fs::exists(dir + "/adb/A/desc.txt.tmp"));
            // With room again the next save writes the unit.
            ASSERT_EQ(::unlink(filler.c_str()), 0);
            EXPECT_TRUE(adb::saveDesc(map, "A").ok);
            adb::arrMap again;
            EXPECT_TRUE(adb::loadOne(again, "A").ok);
            testing::internal::GetCapturedStdout();
            EXPECT_EQ(adb::slotOf(again, "A", 0)->mac, "Speaker/TQ61W/10.0.0.1");
        },
        error);
    // There is no fixture here to restore the root.
    adb::setRoot("./adb");
    if (!ran)
        GTEST_SKIP() << "no private tmpfs here: " << error;
}

TEST_F(adbStore, LinksInTheStoreAreRefusedAndNothingOutsideIsTouched)
{
    const std::string target = m_dir + "/elsewhere";
    fs::create_directories(target);
    std::ofstream(target + "/desc.txt", std::ios::binary) << record(0, "0", "S/M/x", "");
    std::ofstream(target + "/0.json") << "image";
    fs::create_directories(m_root);
    // One link replaces a whole array folder, the other just the desc.txt inside a real folder;
    // both must be refused, each with its own note.
    fs::create_directory_symlink(target, m_root + "/Linked");
    fs::create_directories(m_root + "/LinkedDesc");
    fs::create_symlink(target + "/desc.txt", m_root + "/LinkedDesc/desc.txt");
    writeDesc("Plain", record(0, "0", "S/M/p", ""));
    // Taken after the link target is filled, or the teardown comparison would report it as new.
    markOutside();

    adb::arrMap map;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(adb::init(map).ok);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(map.count("Linked"), 0u);
    EXPECT_EQ(map.count("LinkedDesc"), 0u);
    EXPECT_EQ(map.count("Plain"), 1u);
    EXPECT_NE(out.find("Skip Arr (symbolic link refused): Linked\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Skip Arr (symbolic link refused): " + m_root + "/LinkedDesc/desc.txt\n"), std::string::npos)
        << out;
    EXPECT_FALSE(adb::loadOne(map, "Linked").ok);

    // Creating an array over the linked folder writes nothing through it.
    testing::internal::CaptureStdout();
    // The name is not in the map, so the refusal has to come from the link found on disk and not
    // from the check for existing names.
    EXPECT_FALSE(adb::createArray(map, "Linked", 2).ok);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("symbolic link refused"), std::string::npos);
    EXPECT_EQ(map.count("Linked"), 0u);

    // A loaded folder swapped for a link afterwards: no save through it; removing drops the link alone.
    fs::rename(m_root + "/Plain", m_dir + "/plain-moved");
    fs::create_directory_symlink(target, m_root + "/Plain");
    // The moved folder now lies outside the root as well, so the record is taken again.
    markOutside();
    EXPECT_FALSE(adb::saveDesc(map, "Plain").ok);
    EXPECT_TRUE(adb::removeArray(map, "Plain").ok);
    // symlink_status looks at the link itself; a plain exists() would follow it and also answer
    // false for a link whose target is gone.
    EXPECT_FALSE(fs::exists(fs::symlink_status(m_root + "/Plain")));
    // A removal that followed the link would have deleted this file.
    EXPECT_EQ(readFile(target + "/0.json"), "image");
}

TEST_F(adbStore, HugeDescLogsASummaryNotItsLines)
{
    // Far more lines than any output should carry: valid records, bad ones and noise.
    std::string text;
    // Each round adds a good record, a bad cid and a noise line, over a million bytes in all.
    // Later records replace earlier ones with the same cid: the last i below 20000 with i % 12 ==
    // 11 is 19991, the mac expected below.
    for (int i = 0; i < 20000; ++i)
        text += record(i % 12, std::to_string(i % 12), "S/M/" + std::to_string(i), "") +
                "cid:x\nnoise:" + std::to_string(i) + "\n";
    writeDesc("Big", text);
    adb::arrMap map;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(adb::init(map).ok);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(map.count("Big"), 1u);
    EXPECT_EQ(map["Big"]->units.size(), 12u);
    EXPECT_EQ(adb::slotOf(map, "Big", 11)->mac, "S/M/19991");
    // The 20000 bad cids could each cause a note, so the output stays this small only if notes are
    // capped and the rest summed up.
    EXPECT_LT(out.size(), 4096u) << out.substr(0, 4096);
    EXPECT_NE(out.find("\tLoaded 12 units from " + std::to_string(text.size()) + " bytes\n"), std::string::npos) << out;
    EXPECT_NE(out.find("more notes not shown"), std::string::npos) << out;
    EXPECT_EQ(out.find("noise"), std::string::npos) << "lines are echoed";
}

} // namespace
