/*
 * Checks how the settings store reads, interprets and saves its text format, in which a bracketed
 * line is a key and the lines after it hold its value. Most tests put text at the main or fallback
 * path, construct an AppConfig over both, change entries through value() or setLang(), then
 * compare getters or the bytes on disk. The settings fixtures go through readText() and
 * formatText() instead, with no file at either path. The last tests make save() fail by different
 * means; where an older file exists, it must keep its bytes.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/AppConfig.h"
#include "tests/support/SmallTmpfs.h"
#include "tests/support/TempFolderTest.h"

namespace fs = std::filesystem;

namespace {

// The parent folder is made first because an ofstream creates none and the fixture leaves
// backends/ absent. The temporary stream closes at the end of its statement, so the text is
// complete on disk before the caller constructs an AppConfig.
void writeFile(const std::string& path, const std::string& text)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Keys that a store holds without any file, in byte order ("]" sorts before "_", so
// "[backend_zelmar_ln]" precedes its longer relatives). One test walks this array to build the
// exact saved file, so a new key must be added at its sorted place.
const char* const g_keys[] = {
    "[aes67_enable]",
    "[app_h]",
    "[app_w]",
    "[array_enable]",
    "[backend_sevra_tq]",
    "[backend_zelmar_ln]",
    "[backend_zelmar_ln_lang_idx]",
    "[backend_zelmar_ln_vol_ms]",
    "[backend_zelmar_ln_vol_start]",
    "[detach_exe]",
    "[font_pt]",
    "[lang]",
    "[select_ip_with_dhcp]",
};

// A working folder of its own: <tmp>/backends/cfg_orvik.ini with the fallback <tmp>/cfg_orvik.ini.
class AppConfigTest : public TempFolderTest
{
protected:
    AppConfigTest() : TempFolderTest("cfg") {}

    // Names the two paths but creates neither, so a test starts without settings files until it
    // calls writeFile().
    void SetUp() override
    {
        TempFolderTest::SetUp();
        m_path = m_dir + "/backends/cfg_orvik.ini";
        m_fallback = m_dir + "/cfg_orvik.ini";
    }

    // Target of save(), even when the values were read from the fallback.
    std::string m_path;
    // Consulted when nothing exists at m_path; save() must leave it as it is.
    std::string m_fallback;
};

} // namespace

TEST_F(AppConfigTest, NoFileGivesDefaultsAndWritesNothingUntilSaved)
{
    AppConfig cfg(m_path, m_fallback);
    EXPECT_EQ(cfg.values().size(), std::size(g_keys));
    EXPECT_EQ(cfg.value("[app_w]"), "800");
    EXPECT_EQ(cfg.value("[backend_zelmar_ln_vol_ms]"), "300");
    EXPECT_EQ(cfg.value("[detach_exe]"), "0");
    // Construction and lookups must not touch the disk, so not even the backends folder may have
    // appeared yet.
    EXPECT_FALSE(fs::exists(m_path));
    EXPECT_FALSE(fs::exists(m_dir + "/backends"));

    ASSERT_TRUE(cfg.save()); // creates the folder
    // Saved layout is key line, value line, empty line, with keys in sorted order; the first three
    // entries are enough to pin it.
    const std::string head = "[aes67_enable]\n1\n\n[app_h]\n600\n\n[app_w]\n800\n\n";
    EXPECT_EQ(readFile(m_path).substr(0, head.size()), head);
}

TEST_F(AppConfigTest, FileWithOnlyLanguageKeepsOtherDefaultsAndSaveWritesAllKeys)
{
    // A partial file overrides just what it names. The unknown key must survive the save, and it
    // sorts after all of g_keys, which is why it is appended last to the expected text.
    writeFile(m_path, "[lang]\n0\n\n[zz_custom]\nkept value\n");
    AppConfig cfg(m_path, m_fallback);
    EXPECT_EQ(cfg.lang(), 0);
    EXPECT_EQ(cfg.text(3), "保存预设(%1)号");
    EXPECT_EQ(cfg.fontPt(), 9);
    ASSERT_TRUE(cfg.save());

    std::string expected;
    for (const char* k : g_keys) {
        const std::string key = k;
        // For "[app_w]" this appends "[app_w]\n800\n\n". Only "[lang]" departs from its default,
        // since the file set it to 0.
        expected +=
            key + "\n" + (key == "[lang]" ? std::string("0") : std::to_string(AppConfig::defaultOf(key))) + "\n\n";
    }
    expected += "[zz_custom]\nkept value\n\n";
    EXPECT_EQ(readFile(m_path), expected);
}

TEST_F(AppConfigTest, ReadingRules)
{
    struct Case {
        const char* file;
        const char* key;
        const char* value;
    };
    const Case cases[] = {
        {"[font_pt]\n[lang]\n0\n", "[font_pt]", "9"}, // key followed by a key keeps its default
        {"[font_pt]\n[lang]\n0\n", "[lang]", "0"},
        {"[app_w]\n\n\n1024\n", "[app_w]", "1024"},   // empty lines between key and value
        {"[app_w]\n1\n2\n", "[app_w]", "2"},          // the last value line wins
        {"orphan\n[app_w]\n5\n", "", "orphan"},       // a value before any key
        {"[app_h]\r\n700\r\n\r\n", "[app_h]", "700"}, // written on Windows
        {"[app_h]\n 700 \n", "[app_h]", " 700 "},     // value kept as the line holds it
        {"[lang]", "[lang]", "1"},                    // no final line feed, no value
        {"[new key]\nx y\n", "[new key]", "x y"},
    };
    for (const auto& c : cases) {
        // Each case truncates the file and builds a new store, so no value from the previous row
        // can leak into this one.
        writeFile(m_path, c.file);
        AppConfig cfg(m_path, m_fallback);
        // Text ahead of the first key is filed under the empty key, hence the "" lookup for
        // "orphan".
        EXPECT_EQ(cfg.value(c.key), c.value) << c.file;
    }
}

TEST_F(AppConfigTest, FallbackFileIsReadButSaveGoesToMainPath)
{
    writeFile(m_fallback, "[backend_zelmar_ln_vol_ms]\n150\n");
    AppConfig cfg(m_path, m_fallback);
    EXPECT_EQ(cfg.intValue("[backend_zelmar_ln_vol_ms]"), 150);
    EXPECT_EQ(cfg.path(), m_path);
    ASSERT_TRUE(cfg.save());
    EXPECT_NE(readFile(m_path).find("[backend_zelmar_ln_vol_ms]\n150\n\n"), std::string::npos);
    // Reading from the fallback must not turn it into the save target: its bytes stay the same
    // while the main file gains the full set of keys.
    EXPECT_EQ(readFile(m_fallback), "[backend_zelmar_ln_vol_ms]\n150\n");

    // Once the main file exists it wins over the fallback.
    writeFile(m_fallback, "[backend_zelmar_ln_vol_ms]\n99\n");
    AppConfig again(m_path, m_fallback);
    EXPECT_EQ(again.intValue("[backend_zelmar_ln_vol_ms]"), 150);
}

TEST_F(AppConfigTest, StatusTexts)
{
    struct Case {
        const char* lang;
        int number;
        const char* text;
    };
    const Case cases[] = {
        {"1", 3, "Saved Preset (%1)"},
        {"1", 0, "Export To (%1)"},
        {"1", 13, "(%1) Getting data!!!"},
        {"0", 4, "预设另存(%1)号->(%2)号"},
        {"0", 12, "(%1)已离线, 请重新搜索!!!"},
        {"2", 3, ""},  // no such language
        {"1", 14, ""}, // no such number
        {"1", -1, ""},
        {"bad", 8, "Recall Timeout!!!"}, // unreadable language falls back to English
    };
    AppConfig cfg(m_path, m_fallback);
    for (const auto& c : cases) {
        // value() hands out a reference to the raw text, so a row can store a language that
        // setLang(), which takes a number, could not express.
        cfg.value("[lang]") = c.lang;
        const std::string_view t = cfg.text(c.number);
        EXPECT_EQ(t, c.text) << c.lang << " " << c.number;
        // This must hold for the empty results too, so an unknown number has to yield a view onto
        // a real empty string; a default-constructed string_view has a null data().
        EXPECT_EQ(t.data()[t.size()], '\0') << "callers read it as a C string";
    }
    cfg.setLang(0);
    EXPECT_EQ(cfg.value("[lang]"), "0");
}

TEST_F(AppConfigTest, IntegerGettersFallBackToDefaultOnBadValues)
{
    struct Case {
        const char* text;
        int fontPt;
    };
    // Leading blanks and one sign are accepted and parsing stops at the first non-digit, so "15px"
    // gives 15. With no digits, a second sign or a value outside int, the default 9 is returned:
    // 2147483647 still fits, 2147483648 does not.
    const Case cases[] = {
        {"12", 12},
        {"  14", 14},
        {"15px", 15},
        {"-3", -3},
        {"+7", 7},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483648},
        {"large", 9},
        {"", 9},
        {"2147483648", 9},
        {"-99999999999", 9},
        {"+-4", 9},
        {"--4", 9},
        {"- 4", 9},
        {"\t\r 8", 8},
    };
    AppConfig cfg(m_path, m_fallback);
    for (const auto& c : cases) {
        // The getter must parse the current text on each call, since one store serves all rows and
        // only the raw value changes.
        cfg.value("[font_pt]") = c.text;
        EXPECT_EQ(cfg.fontPt(), c.fontPt) << "'" << c.text << "'";
    }
    cfg.value("[aes67_enable]") = "off";
    EXPECT_TRUE(cfg.aes67Enable()); // default 1
    cfg.value("[aes67_enable]") = "0";
    EXPECT_FALSE(cfg.aes67Enable());
    cfg.value("[detach_exe]") = "yes";
    EXPECT_EQ(cfg.detachExe(), 0);
    // A key without a default has nothing to fall back on, so the integer is 0.
    EXPECT_EQ(cfg.intValue("[not a key]"), 0);
}

TEST_F(AppConfigTest, EverySettingsFixtureReadsAsSavedAndWritesBackAlike)
{
    // The same files seed the settings reader's fuzz target. Rows: file, key, the integer read.
    struct Expect {
        const char* file;
        const char* key;
        int value;
    };
    const Expect expected[] = {
        {"lang_only.ini", "[lang]", 0},
        {"lang_only.ini", "[app_w]", 800},
        {"windows_crlf.ini", "[app_w]", 1280},
        {"windows_crlf.ini", "[lang]", 0},
        {"text_mode_crcrlf.ini", "[app_w]", 1024}, // CR CR LF: no CR is left on the key or value
        {"text_mode_crcrlf.ini", "[font_pt]", 11},
        {"key_without_value.ini", "[app_w]", 800},
        {"key_without_value.ini", "[app_h]", 700},
        {"value_before_key.ini", "[lang]", 0},
        {"bad_numbers.ini", "[font_pt]", 9},
        {"bad_numbers.ini", "[app_w]", 800},
        {"bad_numbers.ini", "[app_h]", 640},
        {"bad_numbers.ini", "[detach_exe]", 0},
        {"saved_by_the_gui.ini", "[backend_zelmar_ln_vol_ms]", 300},
        {"no_final_line_feed.ini", "[lang]", 0},
    };
    const std::string dir = std::string(VELMORA_SOURCE_DIR) + "/tests/data/settings/";
    std::set<std::string> checked;
    for (const Expect& e : expected) {
        AppConfig cfg(m_path, m_fallback);
        // Neither path has a file here, so a key the fixture omits keeps its default, as "[app_w]"
        // stays 800 for lang_only.ini.
        cfg.readText(readFile(dir + e.file));
        EXPECT_EQ(cfg.intValue(e.key), e.value) << e.file << " " << e.key;
        checked.insert(e.file);
    }
    int files = 0;
    // The second pass goes over the folder rather than the table, so a fixture added without a row
    // above is reported.
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        ++files;
        EXPECT_EQ(checked.count(name), 1u) << "fixture without an expectation: " << name;
        AppConfig cfg(m_path, m_fallback);
        cfg.readText(readFile(entry.path().string()));
        for (const auto& [key, value] : cfg.values())
            EXPECT_TRUE(value.empty() || value.back() != '\r') << name << " " << key;
        // Formatting and reading again must give the same map, including unknown keys and text
        // stored under the empty key.
        AppConfig again(m_path, m_fallback);
        again.readText(cfg.formatText());
        EXPECT_EQ(again.values(), cfg.values()) << name << ": reads back as written";
    }
    // Together with the lookup in the loop, equal counts mean that table and folder name the same
    // files; a row whose fixture was deleted makes them differ.
    EXPECT_EQ(files, static_cast<int>(checked.size()));
    AppConfig stray(m_path, m_fallback);
    stray.readText(readFile(dir + "value_before_key.ini"));
    EXPECT_EQ(stray.value(""), "stray line");
    AppConfig saved(m_path, m_fallback);
    saved.readText(readFile(dir + "saved_by_the_gui.ini"));
    // This fixture is already in saved form, so reading and formatting it must reproduce it byte
    // for byte.
    EXPECT_EQ(saved.formatText(), readFile(dir + "saved_by_the_gui.ini"));
}

TEST_F(AppConfigTest, SaveRoundTripsAndLeavesNoTemporary)
{
    writeFile(m_path, "[app_w]\n1\n");
    AppConfig cfg(m_path, m_fallback);
    cfg.value("[app_w]") = "1280";
    // Assigning through value() creates an entry that did not exist, and its inner space must
    // survive the round trip.
    cfg.value("[extra]") = "a b";
    ASSERT_TRUE(cfg.save());
    AppConfig reread(m_path, m_fallback);
    EXPECT_EQ(reread.values(), cfg.values());
    EXPECT_FALSE(fs::exists(m_path + ".tmp"));
}

TEST_F(AppConfigTest, FailedSaveKeepsTheOldFile)
{
    writeFile(m_path, "[lang]\n0\n");
    AppConfig cfg(m_path, m_fallback);
    cfg.setLang(1);
    // A folder at the temporary's name makes opening it for writing fail, so the save has to give
    // up before it replaces the main file.
    fs::create_directories(m_path + ".tmp"); // the temporary cannot be created
    EXPECT_FALSE(cfg.save());
    EXPECT_EQ(readFile(m_path), "[lang]\n0\n");
    EXPECT_EQ(cfg.value("[lang]"), "1"); // memory unchanged
}

TEST_F(AppConfigTest, FullDiskDuringSaveKeepsTheOldFile)
{
    const std::string old = "[lang]\n0\n";
    writeFile(m_path, old);
    // A child whose file-size limit stands in for a full disk; writes past it fail with EFBIG.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // By default SIGXFSZ would kill the child at the limit; ignoring it lets the write return
        // an error that save() can report.
        std::signal(SIGXFSZ, SIG_IGN);
        AppConfig cfg(m_path, m_fallback);
        // 64 KiB against a limit of 16 KiB, so the text cannot fit whatever the other entries
        // take.
        cfg.value("[big]") = std::string(64 * 1024, 'x');
        rlimit lim{16 * 1024, 16 * 1024};
        setrlimit(RLIMIT_FSIZE, &lim);
        // Exit code 0 means save() returned false, as wanted. _exit ends the child without running
        // the test program's exit handlers, and the lowered limit disappears with it.
        _exit(cfg.save() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "save must report the failed write";
    EXPECT_EQ(readFile(m_path), old);
    // The write fails after the temporary was opened, so save() must also remove the partial file.
    EXPECT_FALSE(fs::exists(m_path + ".tmp"));
}

TEST_F(AppConfigTest, SaveOnAFullDiskKeepsTheOldFile)
{
    std::string error;
    const bool ran = fakes::SmallTmpfs::run(
        64 * 1024,
        [this](const std::string& dir) {
            const std::string path = dir + "/backends/cfg_orvik.ini";
            const std::string old = "[lang]\n0\n\n[app_w]\n1024\n\n";
            // Written before the disk is filled, so the old file is complete and only the save
            // runs out of room.
            writeFile(path, old);
            AppConfig cfg(path, m_fallback);
            cfg.setLang(1);
            const std::string filler = fakes::SmallTmpfs::fill(dir);
            ASSERT_FALSE(filler.empty()) << "the disk did not fill";
            EXPECT_FALSE(cfg.save());
            EXPECT_EQ(readFile(path), old);
            EXPECT_FALSE(fs::exists(path + ".tmp"));
            // With room again the same store saves.
            ASSERT_EQ(::unlink(filler.c_str()), 0);
            // The failed save must leave the new language in memory: the retry succeeds without
            // setting it again, and a fresh store then reads 1.
            EXPECT_TRUE(cfg.save());
            EXPECT_EQ(AppConfig(path, m_fallback).lang(), 1);
        },
        error);
    // Being unable to set up the small disk says nothing about AppConfig, so the test is skipped
    // rather than failed.
    if (!ran)
        GTEST_SKIP() << "no private tmpfs here: " << error;
}

TEST_F(AppConfigTest, UnwritableFolderIsReportedNotFatal)
{
    // A regular file where a folder is needed makes creating the parent impossible; construction
    // must still work and save() must return false instead of throwing.
    writeFile(m_dir + "/blocker", "file in the folder's place");
    AppConfig cfg(m_dir + "/blocker/cfg_orvik.ini", m_fallback);
    EXPECT_FALSE(cfg.save());
}
