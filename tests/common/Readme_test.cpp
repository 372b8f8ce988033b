// The README's source layout names only folders that exist in the tree.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

TEST(Readme, SourceLayoutNamesOnlyFoldersOfTheTree)
{
    const fs::path root(VELMORA_SOURCE_DIR);
    std::ifstream in(root / "README.md");
    ASSERT_TRUE(in);
    std::stringstream all;
    all << in.rdbuf();
    const std::string text = all.str();
    const std::size_t begin = text.find("## Source layout");
    ASSERT_NE(begin, std::string::npos);
    const std::size_t end = text.find("\n## ", begin + 1);
    const std::string section = text.substr(begin, end == std::string::npos ? std::string::npos : end - begin);

    // A folder is named from the root or from the folder it is described under.
    const fs::path bases[] = {root, root / "orvikview", root / "orvikview/app", root / "backends",
                              root / "backends/sevralib"};
    static const std::regex g_folder("`([A-Za-z0-9_./<>-]+/)`");
    int named = 0;
    for (std::sregex_iterator it(section.begin(), section.end(), g_folder), stop; it != stop; ++it) {
        const std::string folder = (*it)[1].str();
        ++named;
        bool found = false;
        for (const fs::path& base : bases)
            found = found || fs::is_directory(base / folder);
        EXPECT_TRUE(found) << "README names " << folder << ", which is not in the tree";
    }
    EXPECT_GT(named, 3);
}

} // namespace
