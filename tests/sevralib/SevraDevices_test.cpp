// sevra's devices in the table: snapshots, registration, virtual units, locked scene edits.
#include "backends/sevralib/device/Tq508Device.h"
#include "backends/sevralib/device/Tq61wDevice.h"
#include "backends/sevralib/tq/TqValues.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

using namespace sevra;
using qimo::DeviceTable;

namespace {

std::string uniquePath(const char* model, const char* name)
{
    // The device table is one instance for the whole process and entries stay in it between tests.
    // The running number keeps each test on its own entry, for example "Speaker/TQ61W/copy-7".
    static int g_n = 0;
    return std::string("Speaker/") + model + "/" + name + "-" + std::to_string(++g_n);
}

// Builds by hand what a discovery reply would yield, so registration can be tested without a
// network. The path in it comes from the device id and need not equal the path a test registers
// under.
tq508rw::WhoIsCheck check508(const std::string& devId, const std::string& ip)
{
    tq508rw::WhoIsCheck c;
    c.head = std::make_shared<tq508rw::TQ508DevHead>();
    DevHeadFields::setText(c.head->devId, DevHeadFields::kTextSize, devId);
    DevHeadFields::setText(c.head->ip, DevHeadFields::kIpSize, ip);
    c.path = tq508rw::deviceAddress(devId);
    return c;
}

} // namespace

TEST(SevraDevices, UnknownPathGivesAnEmptySnapshotAndCreatesNothing)
{
    // Other tests may have left entries behind, so the size is compared with its earlier value and
    // not with zero.
    const std::size_t before = DeviceTable::instance().size();
    auto s = tq508rw::findDevice("Speaker/TQ508RW/never-registered");
    EXPECT_FALSE(s.isVirtual);
    EXPECT_FALSE(s.head);
    EXPECT_FALSE(s.scene);
    EXPECT_FALSE(s.ctx);
    EXPECT_FALSE(s.device);
    EXPECT_TRUE(s.pidList.empty());
    auto t = tq61w::findDevice("Speaker/TQ61W/never-registered");
    EXPECT_FALSE(t.tcpCtx);
    EXPECT_EQ(DeviceTable::instance().size(), before);
}

TEST(SevraDevices, PresetIdOutsideOneToTwentyHasNoScene)
{
    // A scene is stored under the key of every id tried, so a missing scene comes from the range
    // check and not from a missing entry. Id 1 is the counter-example that must find its scene;
    // 255 is the largest value the uint8_t field can hold.
    for (int pid : {0, 21, 255, 1}) {
        SCOPED_TRACE(pid);
        const std::string path = uniquePath("TQ508RW", "pid");
        auto dev = qimo::getOrCreateDevice(path);
        auto head = std::make_shared<tq508rw::TQ508DevHead>();
        head->pid = static_cast<uint8_t>(pid);
        dev->set<std::shared_ptr<tq508rw::TQ508DevHead>>(keys::kHead, head);
        dev->set<std::shared_ptr<tq508rw::TQ508SceneInfo>>(keys::sceneKey(pid),
                                                           std::make_shared<tq508rw::TQ508SceneInfo>());
        auto s = tq508rw::findDevice(path);
        EXPECT_TRUE(s.head);
        EXPECT_EQ(s.scene != nullptr, pid == 1);
        EXPECT_FALSE(s.ctx); // no "ctx", e.g. after a heartbeat loss
    }
}

TEST(SevraDevices, RegisteringTwiceKeepsOneEntryWithTheSecondData)
{
    const std::string path = uniquePath("TQ508RW", "reg");
    auto ctx1 = qimo::PortContext::create("a");
    auto ctx2 = qimo::PortContext::create("b");
    tq508rw::DeviceDataResult d1;
    d1.scene = std::make_shared<tq508rw::TQ508SceneInfo>();
    d1.scene->inGainDb = -1.0f;
    d1.pidNames = {"first"};
    tq508rw::DeviceDataResult d2 = d1;
    // Copying d1 copied only the pointer to its scene. Without a new scene here, writing -2 would
    // also change d1, and the check on the earlier preset below would fail.
    d2.scene = std::make_shared<tq508rw::TQ508SceneInfo>();
    d2.scene->inGainDb = -2.0f;
    d2.pidNames = {"second"};
    // The middle number is the preset id: it becomes the pid of the registered head and the key
    // the scene is stored under, so the two registrations fill scenes 3 and 5 of one entry.
    PidReply p3{0, 3, "succ"};
    PidReply p5{0, 5, "succ"};
    const std::size_t before = DeviceTable::instance().size();

    auto check = check508("reg", "10.0.0.9");
    auto a = tq508rw::registerDevice(path, ctx1, p3, check, d1);
    auto b = registerTq508Device(path, ctx2, p5, check, d2);
    ASSERT_TRUE(a);
    EXPECT_EQ(a, b);
    EXPECT_EQ(DeviceTable::instance().size(), before + 1);
    // The table's head has pid 5 by now, while the one passed in still has 0, so registration must
    // work on a head of its own.
    EXPECT_EQ(check.head->pid, 0); // the caller's head is not changed behind its back

    auto s = findDevice508(path);
    EXPECT_EQ(s.ctx, ctx2);
    ASSERT_TRUE(s.head);
    EXPECT_EQ(s.head->pid, 5);
    EXPECT_EQ(s.head->ipText(), "10.0.0.9");
    EXPECT_EQ(s.pidList, std::vector<std::string>{"second"});
    ASSERT_TRUE(s.scene);
    EXPECT_EQ(sevra::byValue(s.scene->inGainDb), -2.0f);
    // The scene of the earlier preset stays.
    auto earlier = sceneCopy<tq508rw::TQ508SceneInfo>(*s.device, 3);
    // Read by its key, since the snapshot shows only the scene of the current preset, 5.
    ASSERT_TRUE(earlier);
    EXPECT_EQ(sevra::byValue(earlier->inGainDb), -1.0f);

    // Missing parts store nothing.
    tq508rw::DeviceDataResult noScene;
    EXPECT_FALSE(tq508rw::registerDevice(uniquePath("TQ508RW", "x"), ctx1, p3, check, noScene));
    EXPECT_FALSE(tq508rw::registerDevice(uniquePath("TQ508RW", "x"), ctx1, PidReply{0, 0, ""}, check, d1));
}

TEST(SevraDevices, Tq61wRegistrationCarriesTheFirAndTheTcpConnection)
{
    const std::string path = uniquePath("TQ61W", "reg");
    auto udp = qimo::PortContext::create("u");
    auto tcp = qimo::PortContext::create("t");
    auto head = std::make_shared<tq61w::TQ61WDevHead>();
    auto fetched = std::make_shared<tq61w::TQ61WSceneInfo>();
    FirBlock fir;
    fir.taps = 300;
    fir.coeff[0] = 0.25f;
    fir.coeff[299] = -0.5f;
    auto dev = registerTq61wDevice(path, udp, tcp, head, 2, {"a", "b"}, fetched, fir);
    ASSERT_TRUE(dev);
    // The FIR block is fetched apart from the scene and joined to it at registration. The joining
    // happens in a copy: the stored scene has 300 taps, while the fetched one keeps its initial
    // 512.
    EXPECT_EQ(sevra::byValue(fetched->fir.taps), 512u); // the fetch's own record is left as it was

    auto s = tq61w::findDevice(path);
    EXPECT_EQ(s.tcpCtx, tcp);
    EXPECT_EQ(s.ctx, udp);
    ASSERT_TRUE(s.scene);
    EXPECT_EQ(sevra::byValue(s.scene->fir.taps), 300u);
    EXPECT_EQ(sevra::byValue(s.scene->fir.coeff[0]), 0.25f);
    // Index 299 is the last of the 300 taps, so a copy that stopped short would show here.
    EXPECT_EQ(sevra::byValue(s.scene->fir.coeff[299]), -0.5f);
    EXPECT_EQ(s.head->pid, 2);
}

TEST(SevraDevices, VirtualTq508)
{
    const std::string path = uniquePath("TQ508RW", "vir");
    auto dev = tq508rw::createVirtualDevice(path);
    ASSERT_TRUE(dev);
    auto s = tq508rw::findDevice(path);
    EXPECT_TRUE(s.isVirtual);
    EXPECT_FALSE(s.ctx);
    ASSERT_TRUE(s.head);
    EXPECT_EQ(s.head->pid, 1);
    // With no unit to ask, the device id is taken from the text after the last slash of the path,
    // and the name repeats it.
    EXPECT_EQ(s.head->devIdText(), path.substr(path.rfind('/') + 1));
    EXPECT_EQ(s.head->nameText(), s.head->devIdText());
    ASSERT_EQ(s.pidList.size(), 20u);
    EXPECT_EQ(s.pidList[0], "preset-1");
    EXPECT_EQ(s.pidList[1], "preset-2");
    for (int i = 2; i < 20; ++i)
        EXPECT_EQ(s.pidList[i], "NULL");
    // Each preset has its own scene under its number as text, "1" to "20", including the eighteen
    // whose name is "NULL".
    for (int pid = 1; pid <= 20; ++pid)
        EXPECT_TRUE(dev->contains(std::to_string(pid))) << pid;
    ASSERT_TRUE(s.scene);
    const float in[4] = {20, 200, 2000, 20000};
    // The tolerance grows with the frequency: 0.0002 at 20 Hz, 0.2 at 20000 Hz.
    for (int j = 0; j < 4; ++j)
        EXPECT_NEAR(sevra::byValue(s.scene->inPeq[j].freq), in[j], in[j] * 1e-5) << j;
    // The six output bands are spaced evenly on a logarithmic scale from 20 to 20000 Hz, so band 1
    // lies at 20 * 1000^(1/5) = 79.62.
    EXPECT_NEAR(sevra::byValue(s.scene->outPeq[1].freq), 79.62, 0.01);
    EXPECT_FLOAT_EQ(sevra::byValue(s.scene->outPeq[5].freq), 20000.0f);

    // A second creation leaves the entry as it is and returns it.
    tq508rw::editCurrentScene(*dev, [](tq508rw::TQ508SceneInfo& sc) { sc.inGainDb = -9.0f; });
    // The gain of -9 set just before marks the entry: a second creation that rebuilt the scenes
    // would wipe it.
    EXPECT_EQ(tq508rw::createVirtualDevice(path), dev);
    EXPECT_EQ(sevra::byValue(tq508rw::findDevice(path).scene->inGainDb), -9.0f);
    // Both paths lack a usable last segment, one having no slash and the other nothing after it,
    // so there is no device id to give.
    EXPECT_FALSE(tq508rw::createVirtualDevice("no-slashes"));
    EXPECT_FALSE(tq508rw::createVirtualDevice("Speaker/TQ508RW/"));
}

TEST(SevraDevices, VirtualTq61w)
{
    const std::string path = uniquePath("TQ61W", "vir");
    ASSERT_TRUE(tq61w::createVirtualDevice(path));
    auto s = tq61w::findDevice(path);
    ASSERT_TRUE(s.scene);
    EXPECT_TRUE(s.isVirtual);
    // Band 0 is an exception to the curve the other checked bands follow, 20 * 1000^(i/15): that
    // would give 20 here, not 25. Band 5 gives 20 * 10 = 200.
    EXPECT_EQ(sevra::byValue(s.scene->inPeq[0].freq), 25.0f);
    EXPECT_NEAR(sevra::byValue(s.scene->inPeq[15].freq), 20000.0f, 0.1f);
    EXPECT_NEAR(sevra::byValue(s.scene->inPeq[5].freq), 20 * std::pow(1000.0, 5 / 15.0), 0.01);
    for (int o = 0; o < 2; ++o) {
        EXPECT_EQ(sevra::byValue(s.scene->outPeq[o][0].freq), 25.0f);
        EXPECT_EQ(sevra::byValue(s.scene->outPeq[o][6].freq), 17000.0f);
        EXPECT_EQ(sevra::byValue(s.scene->outLimit[o].trigDb), 0.0f);
        // The starting thresholds differ by place: the output compressors begin at -40, the input
        // compressor at 0.
        EXPECT_EQ(sevra::byValue(s.scene->outComp[o].trigDb), -40.0f);
    }
    EXPECT_EQ(sevra::byValue(s.scene->inLimit.trigDb), 0.0f);
    EXPECT_EQ(sevra::byValue(s.scene->inComp.trigDb), 0.0f);
    EXPECT_EQ(sevra::byValue(s.scene->inExpand.trigDb), -40.0f);
    EXPECT_EQ(s.scene->fir.firType, 3);
}

TEST(SevraDevices, SnapshotIsACopyAndPresetChangesRewriteTheHead)
{
    const std::string path = uniquePath("TQ61W", "copy");
    auto dev = tq61w::createVirtualDevice(path);
    auto before = tq61w::findDevice(path);
    ASSERT_TRUE(tq61w::editCurrentScene(*dev, [](tq61w::TQ61WSceneInfo& sc) { sc.outGainDb[1] = 4.0f; }));
    // The snapshot was taken before the edit and must not follow it, so a caller can go on reading
    // it without a lock.
    EXPECT_EQ(sevra::byValue(before.scene->outGainDb[1]), 0.0f);
    EXPECT_EQ(sevra::byValue(tq61w::findDevice(path).scene->outGainDb[1]), 4.0f);

    ASSERT_TRUE(tq61w::setCurrentPreset(*dev, 7));
    EXPECT_EQ(before.head->pid, 1);
    auto after = tq61w::findDevice(path);
    EXPECT_EQ(after.head->pid, 7);
    // The gain of 4 was written to preset 1, which was current then. Edits reach the current
    // preset's scene only.
    EXPECT_EQ(sevra::byValue(after.scene->outGainDb[1]), 0.0f); // preset 7's own scene
    EXPECT_FALSE(tq61w::setCurrentPreset(*dev, 21));
    // Id 0 is accepted where 21 is refused. It leaves the device with no current scene, so the
    // edit below returns false and must not run its callback.
    EXPECT_TRUE(tq61w::setCurrentPreset(*dev, 0));
    EXPECT_FALSE(tq61w::findDevice(path).scene);
    EXPECT_FALSE(tq61w::editCurrentScene(*dev, [](tq61w::TQ61WSceneInfo&) { ADD_FAILURE(); }));
}

TEST(SevraDevices, ThePathOfTheOtherModelReadsAsEmptyNotAsACrash)
{
    const std::string path = uniquePath("TQ61W", "other");
    tq61w::createVirtualDevice(path);
    // Declared outside the macro, whose statement runs in a block of its own, so that the checks
    // below can still read it.
    tq508rw::DeviceSnapshot s;
    EXPECT_NO_THROW(s = tq508rw::findDevice(path));
    // The virtual flag is read whatever the model, whereas head and scene are stored as the other
    // model's types and come back empty.
    EXPECT_TRUE(s.isVirtual);
    EXPECT_FALSE(s.head);
    EXPECT_FALSE(s.scene);
}

TEST(SevraDevices, SnapshotsNeverSeeAHalfWrittenScene)
{
    const std::string path = uniquePath("TQ61W", "race");
    auto dev = tq61w::createVirtualDevice(path);
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        for (int k = 0; !stop.load(); ++k) {
            // Every edit writes one number to all gains and all 512 coefficients, so two different
            // values in one snapshot prove that it mixes two edits. Whole numbers below 1000 are
            // exact in a float, so comparing with != is sound.
            tq61w::editCurrentScene(*dev, [k](tq61w::TQ61WSceneInfo& sc) {
                for (auto& b : sc.inPeq)
                    b.gain = static_cast<float>(k % 1000);
                for (int i = 0; i < 512; ++i)
                    sc.fir.coeff[i] = static_cast<float>(k % 1000);
            });
        }
    });
    // Collected in a flag because a fatal assertion inside the loop would leave the test with the
    // writer still running, and destroying a joinable thread ends the process.
    bool torn = false;
    for (int i = 0; i < 2000 && !torn; ++i) {
        auto s = tq61w::findDevice(path);
        for (const auto& b : s.scene->inPeq)
            torn |= b.gain != s.scene->inPeq[0].gain;
        // The first gain is written at the start of an edit and the last coefficient at its end,
        // so this pair spans the whole write. The first snapshot may precede any edit, so both
        // must also start out equal.
        torn |= s.scene->fir.coeff[511] != s.scene->inPeq[0].gain;
    }
    // Has to come before the join, as the writer loops until it sees the flag.
    stop = true;
    writer.join();
    EXPECT_FALSE(torn);
}
