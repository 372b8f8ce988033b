// The GUI's layers include only downwards: base (app/ minus shell/) <- controls <- views <- pages,
// project <- shell; only the shell includes the backend server's folder (app/link/).
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

enum class Layer { Base, Controls, Views, Pages, Project, Shell };

const char* nameOf(Layer l)
{
    switch (l) {
        case Layer::Base: return "base";
        case Layer::Controls: return "controls";
        case Layer::Views: return "views";
        case Layer::Pages: return "pages";
        case Layer::Project: return "project";
        case Layer::Shell: return "shell";
    }
    return "?";
}

int rankOf(Layer l)
{
    switch (l) {
        case Layer::Base: return 0;
        case Layer::Controls: return 1;
        case Layer::Views: return 2;
        case Layer::Pages:
        case Layer::Project: return 3;
        case Layer::Shell: return 4;
    }
    return 0;
}

bool startsWith(const std::string& s, const std::string& prefix)
{
    return s.compare(0, prefix.size(), prefix) == 0;
}

// Layer of a path relative to the source root ("orvikview/views/viewFir.h"); none outside the GUI.
std::optional<Layer> layerOf(const std::string& path)
{
    if (startsWith(path, "orvikview/app/shell/"))
        return Layer::Shell;
    if (startsWith(path, "orvikview/app/") || startsWith(path, "orvikview/resource/"))
        return Layer::Base;
    if (startsWith(path, "orvikview/controls/"))
        return Layer::Controls;
    if (startsWith(path, "orvikview/views/"))
        return Layer::Views;
    if (startsWith(path, "orvikview/pages/"))
        return Layer::Pages;
    if (startsWith(path, "orvikview/project/"))
        return Layer::Project;
    return std::nullopt;
}

// Why `from` may not include `to` (both relative to the source root); empty when it may.
std::string includeFault(const std::string& from, const std::string& to)
{
    const std::optional<Layer> a = layerOf(from);
    const std::optional<Layer> b = layerOf(to);
    if (!a || !b)
        return {};
    if (startsWith(to, "orvikview/app/link/") && *a != Layer::Shell && !startsWith(from, "orvikview/app/link/"))
        return "only the shell includes the backend server's folder app/link/";
    if (rankOf(*b) > rankOf(*a))
        return std::string(nameOf(*a)) + " sits below " + nameOf(*b);
    if (rankOf(*b) == rankOf(*a) && *a != *b)
        return std::string(nameOf(*a)) + " and " + nameOf(*b) + " are side by side";
    return {};
}

// The quoted includes of one file, each resolved to a path relative to the source root.
std::vector<std::pair<int, std::string>> includesOf(const fs::path& root, const fs::path& file)
{
    static const std::regex g_include(R"re(^\s*#\s*include\s*"([^"]+)")re");
    std::vector<std::pair<int, std::string>> out;
    std::ifstream in(file);
    std::string line;
    int lineNo = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        std::smatch m;
        if (!std::regex_search(line, m, g_include))
            continue;
        const std::string target = m[1].str();
        fs::path resolved = fs::path(target);
        // A path from the root as the tree writes them, else one beside the including file.
        if (!fs::exists(root / resolved))
            resolved = fs::relative(fs::weakly_canonical(file.parent_path() / target), root);
        out.emplace_back(lineNo, resolved.generic_string());
    }
    return out;
}

TEST(IncludeDirection, RuleTable)
{
    struct Case {
        const char* from;
        const char* to;
        bool allowed;
    };
    const Case cases[] = {
        {"orvikview/controls/q_push_finger.h", "orvikview/app/kit/MsgBox.h", true}, // down to base
        {"orvikview/controls/a.cpp", "orvikview/controls/b.h", true},               // own layer
        {"orvikview/controls/a.cpp", "orvikview/views/viewFir.h", false},           // up a layer
        {"orvikview/controls/a.cpp", "orvikview/pages/sPage.h", false},
        {"orvikview/controls/a.cpp", "orvikview/project/xItem.h", false},
        {"orvikview/controls/a.cpp", "orvikview/app/link/rtSvr.h", false},      // server from a control
        {"orvikview/controls/a.cpp", "orvikview/app/link/LinkSocket.h", false}, // nothing of link/ either
        {"orvikview/controls/a.cpp", "orvikview/app/kit/TextBytes.h", true},    // text bytes sit in the kit
        {"orvikview/views/viewFir.cpp", "orvikview/controls/a.h", true},
        {"orvikview/views/viewFir.cpp", "orvikview/app/link/rtSvr.h", false},      // server from a block view
        {"orvikview/views/dlgRoute.h", "orvikview/app/kit/LinkMetaTypes.h", true}, // the signals' types, in the kit
        {"orvikview/views/viewFir.cpp", "orvikview/pages/sPage.h", false},
        {"orvikview/views/viewFir.cpp", "orvikview/project/xItem.h", false},
        {"orvikview/pages/sPage.cpp", "orvikview/app/link/rtSvr.h", false}, // pages emit; the shell's hookers bind
        {"orvikview/pages/sPage.cpp", "orvikview/app/link/LinkEvents.h", false},
        {"orvikview/pages/sPage.cpp", "orvikview/app/kit/TextBytes.h", true},
        {"orvikview/project/xItem.cpp", "orvikview/app/link/rtSvrCore.h", false},
        {"orvikview/app/kit/MsgBox.cpp", "orvikview/app/link/rtSvr.h", false}, // the kit sits below the link
        {"orvikview/app/dhcp/DhcpServer.cpp", "orvikview/app/link/LinkSocket.h", false},
        {"orvikview/app/link/LinkQueue.cpp", "orvikview/app/kit/MsgBox.h", true}, // the link uses the kit
        {"orvikview/app/link/rtSvr.cpp", "orvikview/app/link/LinkQueue.h", true}, // its own folder
        {"orvikview/app/shell/MainWnd.h", "orvikview/app/link/rtSvr.h", true},    // the shell owns the server
        {"orvikview/pages/sPage.cpp", "orvikview/views/viewFir.h", true},
        {"orvikview/pages/sPage.cpp", "orvikview/project/xItem.h", false}, // siblings
        {"orvikview/project/xItem.cpp", "orvikview/pages/sPage.h", false},
        {"orvikview/project/xItem.cpp", "orvikview/app/shell/MainWnd.h", false}, // nothing below includes shell
        {"orvikview/app/kit/MsgBox.cpp", "orvikview/app/shell/MainWnd.h", false},
        {"orvikview/app/kit/MsgBox.cpp", "orvikview/controls/a.h", false},
        {"orvikview/app/shell/MainWnd.cpp", "orvikview/pages/sPage.h", true}, // the shell uses all
        {"orvikview/app/shell/MainWnd.cpp", "orvikview/project/xItem.h", true},
        {"orvikview/views/viewFir.cpp", "common/rtmsg.h", true}, // outside the GUI
        {"tests/orvikview/a_test.cpp", "orvikview/app/shell/MainWnd.h", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(includeFault(c.from, c.to).empty(), c.allowed) << c.from << " -> " << c.to;
}

TEST(IncludeDirection, ResolvesIncludesBesideTheFile)
{
    const fs::path root = fs::temp_directory_path() / ("incdir_" + std::to_string(::getpid()));
    fs::create_directories(root / "orvikview/controls");
    fs::create_directories(root / "orvikview/views");
    std::ofstream(root / "orvikview/views/viewFir.h") << "\n";
    {
        std::ofstream f(root / "orvikview/controls/a.cpp");
        f << "// a\n#include \"../views/viewFir.h\"\n  #  include \"orvikview/views/viewFir.h\"\n#include <QWidget>\n";
    }
    const auto got = includesOf(root, root / "orvikview/controls/a.cpp");
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], std::make_pair(2, std::string("orvikview/views/viewFir.h")));
    EXPECT_EQ(got[1], std::make_pair(3, std::string("orvikview/views/viewFir.h")));
    fs::remove_all(root);
}

TEST(IncludeDirection, TheGuiTreeIncludesOnlyDownwards)
{
    const fs::path root = fs::canonical(VELMORA_SOURCE_DIR);
    std::vector<std::string> faults;
    int files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(root / "orvikview")) {
        const std::string ext = entry.path().extension().string();
        if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp"))
            continue;
        ++files;
        const std::string from = fs::relative(entry.path(), root).generic_string();
        for (const auto& [line, to] : includesOf(root, entry.path())) {
            const std::string why = includeFault(from, to);
            if (!why.empty())
                faults.push_back(from + ":" + std::to_string(line) + " includes " + to + " (" + why + ")");
        }
    }
    EXPECT_GT(files, 0);
    std::string all;
    for (const std::string& f : faults)
        all += f + "\n";
    EXPECT_TRUE(faults.empty()) << all;
}

} // namespace
