// The README names only what is there: folders of the tree, scripts, the working folder's files,
// the fake programs' options, the environment the programs read, the LN model names of the GUI.
#include <gtest/gtest.h>

#include "backends/toviklib/ln/LnModels.h"

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path g_root(VELMORA_SOURCE_DIR);

// A file that cannot be opened comes back as an empty string rather than an error, so a test has
// to check for emptiness itself before it trusts a search in the text.
std::string readText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

std::string readme()
{
    return readText(g_root / "README.md");
}

// From a "## " or "### " heading up to the next heading of that level or above.
std::string section(const std::string& text, const std::string& heading)
{
    // The newline after the heading makes the match end with the line: "## Source" does not find
    // "## Source layout". When nothing matches the result is empty, which the callers assert
    // against.
    const std::size_t begin = text.find(heading + "\n");
    if (begin == std::string::npos)
        return {};
    // The level keeps its trailing space, "## " for instance, so its size less one is the number
    // of hashes: 3 - 1 = 2.
    const std::string level = heading.substr(0, heading.find(' ') + 1);
    std::size_t end = begin + 1;
    while ((end = text.find("\n#", end)) != std::string::npos) {
        // `end` is at the newline, so the hashes are counted from end + 1. Under a "## " heading,
        // "\n### Sub" counts 3 and stays inside the section, while "\n## Next" counts 2 and ends
        // it.
        const std::size_t hashes = text.find_first_not_of('#', end + 1) - (end + 1);
        if (hashes <= level.size() - 1)
            break;
        // Step past this newline, or the next search would find the same heading again and never
        // finish.
        ++end;
    }
    // The heading itself is part of the result. The last section has no heading after it and runs
    // to the end of the text.
    return text.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

// A set merges repeated names, so the sizes checked below count distinct names. The result holds
// copies, so a range-for may pass a temporary regex or text: neither is needed once the call has
// returned.
std::set<std::string> matches(const std::string& text, const std::regex& pattern, int group = 0)
{
    std::set<std::string> out;
    // A default-constructed iterator is the end marker of the regex iteration.
    for (std::sregex_iterator it(text.begin(), text.end(), pattern), stop; it != stop; ++it)
        out.insert((*it)[group].str());
    return out;
}

// The standard error output of a program run with these arguments.
std::string errorsOf(const std::string& command)
{
    std::string out;
    // The order of the redirections matters: standard error is first pointed at the pipe, then
    // standard output alone is sent to /dev/null. The other way round both would be thrown away.
    FILE* p = ::popen((command + " 2>&1 >/dev/null").c_str(), "r");
    if (p == nullptr)
        return out;
    char buf[4096];
    std::size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    ::pclose(p);
    // The exit status is not passed on; a program that failed to start shows only through what the
    // shell printed, or through an empty text.
    return out;
}

} // namespace

TEST(Readme, SourceLayoutNamesOnlyFoldersOfTheTree)
{
    const std::string text = readme();
    ASSERT_FALSE(text.empty());
    const std::string layout = section(text, "## Source layout");
    ASSERT_FALSE(layout.empty());

    // A folder is named from the root or from the folder it is described under.
    const fs::path bases[] = {g_root, g_root / "orvikview", g_root / "orvikview/app", g_root / "backends",
                              g_root / "backends/sevralib"};
    // Only names in backticks that end in a slash count as folders; group 1 drops the backticks,
    // so `backends/` in the README gives backends/.
    static const std::regex g_folder("`([A-Za-z0-9_./<>-]+/)`");
    const auto folders = matches(layout, g_folder, 1);
    for (const std::string& folder : folders) {
        bool found = false;
        for (const fs::path& base : bases)
            found = found || fs::is_directory(base / folder);
        EXPECT_TRUE(found) << "README names " << folder << ", which is not in the tree";
    }
    // A guard for the pattern itself: were the README's notation to change so that nothing
    // matched, the loop above would pass without checking anything.
    EXPECT_GT(folders.size(), 3u);
}

TEST(Readme, ScriptsAndTestScriptsItNamesExist)
{
    const std::string text = readme();
    // A dot belongs to the name, so in the README a full stop must not follow a script's name
    // directly; a closing backtick ends it.
    const auto scripts = matches(text, std::regex("scripts/[A-Za-z0-9_.]+"));
    for (const std::string& s : scripts) {
        const fs::path path = g_root / s;
        EXPECT_TRUE(fs::is_regular_file(path)) << "README names " << s;
        // A name without an extension is taken for a command and must be executable by its owner.
        // One with an extension only has to exist.
        if (s.find('.') == std::string::npos) {
            EXPECT_NE(fs::status(path).permissions() & fs::perms::owner_exec, fs::perms::none)
                << s << " is not executable";
        }
    }
    EXPECT_TRUE(scripts.count("scripts/try") && scripts.count("scripts/run") && scripts.count("scripts/test"));
    // The layout lists the scripts by name.
    for (const char* name : {"`run`", "`try`", "`test`", "`deps`"})
        EXPECT_NE(section(text, "## Source layout").find(name), std::string::npos) << name;
    // Slashes are allowed here, unlike in the pattern for scripts/, so test scripts in deeper
    // folders are found too.
    for (const std::string& t : matches(text, std::regex("tests/[A-Za-z0-9_/]+\\.sh")))
        EXPECT_TRUE(fs::is_regular_file(g_root / t)) << "README names " << t;
}

TEST(Readme, WorkingFolderHoldsWhatItNames)
{
    const std::string folder = section(readme(), "## Working folder");
    ASSERT_FALSE(folder.empty());
    const fs::path app(VELMORA_APP_DIR);
    // Programs and files the build lays out; the settings file and the logs come at run time.
    const auto paths = matches(folder, std::regex("`((backends|logs|coreDump|adb)[A-Za-z0-9_./-]*)`"), 1);
    int laidOut = 0;
    for (const std::string& p : paths) {
        // The logs/ folder itself has to be there after the build, but a path below it is skipped,
        // since rfind at position 0 is a test for "starts with".
        if (p.find("cfg_orvik.ini") != std::string::npos || p.find("<") != std::string::npos ||
            (p.rfind("logs/", 0) == 0 && p != "logs/"))
            continue;
        ++laidOut;
        EXPECT_TRUE(fs::exists(app / p)) << "README says the build lays out " << p << " in " << app;
    }
    // The check in the other direction: the loop above proves that what is named exists, this one
    // that these programs are named at all.
    for (const char* program : {"backends/sevralib/sevra", "backends/toviklib/tovik", "backends/braellib/brael"})
        EXPECT_TRUE(paths.count(program)) << "README's working folder leaves out " << program;
    // At least seven distinct paths must have survived the skips, or the section or the pattern
    // has lost its content.
    EXPECT_GE(laidOut, 7);
}

TEST(Readme, FakeProgramsTakeTheOptionsItShows)
{
    const std::string trying = section(readme(), "### Trying the suite against fake units");
    ASSERT_FALSE(trying.empty());
    // Wrapped lines of a list item or a command continue the line before.
    const std::string joined = std::regex_replace(trying, std::regex("\\\\?\n  +"), " ");
    for (const std::string tool : {"fake_tq_units", "fake_ln_device", "stream_announcer"}) {
        SCOPED_TRACE(tool);
        const fs::path program = fs::path(VELMORA_BINARY_DIR) / "tools" / tool;
        ASSERT_TRUE(fs::exists(program)) << program;
        // Only standard error is captured, so the tools have to print their help there for the
        // next check to hold.
        const std::string usage = errorsOf(program.string() + " --help");
        ASSERT_NE(usage.find("usage: " + tool), std::string::npos) << usage;
        // Every option written after the tool's name up to the end of that command.
        static const std::regex g_option("--[a-z]+");
        int options = 0;
        // Each mention of the tool is looked at separately, starting one character after the last
        // one found.
        for (std::size_t at = joined.find(tool); at != std::string::npos; at = joined.find(tool, at + 1)) {
            // A command ends at a backtick, an ampersand, a semicolon or a line end. Without this
            // cut, options of the next program on the line would be charged to this tool.
            const std::size_t end = joined.find_first_of("`&;\n", at);
            const std::string command = joined.substr(at, end == std::string::npos ? std::string::npos : end - at);
            for (const std::string& option : matches(command, g_option)) {
                ++options;
                // The two leading blanks demand an indented entry in the usage text, so an option
                // merely mentioned in a sentence does not count.
                EXPECT_NE(usage.find("  " + option), std::string::npos) << option << " in \"" << command << "\"";
            }
        }
        // The count runs over all mentions, so an option used in two commands counts twice.
        EXPECT_GE(options, 3);
    }
}

TEST(Readme, EnvironmentItNamesIsReadAndTheTryCommandsIsNamed)
{
    const std::string text = readme();
    std::string sources;
    for (const char* dir : {"common", "platform", "backends", "orvikview", "tests/support"}) {
        std::error_code ec;
        // With the error code a folder that cannot be opened gives an empty range instead of an
        // exception.
        for (const auto& e : fs::recursive_directory_iterator(g_root / dir, ec))
            if (e.is_regular_file() && (e.path().extension() == ".cpp" || e.path().extension() == ".h"))
                sources += readText(e.path());
    }
    // The last character must be a letter, so a trailing underscore is left out: "VELMORA_LOG_"
    // would give VELMORA_LOG.
    static const std::regex g_variable("VELMORA_[A-Z_]+[A-Z]");
    const auto named = matches(text, g_variable);
    // Build options and the scripts' own variables count too.
    const std::string scripts = readText(g_root / "scripts/run") + readText(g_root / "scripts/try") +
                                readText(g_root / "scripts/test") + readText(g_root / "CMakeLists.txt") +
                                readText(g_root / "cmake/Velmora.cmake");
    for (const std::string& v : named)
        EXPECT_TRUE(sources.find(v) != std::string::npos || scripts.find(v) != std::string::npos)
            << "README names " << v << ", which no program or script reads";
    // What scripts/try hands the programs, the README tells.
    for (const std::string& v : matches(readText(g_root / "scripts/try"), std::regex("export (VELMORA_[A-Z_]+)="), 1))
        EXPECT_TRUE(named.count(v)) << "scripts/try sets " << v << ", which the README does not name";
    EXPECT_TRUE(named.count("VELMORA_BUILD_JOBS"));
}

TEST(Readme, LnModelsUnderTheNamesTheGuiShows)
{
    const std::string text = readme();
    // Both values of `form` are asked for, so the README has to carry the names of either list.
    for (int form : {0, 1})
        for (const std::string& name : tovik::modelNames(form))
            EXPECT_NE(text.find(name), std::string::npos) << "README leaves out the model name " << name;
    EXPECT_NE(text.find("[backend_zelmar_ln_lang_idx]"), std::string::npos);
}

TEST(Readme, HelpDocumentsItSaysAreMissingAreTheOnesTheGuiOpens)
{
    const std::string notDone = section(readme(), "## What this system does not do on this platform");
    ASSERT_NE(notDone.find("Help > Doc"), std::string::npos);
    // The help documents are the family table's.
    const std::string shell = readText(g_root / "orvikview/app/shell/DeviceFamilies.cpp");
    const auto documents = matches(notDone, std::regex("backends/PDF/[A-Za-z0-9]+\\.pdf"));
    // Comparing the sets works both ways: a document added to or removed from the family table has
    // to be followed in the README.
    EXPECT_EQ(documents, matches(shell, std::regex("backends/PDF/[A-Za-z0-9]+\\.pdf")));
    // Once the build lays out one of these documents this fails, and the README's statement has to
    // go with it.
    for (const std::string& d : documents)
        EXPECT_FALSE(fs::exists(fs::path(VELMORA_APP_DIR) / d)) << d << " is laid out after all";
}
