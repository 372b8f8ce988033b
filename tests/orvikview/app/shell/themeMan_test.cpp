// Theme manager: dictionary file parsing, the generated style sheet and the write-back.
#include "orvikview/app/shell/ThemeDictionary.h"
#include "orvikview/app/shell/themeMan.h"
#include "tests/orvikview/GuiTestApp.h"
#include "tests/support/SmallTmpfs.h"

#include <QBuffer>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

// Gives each test a temporary base folder of its own. A test writes a dictionary file there,
// builds a themeMan on the folder, calls load() and checks the dictionary and the style sheet. The
// manager writes the file back when it is destroyed, so tests that check the saved bytes keep it
// in an inner block and call readDict() after it.
class themeManFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        guiTestApp();
        ASSERT_TRUE(m_dir.isValid());
        // Opening a file for writing does not create its folder, so the folder has to exist before
        // writeDict() is called.
        ASSERT_TRUE(QDir(m_dir.path()).mkpath("backends"));
    }

    QString dictPath() const { return m_dir.filePath("backends/themeDict.txt"); }

    // The file is not opened in text mode, so carriage returns and line feeds reach the disk as
    // given. It is closed on return, before a manager reads it.
    void writeDict(const QByteArray& bytes) const
    {
        QFile f(dictPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    // A file that cannot be opened gives a marker text, so a missing file is not mistaken for an
    // empty one.
    QByteArray readDict() const
    {
        QFile f(dictPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    QTemporaryDir m_dir;
};

// A line holds the colour first, then ">", then the variable name, and only line-end characters
// are stripped. parseLine reports whether the line was used, and a line that is not used must
// leave the dictionary as it was.
TEST(themeManParse, LinesOfTheDictionaryFile)
{
    struct Case {
        const char* line;
        bool used;
        const char* key;
        const char* value;
    };
    const Case cases[] = {
        {"#E0E0E0>$th_font_color\r\n", true, "$th_font_color", "#E0E0E0"},
        {"#E0E0E0>$th_font_color\r\r\n", true, "$th_font_color", "#E0E0E0"},   // written in text mode on Windows
        {"orange>$th_com_hover_color", true, "$th_com_hover_color", "orange"}, // last line without end
        {">$th_font_color\n", true, "$th_font_color", ""},                     // empty colour is kept
        {"\r\n", false, "", ""},
        {"\n", false, "", ""},
        {"\r", false, "", ""},
        {"", false, "", ""},
        {"#E0E0E0\n", false, "", ""},                 // no ">"
        {"a>b>$th_font_color\n", false, "", ""},      // two ">"
        {"#E0E0E0>\n", false, "", ""},                // empty key
        {"#E0E0E0>$th_unknown\n", false, "", ""},     // not one of the eight
        {"#E0E0E0>QLabel\n", false, "", ""},          // would rewrite the template
        {"#E0E0E0>$TH_FONT_COLOR\n", false, "", ""},  // keys are case-sensitive
        {"#E0E0E0> $th_font_color\n", false, "", ""}, // no trimming
    };
    for (const Case& c : cases) {
        // A fresh map for each line, so its size shows what that line alone added.
        std::map<QString, QString> dict;
        EXPECT_EQ(themeMan::parseLine(QString::fromUtf8(c.line), dict), c.used) << c.line;
        if (c.used) {
            ASSERT_EQ(dict.size(), 1u) << c.line;
            EXPECT_EQ(dict.begin()->first, c.key);
            EXPECT_EQ(dict.begin()->second, c.value);
        } else {
            EXPECT_TRUE(dict.empty()) << c.line;
        }
    }
}

// Every occurrence of a known variable is replaced, here the font colour in both places. A
// variable without an entry stays in the text as it is.
TEST(themeManParse, StyleSheetReplacesOnlyKnownEntries)
{
    const std::map<QString, QString> dict = {{"$th_font_color", "#e0e0e0"}, {"$th_com_color", "#484848"}};
    EXPECT_EQ(themeMan::applyDictionary(
                  "a{color:$th_font_color;b:$th_com_color;c:$th_com_checked_color;d:$th_font_color}", dict),
              "a{color:#e0e0e0;b:#484848;c:$th_com_checked_color;d:#e0e0e0}");
}

// Reads each fixture, compares it with the table and then passes it through format() and read()
// once more. The dictionaries are compared and not the bytes, since ignored lines and the original
// line ends are not kept.
TEST(themeManParse, EveryDictionaryFixtureReadsAndWritesBackAlike)
{
    // The same files seed the colour dictionary's fuzz target.
    const std::map<std::string, std::map<QString, QString>> expected = {
        {"crlf.txt", {{"$th_title_color", "#101010"}, {"$th_font_color", "#E0E0E0"}}},
        {"text_mode_crcrlf.txt", {{"$th_title_color", "#101010"}, {"$th_border_color", "#505050"}}},
        {"ignored_lines.txt", {{"$th_title_color", "#101010"}}},
        {"later_wins.txt", {{"$th_font_color", "#222222"}}},
        {"empty_colour.txt", {{"$th_font_color", ""}}},
        {"odd_bytes_no_final_line_feed.txt",
         {{"$th_com_color", QString::fromUtf8("\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD")},
          {"$th_com_hover_color", "orange"}}},
    };
    // Works together with the lookup below: a fixture without an entry fails there, and an entry
    // without a fixture makes this count too small at the end.
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(VELMORA_SOURCE_DIR "/tests/data/theme")) {
        const std::string name = entry.path().filename().string();
        QFile file(QString::fromStdString(entry.path().string()));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name;
        ++files;
        std::map<QString, QString> dict;
        ThemeDictionary::read(file, dict);
        ASSERT_EQ(expected.count(name), 1u) << "fixture without an expectation: " << name;
        EXPECT_EQ(dict, expected.at(name)) << name;
        QBuffer written;
        // The data is set before the buffer is opened, because QBuffer ignores setData() while it
        // is open.
        written.setData(ThemeDictionary::format(dict));
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        std::map<QString, QString> again;
        ThemeDictionary::read(written, again);
        EXPECT_EQ(again, dict) << name << ": reads back as written";
    }
    EXPECT_EQ(files, static_cast<int>(expected.size()));
}

TEST_F(themeManFile, LoadSkipsBadLinesAndTheLaterEntryWins)
{
    // Of these eight lines the title and the two font lines are valid. The second font line
    // replaces the first, so two entries remain.
    writeDict("#101010>$th_title_color\r\n"
              "\r\n"
              "no separator\r\n"
              "x>y>$th_border_color\r\n"
              "#333333>\r\n"
              "#444444>$th_not_a_variable\r\n"
              "#111111>$th_font_color\r\n"
              "#222222>$th_font_color\r\n");
    themeMan tm(nullptr, m_dir.path());
    tm.load();
    const std::map<QString, QString> expected = {{"$th_title_color", "#101010"}, {"$th_font_color", "#222222"}};
    EXPECT_EQ(tm.dictionary(), expected);
    EXPECT_FALSE(tm.styleSheet().contains("$th_title_color"));
    EXPECT_FALSE(tm.styleSheet().contains("$th_font_color"));
    EXPECT_TRUE(tm.styleSheet().contains("color: #222222;"));
    // The only line for the border colour has two separators and is skipped, so its variable stays
    // in the sheet.
    EXPECT_TRUE(tm.styleSheet().contains("$th_border_color"));
}

// Checks both directions: each name in variables() has to occur in the template, and with all
// eight set no "$th_" may be left. A variable added to only one of the two places fails here.
TEST_F(themeManFile, TemplateUsesEveryVariableAndFullDictionaryLeavesNone)
{
    writeDict("#101010>$th_title_color\r\n#101010>$th_background_color\r\n#505050>$th_border_color\r\n"
              "#E0E0E0>$th_font_color\r\n#484848>$th_com_color\r\norange>$th_com_hover_color\r\n"
              "orange>$th_com_pressed_color\r\n#aaFF0000>$th_com_checked_color\r\n");
    themeMan tm(nullptr, m_dir.path());
    tm.load();
    ASSERT_FALSE(tm.styleTemplate().isEmpty());
    for (const QString& v : themeMan::variables())
        EXPECT_TRUE(tm.styleTemplate().contains(v)) << v.toStdString();
    EXPECT_FALSE(tm.styleSheet().contains("$th_"));
    EXPECT_TRUE(tm.styleSheet().contains("#app_LHeader"));
    EXPECT_TRUE(tm.styleSheet().contains("#app_close"));
}

// An empty colour is a real entry and is replaced by nothing, which leaves "color: ;". This
// differs from a missing entry, where the variable name stays.
TEST_F(themeManFile, EmptyColourRemovesTheVariable)
{
    writeDict(">$th_font_color\n");
    themeMan tm(nullptr, m_dir.path());
    tm.load();
    EXPECT_FALSE(tm.styleSheet().contains("$th_font_color"));
    EXPECT_TRUE(tm.styleSheet().contains("color: ;"));
}

// load() without a file leaves the dictionary empty, and the destructor still creates the file.
// The second manager then starts from that empty file and adds a single colour.
TEST_F(themeManFile, NoFileKeepsVariablesAndExitWritesEmptyFile)
{
    {
        themeMan tm(nullptr, m_dir.path());
        tm.load();
        EXPECT_TRUE(tm.dictionary().empty());
        EXPECT_TRUE(tm.styleSheet().contains("$th_font_color"));
    }
    EXPECT_EQ(readDict(), QByteArray());
    {
        themeMan tm(nullptr, m_dir.path());
        tm.load();
        tm.setFontColor(QColor(Qt::red));
    }
    EXPECT_EQ(readDict(), QByteArray("#ff0000>$th_font_color\r\n"));
}

// The setters are called out of order on purpose. The dictionary is a map sorted by key, so the
// file always comes out in the order of the variable names, from background to title.
TEST_F(themeManFile, SettersRoundTripInKeyOrder)
{
    {
        themeMan tm(nullptr, m_dir.path());
        tm.load();
        // Each component is written as two lower-case hex digits, so 1, 2, 3 becomes #010203, and
        // 255, 165, 0 becomes #ffa500.
        tm.setTitleColor(QColor(1, 2, 3));
        tm.setFontColor(QColor(0xE0, 0xE0, 0xE0));
        tm.setComPressedColor(QColor(255, 165, 0));
        tm.setComHoverColor(QColor(255, 165, 0, 10)); // alpha is not kept
        tm.setComColor(QColor(0x48, 0x48, 0x48));
        tm.setComCheckedColor(QColor(Qt::red));
        tm.setBorderColor(QColor(0x50, 0x50, 0x50));
        tm.setBackgroundColor(QColor(0x10, 0x10, 0x10));
    }
    const QByteArray expected = "#101010>$th_background_color\r\n"
                                "#505050>$th_border_color\r\n"
                                "#ff0000>$th_com_checked_color\r\n"
                                "#484848>$th_com_color\r\n"
                                "#ffa500>$th_com_hover_color\r\n"
                                "#ffa500>$th_com_pressed_color\r\n"
                                "#e0e0e0>$th_font_color\r\n"
                                "#010203>$th_title_color\r\n";
    EXPECT_EQ(readDict(), expected);

    themeMan again(nullptr, m_dir.path());
    again.load();
    EXPECT_EQ(again.dictionary().size(), 8u);
    EXPECT_EQ(again.dictionary().at("$th_title_color"), "#010203");
    // Formatting the reloaded dictionary gives the same bytes, so loading and saving again does
    // not alter the file.
    EXPECT_EQ(themeMan::formatDictionary(again.dictionary()), expected);
}

// The file is written anew from the dictionary, so lines that load() skipped are gone after the
// exit, even though no setter was called. A loaded colour keeps its spelling, here in upper case.
TEST_F(themeManFile, WriteBackDropsIgnoredLines)
{
    writeDict("#E0E0E0>$th_font_color\r\njunk\r\n#1>$th_bogus\r\n");
    {
        themeMan tm(nullptr, m_dir.path());
        tm.load();
    }
    EXPECT_EQ(readDict(), QByteArray("#E0E0E0>$th_font_color\r\n"));
}

// A manager that was not loaded has an empty dictionary. Writing that back would wipe the user's
// colours, so the destructor must leave the file as it is.
TEST_F(themeManFile, NeverLoadedManagerLeavesTheFileAlone)
{
    writeDict("#E0E0E0>$th_font_color\r\n");
    {
        themeMan tm(nullptr, m_dir.path());
    }
    EXPECT_EQ(readDict(), QByteArray("#E0E0E0>$th_font_color\r\n"));
}

// Qt's message handler is a plain function and cannot capture anything, so the list it fills is
// reached through this pointer. It is null unless a test is recording.
QStringList* g_messages = nullptr;
// Only critical messages are kept. Others are dropped while this handler is installed, since it
// does not pass them on.
void recordMessage(QtMsgType type, const QMessageLogContext&, const QString& msg)
{
    if (g_messages != nullptr && type == QtCriticalMsg)
        g_messages->append(msg);
}

TEST_F(themeManFile, UnwritableFileLogsCritical)
{
    QStringList messages;
    g_messages = &messages;
    // Installed before the block because the message comes from the manager's destructor at the
    // block's end. Afterwards the previous handler is put back before the local list goes out of
    // scope.
    const auto previous = qInstallMessageHandler(recordMessage);
    {
        // A base folder without "backends" cannot take the file.
        themeMan tm(nullptr, m_dir.filePath("nowhere"));
        tm.load();
        tm.setFontColor(QColor(Qt::red));
    }
    qInstallMessageHandler(previous);
    g_messages = nullptr;
    // Exactly one message also means that load() did not log a critical one for the missing file.
    // The assertion guards the access to the first element.
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith("themeMan::~themeMan")) << messages[0].toStdString();
    EXPECT_FALSE(QFile::exists(m_dir.filePath("nowhere/backends/themeDict.txt")));
}

// Saves over an existing dictionary with no space left, then again after space is freed. It does
// not use the fixture, so it creates the application itself and works on a small file system of
// its own.
TEST(themeManFullDisk, SaveOnAFullDiskKeepsTheOldDictionaryAndLogs)
{
    guiTestApp();
    const QByteArray old = "#E0E0E0>$th_font_color\r\n#101010>$th_title_color\r\n";
    auto readAll = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    };
    std::string error;
    const bool ran = fakes::SmallTmpfs::run(
        64 * 1024,
        [&](const std::string& dir) {
            const QString base = QString::fromStdString(dir);
            ASSERT_TRUE(QDir(base).mkpath("backends"));
            const QString path = base + "/backends/themeDict.txt";
            {
                QFile f(path);
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                // The old dictionary has to be complete on the disk before the filler takes the
                // remaining space.
                ASSERT_EQ(f.write(old), old.size());
            }
            const std::string filler = fakes::SmallTmpfs::fill(dir);
            ASSERT_FALSE(filler.empty()) << "the disk did not fill";

            QStringList messages;
            g_messages = &messages;
            const auto previous = qInstallMessageHandler(recordMessage);
            {
                themeMan tm(nullptr, base);
                tm.load();
                tm.setComColor(QColor(1, 2, 3));
            }
            qInstallMessageHandler(previous);
            g_messages = nullptr;
            // The old content must survive byte for byte. A save that emptied the file before
            // writing would lose it here, as there is no room for the new text.
            EXPECT_EQ(readAll(path), old);
            ASSERT_EQ(messages.size(), 1);
            EXPECT_TRUE(messages[0].startsWith("themeMan::~themeMan")) << messages[0].toStdString();
            // The failed save must not leave a partial or temporary file next to the dictionary.
            EXPECT_EQ(QDir(base + "/backends").entryList(QDir::Files), QStringList{"themeDict.txt"});

            // With room again, the next exit writes the colours.
            ASSERT_EQ(::unlink(filler.c_str()), 0);
            {
                themeMan tm(nullptr, base);
                tm.load();
                tm.setComColor(QColor(1, 2, 3));
            }
            // The new manager loads the two old colours and adds one. Its key sorts before the
            // font and title keys, so the new line stands in front of the unchanged old text.
            EXPECT_EQ(readAll(path), "#010203>$th_com_color\r\n" + old);
        },
        error);
    // run() returns false when the file system could not be set up. The test is then skipped with
    // the reason and does not count as failed.
    if (!ran)
        GTEST_SKIP() << "no private tmpfs here: " << error;
}

TEST_F(themeManFile, DeliveredDictionaryGivesACompleteStyleSheet)
{
    QFile delivered(QStringLiteral(VELMORA_SOURCE_DIR "/orvikview/resource/themeDict.txt"));
    ASSERT_TRUE(delivered.open(QIODevice::ReadOnly));
    // Works on a copy, because the manager writes its file back on destruction and would otherwise
    // rewrite the delivered one in the source tree.
    writeDict(delivered.readAll());
    themeMan tm(nullptr, m_dir.path());
    tm.load();
    EXPECT_EQ(tm.dictionary().size(), 8u);
    EXPECT_FALSE(tm.styleSheet().contains("$th_"));
}

} // namespace
