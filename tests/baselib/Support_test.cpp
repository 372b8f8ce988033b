// Key texts, mapper, logger and an idle worker of the backend shell.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "backends/baselib/_Que_thread.h"
#include "backends/baselib/communicator.h"
#include "backends/baselib/logger.h"
#include "backends/baselib/mapper.h"
#include "backends/baselib/thread_pool.h"

using qimo::coms::communicator;

TEST(KeyTextTest, StripKeyRemovesOnlyAKindDigit)
{
    struct Case {
        const char* in;
        const char* out;
        const char* why;
    };
    const Case cases[] = {
        {"1127.0.0.1:6666", "127.0.0.1:6666", "kind digit of a TCP client"},
        {"0192.0.2.1:9875", "192.0.2.1:9875", "kind digit of a UDP endpoint"},
        {"3x", "x", "highest kind digit"},
        {"127.0.0.1:6666", "27.0.0.1:6666", "a bare address loses its first digit: store keys"},
        {"4abc", "4abc", "4 is no kind"},
        {"a1", "a1", "no digit first"},
        {"", "", "empty stays empty"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(communicator::strip_key(c.in), c.out) << c.why;
    EXPECT_EQ(communicator::make_key(1, "127.0.0.1:6666"), "1127.0.0.1:6666");
}

TEST(MapperTest, AddKeepsChildrenAndRemoveCascades)
{
    kyv::mapper m;
    m.remove("absent"); // nothing to do, nothing breaks
    EXPECT_EQ(m.key_count(), 0u);

    m.add("0127.0.0.1:9875");
    EXPECT_TRUE(m.contains("0127.0.0.1:9875"));
    m.remove("0127.0.0.1:9875"); // empty child set: just the key
    EXPECT_FALSE(m.contains("0127.0.0.1:9875"));

    m.add_child("k", "c1");
    m.add_child("k", "c2");
    m.add("k"); // already present: keeps both children
    auto member = std::make_shared<kyv::mapper::member>();
    member->flags = {1, 1, 1, 1};
    member->selected = "c1";
    // The same member goes under both children, so its keys hold c1 and c2, and removing "k" has
    // to take out both before the member counts as having none left.
    m.add_member("m1", member, "c1");
    m.add_member("m1", member, "c2");
    auto lone = std::make_shared<kyv::mapper::member>();
    lone->flags = {1, 1, 1, 1};
    lone->selected = "c1";
    // A second member under c1 checks that the cascade reaches each member of a shared child, not
    // just the first.
    m.add_member("m2", lone, "c1");

    m.remove("k");
    EXPECT_FALSE(m.contains("k"));
    EXPECT_FALSE(m.has_child("c1"));
    EXPECT_FALSE(m.has_child("c2"));
    EXPECT_TRUE(member->keys.empty());
    // With no key left there is nothing to move the selection to, so it becomes empty and all four
    // flags drop to 0.
    EXPECT_EQ(member->selected, "");
    EXPECT_EQ(member->flags, (std::array<uint8_t, 4>{0, 0, 0, 0}));
    EXPECT_EQ(lone->selected, "");
    EXPECT_EQ(lone->flags[0], 0);
}

TEST(MapperTest, SelectionMovesToTheNextRemainingKey)
{
    kyv::mapper m;
    m.add_child("k", "c1");
    auto member = std::make_shared<kyv::mapper::member>();
    member->flags = {1, 1, 1, 1};
    member->selected = "c1";
    m.add_member("m", member, "c1");
    // Put straight into the member's set, so the mapper itself has no entry for c9 and removing
    // "k" leaves it there as the one key to fall back on.
    member->keys.insert("c9"); // a key of another parent
    m.remove("k");
    EXPECT_EQ(member->selected, "c9");
    EXPECT_EQ(member->flags, (std::array<uint8_t, 4>{1, 1, 1, 0})); // still selected: only the fourth cleared
}

namespace {

// A file that cannot be opened gives an empty string, so a missing log shows up as the two failed
// searches for written lines; the check for an absent line would pass on its own.
std::string readAll(const std::filesystem::path& p)
{
    std::ifstream in(p);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

TEST(LoggerTest, DailyFileCommaPrefixAndLevels)
{
    const auto dir = std::filesystem::temp_directory_path() / ("brael-logger-" + std::to_string(::getpid()));
    // Leftovers of an earlier run with the same process id would be searched along with the new
    // lines.
    std::filesystem::remove_all(dir);
    {
        // The logger lives only in this block, so it is destroyed before the file is read back.
        kyv::logger log("aes67", dir.string());
        log.set_level(1);
        log.info("===>start");
        log.error("rtport error: -1 : x");
        log.set_level(4); // stored, spdlog keeps info
        EXPECT_EQ(log.level(), 4);
        EXPECT_EQ(log.spdlog_level(), 2); // spdlog's info
        log.set_level(3);
        log.info("not written at error level");
    }
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    // Local time, because the date in the log's file name is expected to be the local one.
    localtime_r(&now, &tm);
    char name[64];
    std::strftime(name, sizeof name, "aes67_%Y-%m-%d.log", &tm);
    const std::string text = readAll(dir / name);
    EXPECT_NE(text.find("[info] , ===>start"), std::string::npos) << text;
    EXPECT_NE(text.find("[error] , rtport error: -1 : x"), std::string::npos) << text;
    EXPECT_EQ(text.find("not written"), std::string::npos);
    std::filesystem::remove_all(dir);
}

TEST(ThreadPoolTest, IdleWorkerStopsAtOnceAndSaysSo)
{
    testing::internal::CaptureStderr();
    {
        qimo::thread_pool pool(1);
        bool ran = false;
        std::atomic<bool> done{false};
        ASSERT_TRUE(pool.post(0, [&] {
            ran = true;
            // Set last: the atomic store makes the plain write to ran visible to the thread that
            // sees done as true, so reading ran after the loop is no data race.
            done = true;
        }));
        while (!done.load())
            std::this_thread::yield();
        EXPECT_TRUE(ran);
        pool.stop(); // idle: returns once the worker has ended
        EXPECT_EQ(pool.size(), 0u);
        // A stopped pool refuses the task by returning false.
        EXPECT_FALSE(pool.post(0, [] {}));
        pool.stop(); // a second stop finds nothing
    }
    // Taken after the pool's block has closed, so that output from both stop and the destructor is
    // in the text.
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("qimo / QueTrd Finish [:"), std::string::npos) << err;
    EXPECT_NE(err.find("qimo / TPool [:"), std::string::npos) << err;
}
