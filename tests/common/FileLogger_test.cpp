/*
 * Checks FileLogger from the outside: the tests log through it, then compare what they read back
 * from the file or capture from std::cout and std::cerr. The FileLoggerTest fixture supplies a
 * temporary folder and a logger whose clock reads m_now, so a test moves time by assigning m_now
 * before the next log call. Lines reach a file only after open(), while the console copy works
 * without one. The thread test runs on the real clock, and the full-disk test builds its own
 * logger on a small private file system.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "common/FileLogger.h"
#include "platform/ThreadId.h"
#include "tests/support/SmallTmpfs.h"
#include "tests/support/TempFolderTest.h"

namespace fs = std::filesystem;
using SysTime = std::chrono::system_clock::time_point;

namespace {

// Local wall time as a time point, so expectations hold in any time zone.
SysTime localTime(int y, int mo, int d, int h, int mi, int s, int ms)
{
    std::tm tm{};
    // struct tm counts years from 1900 and months from 0, so 2026 and 3 are stored as 126 and 2.
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    // -1 lets mktime work out whether summer time applies; a fixed 0 or 1 could shift the result
    // by an hour.
    tm.tm_isdst = -1;
    // tm has no field below a second, so the milliseconds are added after the conversion.
    return std::chrono::system_clock::from_time_t(std::mktime(&tm)) + std::chrono::milliseconds(ms);
}

// Gives the lines without their newline, and an empty vector when the file cannot be opened, so a
// size check also catches a missing file. Tests call it while the logger is still open, which
// means a line has to be in the file by the time log() returns.
std::vector<std::string> readLines(const std::string& path)
{
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    return lines;
}

// Swaps a standard stream's buffer for a string buffer for one test.
class StreamCapture
{
public:
    // rdbuf(buffer) installs the new buffer and returns the previous one. m_buf is declared before
    // m_old, so it is already built when this initialiser uses it.
    explicit StreamCapture(std::ostream& s) : m_stream(s), m_old(s.rdbuf(m_buf.rdbuf())) {}
    // The old buffer goes back before m_buf is destroyed; otherwise the stream would keep a
    // pointer to a dead buffer.
    ~StreamCapture() { m_stream.rdbuf(m_old); }
    std::string text() const { return m_buf.str(); }

private:
    std::ostream& m_stream;
    std::ostringstream m_buf;
    std::streambuf* m_old;
};

class FileLoggerTest : public TempFolderTest
{
protected:
    FileLoggerTest() : TempFolderTest("logger") {}

    // A logger writing under <tmp>/logs whose clock reads m_now.
    std::unique_ptr<FileLogger> makeLogger()
    {
        auto logger = std::make_unique<FileLogger>(m_dir + "/logs");
        // The lambda reads m_now at each call, so later assignments take effect. It holds this, so
        // the logger must not outlive the fixture; the tests keep it in a local variable.
        logger->setClock([this] { return m_now; });
        // With the console off, a test that looks at console output has to turn it on again after
        // makeLogger().
        logger->setConsole(false);
        return logger;
    }

    // The 42 ms show up twice in LineFormat: in the time stamp and as the step of a first line.
    SysTime m_now = localTime(2026, 3, 5, 14, 7, 9, 42);
};

} // namespace

TEST_F(FileLoggerTest, OpensDatedFileInNewFolderAndAppendsAcrossRuns)
{
    {
        // The inner block destroys this logger before the second one opens the same file.
        auto logger = makeLogger();
        ASSERT_TRUE(logger->open("Dornak.Log"));
        EXPECT_EQ(logger->filePath(), m_dir + "/logs/2026-03-05-Dornak.Log");
        logger->log(FileLogger::Info, "first", 1);
    }
    // A second start on the same day continues the file; the name stays that of the opening day.
    auto logger = makeLogger();
    ASSERT_TRUE(logger->open("Dornak.Log"));
    // The clock passes midnight while the file is open: the line gets the new date, the file keeps
    // the old name.
    m_now = localTime(2026, 3, 6, 0, 0, 1, 0);
    logger->log(FileLogger::Info, "after midnight", 2);

    const auto lines = readLines(m_dir + "/logs/2026-03-05-Dornak.Log");
    // Two lines prove that the second open() appended; a truncating open would leave one.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("]: first"), std::string::npos);
    EXPECT_NE(lines[1].find("[2026-03-06 00:00:01.000]"), std::string::npos);
    EXPECT_FALSE(fs::exists(m_dir + "/logs/2026-03-06-Dornak.Log"));
}

TEST_F(FileLoggerTest, LineFormat)
{
    auto logger = makeLogger();
    ASSERT_TRUE(logger->open("508rw.Log"));
    // The number after the format is the source line shown as [L:888]; only what follows it fills
    // the placeholders.
    logger->log(FileLogger::Info, "start rt failed. {} ({}ms)", 888, std::string("busy"), 300);

    const auto lines = readLines(logger->filePath());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "[2026-03-05 14:07:09.042] [INFO] [tid:" + std::to_string(platform::currentThreadId()) +
                            "] [L:888] [tk:42]: start rt failed. busy (300ms)");
}

// The step [tk:n] is the millisecond part of this line's time minus that of the last line written,
// with no carry for whole seconds, so it can be negative. Here: 990 - 0 = 990 for the first line,
// then 5 - 990 = -985, then 5 - 5 = 0.
TEST_F(FileLoggerTest, StepIsMillisecondPartDifferenceAndSkipsDroppedLines)
{
    auto logger = makeLogger();
    ASSERT_TRUE(logger->open("step.Log"));
    logger->setMinLevel(FileLogger::Info);

    m_now = localTime(2026, 3, 5, 12, 0, 0, 990);
    logger->log(FileLogger::Info, "a", 1);
    m_now = localTime(2026, 3, 5, 12, 0, 1, 0);
    // Its millisecond part is 0, so if this dropped line moved the step, "b" would show 5 instead
    // of -985.
    logger->log(FileLogger::Debug, "dropped", 2); // below the minimum: no line, step time unchanged
    m_now = localTime(2026, 3, 5, 12, 0, 1, 5);
    logger->log(FileLogger::Warn, "b", 3);
    m_now = localTime(2026, 3, 5, 12, 0, 1, 5);
    logger->log(FileLogger::Warn, "c", 4);

    const auto lines = readLines(logger->filePath());
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find("[tk:990]: a"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("[tk:-985]: b"), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find("[tk:0]: c"), std::string::npos) << lines[2];
}

TEST_F(FileLoggerTest, LevelWords)
{
    struct Case {
        int level;
        const char* word;
    };
    // Any number is accepted as a level; 7 and 99 have no word and must still give a line. Level 0
    // is expected too, so a new logger's minimum must let it through.
    const Case cases[] = {{0, "[DEBUG]"},  {1, "[INFO]"},    {2, "[WARN]"},    {3, "[ERROR]"},
                          {4, "[Detail]"}, {7, "[UNKNOWN]"}, {99, "[UNKNOWN]"}};
    auto logger = makeLogger();
    ASSERT_TRUE(logger->open("levels.Log"));
    for (const auto& c : cases)
        logger->log(c.level, "x", 1);

    const auto lines = readLines(logger->filePath());
    // Lines are matched to cases by index, so a lost line has to stop the test here.
    ASSERT_EQ(lines.size(), std::size(cases));
    for (size_t i = 0; i < lines.size(); ++i)
        EXPECT_NE(lines[i].find(std::string("] ") + cases[i].word + " [tid:"), std::string::npos) << lines[i];
}

// The logger's minimum level picks the stream, not the level of the line: the same Error line goes
// to std::cerr at minimum 3 and to std::cout at 1 or 0. No file is opened, so the console copy
// cannot depend on one.
TEST_F(FileLoggerTest, ConsoleCopyGoesToErrorOutputOnlyAtMinimumLevelThree)
{
    struct Case {
        int minLevel;
        bool console;
        bool toErr;
        bool toOut;
    };
    const Case cases[] = {
        {3, true, true, false},
        {1, true, false, true},
        {0, true, false, true},
        {1, false, false, false},
    };
    for (const auto& c : cases) {
        auto logger = makeLogger();
        logger->setMinLevel(c.minLevel);
        logger->setConsole(c.console);
        // The captures are declared inside the loop, so each case starts with empty buffers and
        // the real streams return before the next one.
        StreamCapture out(std::cout);
        StreamCapture err(std::cerr);
        logger->log(FileLogger::Error, "boom {}", 5, 1);
        const bool inErr = err.text().find("[ERROR]") != std::string::npos;
        const bool inOut = out.text().find("[ERROR]") != std::string::npos;
        EXPECT_EQ(inErr, c.toErr) << "min " << c.minLevel;
        EXPECT_EQ(inOut, c.toOut) << "min " << c.minLevel;
        // The last case has the console off and writes nowhere, so there is no text to compare.
        if (inErr || inOut) {
            EXPECT_NE((inErr ? err.text() : out.text()).find("]: boom 1\n"), std::string::npos);
        }
    }
}

TEST_F(FileLoggerTest, ArgumentSetsTheProgramsUse)
{
    auto logger = makeLogger();
    ASSERT_TRUE(logger->open("args.Log"));
    const std::string s = "abc";
    logger->log(1, "none", 1);
    logger->log(1, "one {}", 2, s);
    logger->log(1, "{} {}", 3, s, 7);
    logger->log(1, "{}-{}", 4, s, std::string("def"));
    logger->log(1, "{} {} {} {}", 5, s, s, -1, 2);
    // Both values need 64 bits: -9000000000 is below the int32 range, and 18000000000000000000 is
    // above the largest int64 (about 9.22e18), so a signed conversion would show.
    logger->log(1, "{} {} {}", 6, s, int64_t{-9000000000}, uint64_t{18000000000000000000u});
    logger->log(1, "{}", 7, 4000000000u);
    logger->log(1, "{} {} {}", 8, 3u, s, "lit");

    const char* expected[] = {"none",       "one abc",      "abc 7",
                              "abc-def",    "abc abc -1 2", "abc -9000000000 18000000000000000000",
                              "4000000000", "3 abc lit"};
    const auto lines = readLines(logger->filePath());
    ASSERT_EQ(lines.size(), std::size(expected));
    // The first "]: " is the end of the header, since the earlier brackets are followed by a
    // space; + 3 steps over it to the message.
    for (size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i].substr(lines[i].find("]: ") + 3), expected[i]);
}

TEST_F(FileLoggerTest, BadFormatArgumentsLogRawTextWithoutThrowing)
{
    auto logger = makeLogger();
    ASSERT_TRUE(logger->open("bad.Log"));
    // One string argument is passed to each: too few arguments, an unclosed brace, an integer
    // format for a string, an index past the end, and a lone closing brace. In each case the line
    // holds the format text unchanged.
    const char* formats[] = {"missing {} {}", "unclosed {", "{:d}", "{5}", "}"};
    for (const char* f : formats)
        EXPECT_NO_THROW(logger->log(FileLogger::Warn, f, 1, std::string("text")));

    const auto lines = readLines(logger->filePath());
    ASSERT_EQ(lines.size(), std::size(formats));
    for (size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i].substr(lines[i].find("]: ") + 3), formats[i]);
}

TEST_F(FileLoggerTest, UnopenableFileFallsBackToConsoleOnly)
{
    // The log folder's place is taken by a plain file: no folder, no file, no error.
    std::ofstream(m_dir + "/logs") << "not a folder";
    auto logger = makeLogger();
    EXPECT_FALSE(logger->open("Dornak.Log"));
    EXPECT_FALSE(logger->isOpen());
    // makeLogger() switched the console off, and with no file it is the only place left for the
    // line.
    logger->setConsole(true);
    StreamCapture out(std::cout);
    EXPECT_NO_THROW(logger->log(FileLogger::Info, "still here", 1));
    EXPECT_NE(out.text().find("]: still here\n"), std::string::npos);
}

TEST_F(FileLoggerTest, ReopenClosesTheFirstFile)
{
    auto logger = makeLogger();
    ASSERT_TRUE(logger->open("one.Log"));
    // Kept as a copy, because filePath() names the new file after the second open().
    const std::string first = logger->filePath();
    logger->log(1, "in one", 1);
    ASSERT_TRUE(logger->open("two.Log"));
    logger->log(1, "in two", 2);
    EXPECT_EQ(readLines(first).size(), 1u);
    EXPECT_EQ(readLines(logger->filePath()).size(), 1u);
}

TEST_F(FileLoggerTest, LinesFromManyThreadsNeverInterleave)
{
    auto logger = std::make_unique<FileLogger>(m_dir + "/logs"); // real clock: threads read it at once
    logger->setConsole(false);
    ASSERT_TRUE(logger->open("threads.Log"));
    constexpr int kThreads = 8;
    constexpr int kLines = 500;
    const std::string payload(200, 'p');
    std::vector<std::thread> threads;
    // t is captured by value because the loop changes it while threads are running; the rest is
    // shared by reference and outlives the joins.
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kLines; ++i)
                logger->log(FileLogger::Info, "t{} i{} {}", __LINE__, t, i, payload);
        });
    for (auto& th : threads)
        th.join();

    // t(\d) takes a single digit, which fits thread numbers 0 to 7; more than ten threads would
    // need \d+.
    const std::regex shape(
        R"(\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}\] \[INFO\] \[tid:\d+\] \[L:\d+\] \[tk:-?\d+\]: t(\d) i(\d+) p{200})");
    const auto lines = readLines(logger->filePath());
    ASSERT_EQ(lines.size(), size_t{kThreads * kLines});
    // next[t] is the line number expected next from thread t. Lines of different threads may mix
    // freely, but within one thread i must run 0, 1, 2 and so on without a gap.
    std::vector<int> next(kThreads, 0);
    for (const auto& l : lines) {
        std::smatch m;
        // regex_match has to cover the whole line, so two lines run together or a cut payload fail
        // here.
        ASSERT_TRUE(std::regex_match(l, m, shape)) << l;
        const int t = std::stoi(m[1]);
        EXPECT_EQ(std::stoi(m[2]), next[t]++) << "each thread's lines keep their order";
    }
}

TEST_F(FileLoggerTest, FullDiskNeverCorruptsWhatTheLogHolds)
{
    std::string error;
    // The ASSERT checks inside the lambda leave only the lambda; control still comes back to the
    // test, which then looks at ran.
    const bool ran = fakes::SmallTmpfs::run(
        64 * 1024,
        [this](const std::string& dir) {
            // The old log ends 20 bytes short of a page, so the next line is torn on a full disk.
            const std::string path = dir + "/logs/2026-03-05-T.Log";
            fs::create_directories(dir + "/logs");
            std::string old;
            // A line is 38 bytes, so the loop ends at 107 lines or 4066 bytes. Stopping 40 bytes
            // early keeps the subtraction below from going under zero: 4096 - 20 - 4066 - 1 = 9
            // filler characters plus a newline give 4076.
            while (old.size() < 4096 - 20 - 40)
                old += "an old line of the log, kept as it is\n";
            old += std::string(4096 - 20 - old.size() - 1, 'x') + "\n";
            ASSERT_EQ(old.size(), 4096u - 20u);
            // The temporary stream closes at the end of the statement, so the old log is complete
            // before the logger opens it. Its name is the date in m_now plus "T.Log", which makes
            // open() append to it.
            std::ofstream(path, std::ios::binary) << old;

            FileLogger logger(dir + "/logs");
            logger.setClock([this] { return m_now; });
            logger.setConsole(false);
            ASSERT_TRUE(logger.open("T.Log"));
            // Filling comes after open(), so opening the log does not need space on a full disk.
            const std::string filler = fakes::SmallTmpfs::fill(dir);
            ASSERT_FALSE(filler.empty()) << "the disk did not fill";
            const std::string torn(100, 'b');
            logger.log(FileLogger::Info, "{}", 1, torn); // 20 bytes of it fit
            logger.log(FileLogger::Info, "lost", 2);     // nothing fits
            // Removing the filler frees room, so the next line can be written in full.
            ASSERT_EQ(::unlink(filler.c_str()), 0);
            logger.log(FileLogger::Info, "after", 3);

            const std::string text = readFile(path);
            ASSERT_GE(text.size(), old.size());
            EXPECT_EQ(text.substr(0, old.size()), old);
            // What follows is whole lines: the torn start of the line that did not fit on a line
            // of its own, then the next line complete, never bytes written twice.
            const std::string header = logger.lineHeader(3, FileLogger::Info);
            const std::string after = header + "after\n";
            const std::string rest = text.substr(old.size());
            ASSERT_GE(rest.size(), after.size()) << rest;
            EXPECT_EQ(rest.substr(rest.size() - after.size()), after) << rest;
            const std::string before = rest.substr(0, rest.size() - after.size());
            // Either nothing was left of the torn line, or exactly one line was: its first newline
            // is also its last byte, and it is at most 20 bytes that fitted plus that newline, 21
            // in all.
            EXPECT_TRUE(before.empty() ||
                        (before.back() == '\n' && before.find('\n') == before.size() - 1 && before.size() <= 21))
                << "between the old lines and the next: '" << before << "'";
        },
        error);
    // If the file system could not be set up, the test is skipped and not failed.
    if (!ran)
        GTEST_SKIP() << "no private tmpfs here: " << error;
}
