// No device family is named outside the family table: the window's sources, the page hookers and
// the project page carry no family's model or type word in a text or a comment. Names the code
// gives its classes and members (sSevraTQ61WView, loadTQ508RWPage) are code, not words.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const char* const g_words[] = {"TQ508RW", "TQ61W", "LN", "3100", "5700", "9300", "Speaker", "Digital Processor"};

struct Piece {
    int line;
    bool comment; // else a string or character literal
    std::string text;
};

// Comments and literals of a C++ source, in order; include lines name files, not families.
std::vector<Piece> piecesOf(const std::string& src)
{
    std::vector<Piece> out;
    int line = 1;
    std::size_t i = 0;
    const std::size_t n = src.size();
    const auto upTo = [&](std::size_t end) {
        for (std::size_t k = i; k < end && k < n; ++k)
            line += src[k] == '\n' ? 1 : 0;
        i = end;
    };
    bool lineStart = true;
    while (i < n) {
        const char c = src[i];
        if (c == '\n') {
            ++line;
            ++i;
            lineStart = true;
            continue;
        }
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
            continue;
        }
        if (lineStart && c == '#' && std::regex_search(src.substr(i, 64), std::regex("^#\\s*include"))) {
            const std::size_t end = src.find('\n', i);
            i = end == std::string::npos ? n : end;
            continue;
        }
        lineStart = false;
        if (src.compare(i, 2, "//") == 0) {
            const std::size_t end = std::min(src.find('\n', i), n);
            out.push_back({line, true, src.substr(i, end - i)});
            i = end;
        } else if (src.compare(i, 2, "/*") == 0) {
            const std::size_t close = src.find("*/", i + 2);
            const std::size_t end = close == std::string::npos ? n : close + 2;
            out.push_back({line, true, src.substr(i, end - i)});
            upTo(end);
        } else if (c == 'R' && i + 1 < n && src[i + 1] == '"') {
            const std::size_t open = src.find('(', i + 2);
            const std::string close = ")" + src.substr(i + 2, open - i - 2) + "\"";
            const std::size_t end = src.find(close, open);
            const std::size_t stop = end == std::string::npos ? n : end + close.size();
            out.push_back({line, false, src.substr(open + 1, std::min(end, n) - open - 1)});
            upTo(stop);
        } else if (c == '"' || c == '\'') {
            std::size_t k = i + 1;
            while (k < n && src[k] != c && src[k] != '\n')
                k += src[k] == '\\' ? 2 : 1;
            out.push_back({line, false, src.substr(i + 1, std::min(k, n) - i - 1)});
            i = std::min(k + 1, n);
        } else if (std::isalnum(static_cast<unsigned char>(c)) || c == '_') {
            // A whole identifier or number, so a prefix such as u8 or L before a literal is skipped.
            while (i < n && (std::isalnum(static_cast<unsigned char>(src[i])) || src[i] == '_'))
                ++i;
            if (i < n && src[i] == '"' && src[i - 1] == 'R')
                --i; // the raw string's R
        } else {
            ++i;
        }
    }
    return out;
}

// The family words in one piece: anywhere in a literal; in a comment only where a word starts, so
// a comment may name sSevraTQ61WView.
std::vector<std::string> wordsIn(const Piece& p)
{
    std::vector<std::string> found;
    for (const char* w : g_words) {
        for (std::size_t at = p.text.find(w); at != std::string::npos; at = p.text.find(w, at + 1)) {
            const bool starts = at == 0 || !(std::isalnum(static_cast<unsigned char>(p.text[at - 1])) ||
                                             p.text[at - 1] == '_');
            if (!p.comment || starts) {
                found.emplace_back(w);
                break;
            }
        }
    }
    return found;
}

std::vector<std::string> faultsIn(const std::string& name, const std::string& src)
{
    std::vector<std::string> faults;
    for (const Piece& p : piecesOf(src))
        for (const std::string& w : wordsIn(p))
            faults.push_back(name + ":" + std::to_string(p.line) + ": \"" + w + "\" in " +
                             (p.comment ? "a comment" : "a literal") + ": " + p.text.substr(0, 80));
    return faults;
}

TEST(FamilyWords, FindsAPlantedWordAndPassesCodeNames)
{
    const std::string src = "#include \"orvikview/pages/sSevraTQ61WView.h\"\n"
                            "// Opens sSevraTQ61WView through loadTQ61WPage.\n"
                            "void f() { loadTQ61WPage(key); m_tq508rwPage->x(TQ508RWSlot); }\n"
                            "bool g(const std::string& t) { return t == \"Speaker\"; } // planted: line 4\n"
                            "/* the TQ508RW page,\n   planted: line 5 */\n"
                            "const char* h = u8\"Digital Processor\"; // planted: line 7\n"
                            "const char* r = R\"x(LN57)x\"; // planted: line 8\n"
                            "char c = 'x'; const char* ok = \"page of %1\"; // a clean line\n"
                            "// LN31III, the model name: planted, line 10\n";
    const std::vector<std::string> got = faultsIn("planted.cpp", src);
    const std::vector<std::string> lines = {"planted.cpp:4:", "planted.cpp:5:", "planted.cpp:7:", "planted.cpp:8:",
                                            "planted.cpp:10:"};
    ASSERT_EQ(got.size(), lines.size()) << ::testing::PrintToString(got);
    for (std::size_t k = 0; k < lines.size(); ++k)
        EXPECT_EQ(got[k].rfind(lines[k], 0), 0u) << got[k];
}

TEST(FamilyWords, NoneOutsideTheFamilyTable)
{
    const fs::path root = fs::canonical(VELMORA_SOURCE_DIR);
    const std::regex scanned(
        "orvikview/app/shell/(MainWnd[A-Za-z]*\\.(cpp|h)|[A-Za-z0-9]*Hooker\\.(cpp|h))|orvikview/project/"
        "sViewProject[A-Za-z]*\\.(cpp|h)");
    std::vector<std::string> faults;
    int files = 0;
    for (const char* dir : {"orvikview/app/shell", "orvikview/project"}) {
        for (const auto& entry : fs::directory_iterator(root / dir)) {
            const std::string rel = fs::relative(entry.path(), root).generic_string();
            if (!entry.is_regular_file() || !std::regex_match(rel, scanned))
                continue;
            ++files;
            std::ifstream in(entry.path());
            std::stringstream text;
            text << in.rdbuf();
            for (const std::string& f : faultsIn(rel, text.str()))
                faults.push_back(f);
        }
    }
    // MainWnd, its six parts, three hookers and their base, the project page and its arrays part.
    EXPECT_GE(files, 16);
    std::string all;
    for (const std::string& f : faults)
        all += f + "\n";
    EXPECT_TRUE(faults.empty()) << all;
}

} // namespace
