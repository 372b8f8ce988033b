// Device table and property store: typed reads, mistyped reads, atomic create, no removal.
#include "backends/qimo/DeviceTable.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

using qimo::DeviceTable;
using qimo::GenericDevice;

TEST(GenericDevice, TypedReadsAndWrites)
{
    // Stored properties are typed by the template argument of set, and a read has to name the same
    // type.
    GenericDevice dev("Speaker/TQ508RW/A1");
    EXPECT_EQ(dev.name(), "Speaker/TQ508RW/A1");
    EXPECT_FALSE(dev.contains("HBTx"));
    // The key was never stored, so the read returns the caller's default of 7.
    EXPECT_EQ(dev.get<int>("HBTx", 7), 7);

    dev.set<int>("HBTx", 3);
    dev.set<std::vector<std::string>>("pidlist", {"a", "b"});
    dev.set<bool>("vir", true);
    EXPECT_TRUE(dev.has("vir"));
    EXPECT_EQ(dev.get<int>("HBTx", 0), 3);
    EXPECT_EQ(dev.get<std::vector<std::string>>("pidlist").size(), 2u);

    // A second set under the same key replaces the value, so 3 becomes 4.
    dev.set<int>("HBTx", 4);
    EXPECT_EQ(dev.get<int>("HBTx", 0), 4);
    // After the erase the default is -1, which differs from both values stored before, so a stale
    // 3 or 4 could not pass.
    dev.erase("HBTx");
    EXPECT_FALSE(dev.contains("HBTx"));
    EXPECT_EQ(dev.get<int>("HBTx", -1), -1);
}

TEST(GenericDevice, MistypedReadGivesTheDefaultAndNeverThrows)
{
    // The two sessions share one table: a path of the other model can reach the wrong read.
    GenericDevice dev("p");
    dev.set<int>("HBTx", 5);
    dev.set<std::shared_ptr<int>>("ctx", std::make_shared<int>(1));
    // Types must match exactly: the stored int 5 is not widened to long, so the default 9 comes
    // back. A pointer read without a default gives null.
    EXPECT_NO_THROW({
        EXPECT_EQ(dev.get<long>("HBTx", 9L), 9L);
        EXPECT_EQ(dev.get<std::shared_ptr<double>>("ctx"), nullptr);
        EXPECT_EQ(dev.get<std::string>("HBTx", "x"), "x");
    });
    // The stored value is untouched by the failed read.
    EXPECT_EQ(dev.get<int>("HBTx", 0), 5);
    // A mistyped update returns false and does not run its callback. The int update then turns 5
    // into 6, which would fail if the first one had written 1.
    EXPECT_FALSE(dev.update<double>("HBTx", [](double& v) { v = 1; }));
    EXPECT_TRUE(dev.update<int>("HBTx", [](int& v) { ++v; }));
    EXPECT_EQ(dev.get<int>("HBTx", 0), 6);
}

TEST(GenericDevice, WithLockSeesSeveralKeysTogether)
{
    GenericDevice dev("p");
    dev.withLock([](GenericDevice::Props& p) {
        p.set<int>("a", 1);
        p.set<int>("b", 2);
    });
    // The callback's result passes out through withLock, here 1 + 2 = 3, so both keys are read in
    // one call.
    int sum = dev.withLock([](const GenericDevice::Props& p) { return p.get<int>("a") + p.get<int>("b"); });
    EXPECT_EQ(sum, 3);
}

TEST(DeviceTable, LookupOfAnUnknownPathCreatesNothing)
{
    DeviceTable table;
    EXPECT_FALSE(table.contains("x"));
    EXPECT_EQ(table.get("x"), nullptr);
    EXPECT_EQ(table.find("x"), nullptr);
    EXPECT_EQ(table.size(), 0u);
}

TEST(DeviceTable, InsertIfAbsentKeepsTheFirstEntryAndReturnsIt)
{
    DeviceTable table;
    // Two distinct objects carry the same name, so comparing pointers shows which one the table
    // kept.
    auto first = GenericDevice::create("p");
    auto second = GenericDevice::create("p");
    EXPECT_EQ(table.insertIfAbsent("p", first), first);
    // The losing object is not stored. A caller has to go on with the returned pointer, not the
    // one it passed in; insert below behaves the same.
    EXPECT_EQ(table.insertIfAbsent("p", second), first);
    EXPECT_EQ(table.insert("p", second), first);
    EXPECT_EQ(table.get("p"), first);
    EXPECT_EQ(table.size(), 1u);

    auto copy = table.snapshot();
    ASSERT_EQ(copy.size(), 1u);
    EXPECT_EQ(copy.at("p"), first); // shared, not copied
}

TEST(DeviceTable, ConcurrentGetOrCreateYieldsOneEntry)
{
    // Discovery and virtual-device creation may race on one path; all must end with the same object.
    DeviceTable table;
    constexpr int kThreads = 8;
    // The vector gets its full size before any thread starts, and each thread writes only its own
    // element, so the results need no lock.
    std::vector<GenericDevice::Ptr> got(kThreads);
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            // Threads spin until the flag is set, so their calls overlap. Without it an early
            // thread could finish before the last one was created.
            while (!go.load())
                std::this_thread::yield();
            got[i] = table.getOrCreate("Speaker/TQ61W/race");
        });
    go = true;
    for (auto& t : threads)
        t.join();
    // Equal pointers collapse in the set. Eight null results would also leave one element, so the
    // table's size and the entry's name are checked too.
    std::set<GenericDevice*> distinct;
    for (auto& d : got)
        distinct.insert(d.get());
    EXPECT_EQ(distinct.size(), 1u);
    EXPECT_EQ(table.size(), 1u);
    EXPECT_EQ(table.get("Speaker/TQ61W/race")->name(), "Speaker/TQ61W/race");
}

TEST(DeviceTable, ProcessTableIsOneObject)
{
    EXPECT_EQ(&DeviceTable::instance(), &qimo::deviceTable());
    // The free functions work on the process-wide table, where this entry stays after the test, so
    // the path should be one that no other test uses.
    auto a = qimo::getOrCreateDevice("Speaker/TQ508RW/DeviceTableTest");
    EXPECT_EQ(qimo::deviceEntry("Speaker/TQ508RW/DeviceTableTest"), a);
}
