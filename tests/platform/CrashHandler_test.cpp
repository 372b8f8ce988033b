/*
 * Checks the two building blocks of a crash report's file name: turning seconds since the epoch
 * into a calendar date, and formatting folder, program name, date and thread number into a
 * caller's buffer. The dates are compared with gmtime_r, the paths with fixed strings.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <string>

#include "platform/CrashHandler.h"

using platform::CrashHandler;

TEST(CrashHandler, CivilTimeMatchesTheCLibrary)
{
    // Epoch, leap days, century rules, end of year, far future and before the epoch.
    const int64_t cases[] = {0,          59,          86399,      86400,      951782400,
                             951868799,  4107542400,  1772719629, 1704067199, 2147483647,
                             4102444800, 32503680000, -1,         -86400,     -2208988800};
    for (int64_t secs : cases) {
        const std::time_t t = static_cast<std::time_t>(secs);
        std::tm tm{};
        ASSERT_NE(gmtime_r(&t, &tm), nullptr);
        const auto c = CrashHandler::civilFromSeconds(secs);
        // The C library counts years from 1900 and months from 0, while CivilTime holds the plain
        // numbers.
        EXPECT_EQ(c.year, tm.tm_year + 1900) << secs;
        EXPECT_EQ(c.month, tm.tm_mon + 1) << secs;
        EXPECT_EQ(c.day, tm.tm_mday) << secs;
        EXPECT_EQ(c.hour, tm.tm_hour) << secs;
        EXPECT_EQ(c.minute, tm.tm_min) << secs;
        EXPECT_EQ(c.second, tm.tm_sec) << secs;
    }
}

TEST(CrashHandler, ReportPath)
{
    const CrashHandler::CivilTime t{2026, 3, 5, 14, 7, 9};
    struct Case {
        const char* folder;
        const char* name;
        long long tid;
        const char* path;
    };
    // A slash is added after "coreDump", not doubled after "/tmp/x/" and left out for an empty
    // folder. Date parts are padded to two digits.
    const Case cases[] = {
        {"coreDump", "Dornak", 4120, "coreDump/Dornak_(2026_03_05_14_07_09)_4120.dmp"},
        {"/tmp/x/", "SevraApp", 7, "/tmp/x/SevraApp_(2026_03_05_14_07_09)_7.dmp"},
        {"", "App", 1, "App_(2026_03_05_14_07_09)_1.dmp"},
    };
    for (const auto& c : cases) {
        char out[256];
        const size_t n = CrashHandler::formatReportPath(out, sizeof out, c.folder, c.name, t, c.tid);
        EXPECT_STREQ(out, c.path);
        EXPECT_EQ(n, std::strlen(c.path));
    }
}

TEST(CrashHandler, ReportPathThatDoesNotFitIsRefused)
{
    const CrashHandler::CivilTime t{2026, 3, 5, 14, 7, 9};
    const std::string expected = "coreDump/Dornak_(2026_03_05_14_07_09)_4120.dmp";
    char out[64];
    // The path has 46 characters. A buffer of 46 has no room for the terminating zero, so the
    // result is 0 and an empty string; 47 is just enough.
    EXPECT_EQ(CrashHandler::formatReportPath(out, expected.size(), "coreDump", "Dornak", t, 4120), 0u);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(CrashHandler::formatReportPath(out, expected.size() + 1, "coreDump", "Dornak", t, 4120), expected.size());
}
