// The pauses and hold-offs the TQ units rely on, pinned on a recording pacer: what each command
// pauses after each request it sends, and how long it holds level polling off.
#include "SevraRig.h"

#include "backends/qimo/SessionOwner.h"
#include "backends/sevralib/session/SessionOptions.h"
#include "backends/sevralib/session/TQ508rwBox.h"
#include "backends/sevralib/session/TQ61wBox.h"
#include "common/rtmsg_params.h"
#include "tests/qimo/RecordingPacer.h"
#include "tests/support/TempFolder.h"

#include <functional>
#include <mutex>

namespace {

using Model = FakeTqUnit::Model;

// What a pause followed: the request's command name, or "length" for a 4-byte length prefix.
std::string labelOf(const std::string& sent)
{
    // The size is tested before parsing, because a length prefix is raw bytes rather than JSON.
    if (sent.size() == 4)
        return "length";
    // With exceptions off, unreadable text gives a discarded value, which is no object and so ends
    // up as the question mark.
    const json j = json::parse(sent, nullptr, false);
    return j.is_object() && j.contains("ops") ? j["ops"].get<std::string>() : "?";
}

class PacingTest : public ::testing::Test
{
protected:
    template <typename Box>
    void startSession(qimo::SessionOwner<Box>& box, int& link)
    {
        sevra::SessionOptions o;
        o.link.port = rig.gui.port();
        // The discovery targets are copied from the rig at this moment, so units have to be added
        // before the session starts.
        for (const auto& u : rig.units)
            o.discovery.push_back({u->ip(), 9996});
        o.bindIp = rig.local.ip();
        o.logFolder = m_folder.file("logs");
        // Both sessions record into the same pacer, so a row's count is right only while the other
        // session sends nothing that pauses.
        o.pacer = pacer;
        box = qimo::SessionOwner<Box>::make(o);
        box.runLoop();
        const std::string model = Box::Model::kDescriptor.modelWord;
        // The link comes up some time after the loop starts, and a negative number means it is not
        // there yet.
        ASSERT_TRUE(rig.gui.waitUntil([&] { return rig.gui.linkOf(model) >= 0; }, 10s));
        link = rig.gui.linkOf(model);
    }

    void TearDown() override
    {
        for (int link : {rig.link508, rig.link61})
            if (link >= 0)
                rig.gui.closeLink(link);
        // The sessions must end here. The temporary folder is the last member and so is destroyed
        // first, while the boxes are given a log folder inside it.
        box508.reset();
        box61.reset();
    }

    bool expired(sevra::SevraSession& box)
    {
        // The hold-off state is read under the session's poll mutex, as the session is running at
        // the same time.
        std::lock_guard<std::mutex> lock(box.pollMutex());
        return box.holdOffExpired();
    }

    SevraRig rig;
    std::shared_ptr<RecordingPacer> pacer = std::make_shared<RecordingPacer>();
    qimo::SessionOwner<TQ508rwBox> box508;
    qimo::SessionOwner<TQ61wBox> box61;

private:
    fakes::TempFolder m_folder{"sevra-pacing"};
};

TEST_F(PacingTest, EveryCommandPausesAndHoldsPollingOffAsTheUnitsNeed)
{
    auto& a508 = rig.addUnit(Model::TQ508RW, "TQ508RW a");
    auto& b508 = rig.addUnit(Model::TQ508RW, "TQ508RW b");
    auto& a61 = rig.addUnit(Model::TQ61W, "61 a");
    auto& b61 = rig.addUnit(Model::TQ61W, "61 b");
    startSession(box508, rig.link508);
    startSession(box61, rig.link61);
    rig.useIp(rig.link508);
    rig.useIp(rig.link61);
    rig.search(rig.link508, "TQ508RW");
    rig.search(rig.link61, "TQ61W");
    // All four units must be known before the first row, because the whole-scene rows copy from
    // one unit of a model to the other.
    ASSERT_TRUE(rig.waitReported({&a508, &b508, &a61, &b61}, 30s));
    const std::string pa508 = SevraRig::path(a508), pb508 = SevraRig::path(b508);
    const std::string pa61 = SevraRig::path(a61), pb61 = SevraRig::path(b61);

    rtmsg::FirParam fir;
    fir.type = 3;
    fir.coefs = {0.5f, 0.25f};

    // `count` pauses of `ms` after requests whose command name starts with `label`.
    struct Pauses {
        int ms;
        std::string label;
        std::size_t count;
    };
    // One command with everything it should cause: the pauses by length and preceding request, and
    // the hold-off that follows.
    struct Row {
        const char* timing;
        bool tq61w;
        std::string message;
        std::vector<Pauses> pauses;
        int holdOffMs; // 0: the command leaves the hold-off as it was
    };
    const Row rows[] = {
        {"TQ508RW send pause after each datagram, no hold-off for a switch",
         false,
         rtmsg::buildMute(RtHeader(pa508, 0, false, 1), true),
         {{10, "setMute", 1}},
         0},
        {"TQ61W send pause, 100 ms hold-off after a switch",
         true,
         rtmsg::buildMute(RtHeader(pa61, 1, false, 1), true),
         {{1, "setMute", 1}},
         100},
        {"FIR over TCP: 100 ms after the length bytes, 10 ms after the request",
         true,
         rtmsg::buildFir(RtHeader(pa61, 0, true, 1), fir),
         {{100, "length", 1}, {10, "setBorderProc", 1}},
         1000},
        {"save-as: 1000 ms after the save and after the load",
         false,
         rtmsg::buildPresetSaveAs(RtHeader(pa508), 2, 4),
         {{1000, "saveToFile", 1}, {1000, "loadFromFile", 1}},
         0},
        {"TQ508RW recall waits 1.0 s after the load",
         false,
         rtmsg::buildPresetInvoke(RtHeader(pa508), 1),
         {{1000, "loadFromFile", 1}},
         0},
        {"TQ61W recall waits 1.5 s after the load",
         true,
         rtmsg::buildPresetInvoke(RtHeader(pa61), 5),
         {{1500, "loadFromFile", 1}},
         0},
        {"TQ508RW whole scene: 15 ms after each of its 32 datagrams, no hold-off",
         false,
         rtmsg::buildDeviceSync(pa508, {pb508}),
         {{15, "set", 32}},
         0},
        {"TQ61W whole scene: 15 ms after each of its 79 datagrams, its FIR, 2100 ms hold-off",
         true,
         rtmsg::buildDeviceSync(pa61, {pb61}),
         {{15, "set", 79}, {100, "length", 1}, {10, "setBorderProc", 1}},
         2100},
    };

    for (const auto& row : rows) {
        SCOPED_TRACE(row.timing);
        // The cast gives both branches the common base type; the two box classes could not
        // otherwise be combined in one conditional.
        sevra::SevraSession& box = row.tq61w ? static_cast<sevra::SevraSession&>(*box61) : *box508;
        const int link = row.tq61w ? rig.link61 : rig.link508;
        // Every earlier hold-off is long over; nothing of an earlier row is still to come.
        pacer->advance(std::chrono::hours(1));
        ASSERT_TRUE(expired(box));
        // Pauses from start-up, the search or an earlier row are dropped, so the counts below
        // belong to this command alone.
        pacer->clear();

        // The total is what the wait below aims for. For the last row it is 79 + 1 + 1 = 81.
        std::size_t expected = 0;
        for (const auto& p : row.pauses)
            expected += p.count;
        ASSERT_TRUE(rig.gui.send(link, row.message));
        ASSERT_TRUE(rig.gui.waitUntil([&] { return pacer->count() >= expected; }, 20s)) << pacer->count();
        rig.gui.pumpFor(300ms); // a pause too many would show up by now
        const auto got = pacer->pauses();
        // This does not stop the row, so a wrong total is still followed by the counts that show
        // which pause is off.
        EXPECT_EQ(got.size(), expected);
        for (const auto& p : row.pauses) {
            std::size_t n = 0;
            // Length and name prefix must both match. In the last row "set" also fits
            // setBorderProc, but that pause is 10 ms and not 15, so it is not counted among the
            // 79.
            for (const auto& g : got)
                n += g.ms == p.ms && labelOf(g.after).rfind(p.label, 0) == 0 ? 1 : 0;
            EXPECT_EQ(n, p.count) << p.ms << " ms after " << p.label;
        }

        // The hold-off runs from the command for exactly its length on the pacer's clock.
        if (row.holdOffMs == 0) {
            EXPECT_TRUE(expired(box));
            continue;
        }
        EXPECT_FALSE(expired(box));
        // The clock stops one microsecond short of the end. For 100 ms that is 99.999 ms, still
        // held off, and the next microsecond ends it.
        pacer->advance(std::chrono::milliseconds(row.holdOffMs) - std::chrono::microseconds(1));
        EXPECT_FALSE(expired(box));
        pacer->advance(std::chrono::microseconds(1));
        EXPECT_TRUE(expired(box));
    }
}

} // namespace
