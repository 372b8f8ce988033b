// Preset, rename, virtual-unit, route and file steps of the whole-device commands, and the wait
// for an import's queued requests.
#include "backends/sevralib/commands/DeviceActions.h"
#include "backends/sevralib/commands/PresetCommands.h"
#include "backends/qimo/DeviceExchange.h"
#include "backends/qimo/ImportWait.h"
#include "backends/qimo/PortManager.h"
#include "tests/support/PollUntil.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <thread>

#include <atomic>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Invalid JSON throws here, and the test framework reports that as a failure of the calling test.
nlohmann::json parsed(const std::string& text)
{
    return nlohmann::json::parse(text);
}

} // namespace

TEST(CommandActions, PresetPlansChangeTheCachedList)
{
    using namespace sevra::presets;
    // Preset numbers start at 1, so number 2 is "B". The text "NULL" marks an empty slot. The list
    // is const, so each plan below starts from these three names.
    const std::vector<std::string> names = {"A", "B", "NULL"};

    auto p = planRemove(names, 2, "unit");
    ASSERT_TRUE(p.accepted);
    EXPECT_EQ(p.names, (std::vector<std::string>{"A", "NULL", "NULL"}));
    ASSERT_EQ(p.requests.size(), 1u);
    EXPECT_EQ(parsed(p.requests[0])["ops"], "deleteFile");
    // A file name is the two-digit preset number, an underscore and the preset name.
    EXPECT_EQ(parsed(p.requests[0])["name"], "02_B");

    p = planRename(names, 1, "C", "unit");
    ASSERT_TRUE(p.accepted);
    EXPECT_EQ(p.names[0], "C");
    // A rename takes two requests in this order: delete the file with the old name, then save
    // under the new one.
    ASSERT_EQ(p.requests.size(), 2u);
    EXPECT_EQ(parsed(p.requests[0])["ops"], "deleteFile");
    EXPECT_EQ(parsed(p.requests[0])["name"], "01_A");
    EXPECT_EQ(parsed(p.requests[1])["ops"], "saveToFile");
    EXPECT_EQ(parsed(p.requests[1])["name"], "01_C");

    p = planSaveAs(names, 1, 3, "unit");
    ASSERT_TRUE(p.accepted);
    // Slot 3 takes the name of preset 1, and slot 1 keeps its own.
    EXPECT_EQ(p.names, (std::vector<std::string>{"A", "B", "A"}));
    ASSERT_EQ(p.requests.size(), 2u);
    EXPECT_EQ(parsed(p.requests[0])["name"], "03_A");
    EXPECT_EQ(parsed(p.requests[1])["ops"], "loadFromFile");

    p = planSave(names, 2, "unit");
    ASSERT_TRUE(p.accepted);
    // Saving in place keeps the name, so the cached list needs no update.
    EXPECT_FALSE(p.namesChanged);
    EXPECT_EQ(parsed(p.requests[0])["name"], "02_B");
}

TEST(CommandActions, PresetNumbersOutsideTheListAreRefused)
{
    using namespace sevra::presets;
    const std::vector<std::string> names = {"A", "B"};
    // Longer than the 20 presets that can be recalled, so the limit of 20 is tested apart from the
    // length of the list.
    const std::vector<std::string> many(25, "P");
    struct Case {
        const char* what;
        PresetPlan plan;
    };
    // The numbers lie just outside the list on either side. For planSaveAs the source and the
    // target are checked separately, each with the other one valid.
    const Case cases[] = {
        {"save 0", planSave(names, 0, "unit")},
        {"save 3", planSave(names, 3, "unit")},
        {"remove -1", planRemove(names, -1, "unit")},
        {"rename 3", planRename(names, 3, "X", "unit")},
        {"saveAs from 3", planSaveAs(names, 3, 1, "unit")},
        {"saveAs to 0", planSaveAs(names, 1, 0, "unit")},
        {"recall 21 of 25 names", planRecall(many, 21, "unit")},
        {"recall on an empty list", planRecall({}, 1, "unit")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(c.plan.accepted);
        // A refused plan must carry no request, so a caller that sends whatever is in the list
        // sends nothing.
        EXPECT_TRUE(c.plan.requests.empty());
        EXPECT_FALSE(c.plan.namesChanged);
        EXPECT_NE(c.plan.reason.find("[<-] [unit] preset"), std::string::npos) << c.plan.reason;
    }
    EXPECT_TRUE(planRecall(many, 20, "unit").accepted);
}

TEST(CommandActions, Tq508rwRenameKeepsTheModelWord)
{
    using sevra::actions::tq508rwName;
    // Longer than the 255 bytes a stored name may have.
    const std::string longName(300, 'a');
    struct Case {
        std::string given;
        std::string stored;
    };
    // The added "-TQ508RW" has 8 characters, so a long name is cut to 247 to end at 255. After 248
    // letters the 7-letter word still ends at 255 and stays. After 250 it would end at 257, so it
    // is cut and the suffix added. A NUL ends the name early, and case matters.
    const Case cases[] = {
        {"Stage", "Stage-TQ508RW"},
        {"TQ508RW-main", "TQ508RW-main"},
        {"left TQ508RWx", "left TQ508RWx"},
        {"", "-TQ508RW"},
        {"tq508rw", "tq508rw-TQ508RW"},
        {"ab" + std::string(1, '\0') + "TQ508RW", "ab-TQ508RW"},
        {longName, std::string(247, 'a') + "-TQ508RW"},
        // The word past the field's end would be cut away: the name is cut first, then extended.
        {std::string(250, 'b') + "TQ508RW", std::string(247, 'b') + "-TQ508RW"},
        {std::string(248, 'c') + "TQ508RW", std::string(248, 'c') + "TQ508RW"},
    };
    for (const auto& c : cases) {
        const std::string stored = tq508rwName(c.given);
        EXPECT_EQ(stored, c.stored);
        EXPECT_LE(stored.size(), 255u);
    }
    // fieldName cuts to 255 bytes and adds nothing.
    EXPECT_EQ(sevra::actions::fieldName(longName), std::string(255, 'a'));
    EXPECT_EQ(sevra::actions::fieldName("61w"), "61w");
}

TEST(CommandActions, VirtualHeaderFromThePath)
{
    // The third part of the path becomes both the address and the name, and the second argument
    // becomes oc.
    const auto h = sevra::actions::virtualHeader("Speaker/TQ61W/vir-7", 2);
    ASSERT_TRUE(h);
    EXPECT_EQ(h->ty1, "Speaker");
    EXPECT_EQ(h->ty2, "TQ61W");
    EXPECT_EQ(h->addr, "vir-7");
    EXPECT_EQ(h->name, "vir-7");
    EXPECT_EQ(h->ic, 1);
    EXPECT_EQ(h->oc, 2);
    EXPECT_EQ(h->pid, 1);
    EXPECT_EQ(h->stat, 0);
    EXPECT_TRUE(h->vir);
    // A path with two parts, or with an empty third one, gives no header.
    EXPECT_FALSE(sevra::actions::virtualHeader("Speaker/TQ61W", 2));
    EXPECT_FALSE(sevra::actions::virtualHeader("Speaker/TQ61W/", 2));
}

TEST(CommandActions, RouteRequests)
{
    kyv::aes67_route_info r;
    r.is_route = true;
    r.s_ch = 3;
    r.r_ch = 1;
    r.stream = kyv::aes67_ds::create();
    r.stream->aes67ChannelCounts = 8;
    r.stream->aes67RtpPort = 5004;
    r.stream->aes67DevIp = "192.168.1.20";
    r.stream->aes67McastIp = "239.69.1.2";
    r.stream->deriveKeys();
    auto req = sevra::actions::routeRequest(r, "Speaker/TQ61W/10.0.0.7");
    ASSERT_TRUE(req.ok) << req.reason;
    auto j = parsed(req.text);
    EXPECT_EQ(j["ops"], "setMcastRx");
    // Channel numbers and ports travel as JSON strings, not as numbers.
    EXPECT_EQ(j["srcChId"], "3");
    EXPECT_EQ(j["dstChId"], "1");
    EXPECT_EQ(j["sdp"]["srcIp"], "192.168.1.20");
    EXPECT_EQ(j["sdp"]["dstIp"], "239.69.1.2");
    EXPECT_EQ(j["sdp"]["dstPort"], "5004");

    // Clearing a route needs just the receiving channel. The stream and s_ch are still set but do
    // not appear in the request.
    r.is_route = false;
    req = sevra::actions::routeRequest(r, "x/y/z");
    ASSERT_TRUE(req.ok);
    // The text can be compared as a whole because the JSON library writes object keys in sorted
    // order.
    EXPECT_EQ(req.text, R"({"dstChId":"1","ops":"clrRxCh"})");

    r.r_ch = -1;
    EXPECT_FALSE(sevra::actions::routeRequest(r, "x/y/z").ok);
    // The receiving channel is made valid again, and 0 is allowed, so the next refusal can come
    // from s_ch alone.
    r.r_ch = 0;
    r.is_route = true;
    r.s_ch = -1;
    EXPECT_FALSE(sevra::actions::routeRequest(r, "x/y/z").ok);
}

TEST(CommandActions, SceneFileMustBeExactlyOneRecord)
{
    using sevra::actions::checkSceneFile;
    using sevra::actions::FileCheck;
    EXPECT_EQ(checkSceneFile(217, 217).check, FileCheck::Ok);
    // One byte too few, no bytes and one byte too many are all the wrong size.
    EXPECT_EQ(checkSceneFile(216, 217).check, FileCheck::WrongSize);
    EXPECT_EQ(checkSceneFile(0, 2709).check, FileCheck::WrongSize);
    EXPECT_EQ(checkSceneFile(2710, 2709).check, FileCheck::WrongSize); // longer: the read asks one byte more
    // A size of -1 stands for a failed read, which is told apart from an empty file.
    EXPECT_EQ(checkSceneFile(-1, 217).check, FileCheck::Unreadable);
}

TEST(CommandActions, ImportWaitEndsWhenTheQueuedTasksRan)
{
    // Port 0 takes any free port, so the test does not depend on a fixed number.
    auto port = qimo::openUdpPort("127.0.0.1", 0).ctx;
    ASSERT_TRUE(port);
    std::atomic<int> ran{0};
    std::atomic<bool> release{false};
    // A task that holds the worker: the marker behind it must wait.
    port->post([&] {
        while (!release.load())
            std::this_thread::sleep_for(1ms);
        ran.fetch_add(1);
    });
    qimo::ImportWait wait;
    // The marker joins the same queue behind the blocked task, so its turn comes once everything
    // posted earlier has run.
    wait.mark(port);
    // A timeout does not use up the wait: the same object is asked again below and then reports
    // Sent.
    EXPECT_EQ(wait.wait(20ms), qimo::ImportWait::Outcome::TimedOut);
    release.store(true);
    EXPECT_EQ(wait.wait(5000ms), qimo::ImportWait::Outcome::Sent);
    // The task had finished before the wait reported Sent, which is the order an import relies on.
    EXPECT_EQ(ran.load(), 1);

    // No port, or a port that stops with the marker queued: the requests never left.
    qimo::ImportWait none;
    // Without a port there is no queue to join, so the outcome is Dropped and not a timeout.
    none.mark(nullptr);
    EXPECT_EQ(none.wait(5000ms), qimo::ImportWait::Outcome::Dropped);

    // The gate is shut again so that the next task blocks the worker and the second marker stays
    // queued.
    release.store(false);
    port->post([&] {
        while (!release.load())
            std::this_thread::sleep_for(1ms);
    });
    qimo::ImportWait stopped;
    stopped.mark(port);
    // Removal waits for the running task, and that task waits for this thread, so removal runs on
    // another thread.
    std::thread remover([&] { PortManager::instance().removePortAndWait(port); });
    // The port must be stopped before the task is released; otherwise the worker could still reach
    // the marker and report Sent.
    EXPECT_TRUE(fakes::pollUntil([&] { return port->isStopped(); }));
    release.store(true);
    remover.join();
    EXPECT_EQ(stopped.wait(5000ms), qimo::ImportWait::Outcome::Dropped);
}
