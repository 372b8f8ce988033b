// Backend server under faults: a restarted backend, links lost in a storm, oversized reports.
#include "orvikview/app/link/rtSvrCore.h"
#include "tests/orvikview/RtSvrFixture.h"

#include <unistd.h>

namespace {

// The key a unit gets from the report() calls below: kind, model and address joined by slashes.
// The tests look up records, caches and log lines by it, so it has to match the model and address
// they report.
const std::string kA = "Speaker/TQ61W/10.0.0.5";

// Follows one device record through the loss and return of its backend. The card is chosen while
// the first link is up, because the second half depends on the server remembering it after that
// link is gone.
TEST_F(RtSvrTest, RestartedBackendGetsTheCardAndServesItsUnitsAgain)
{
    fakes::FakeBackend& first = connectBackend();
    const kyv::devheader_ptr dev = report(first, "TQ61W", "10.0.0.5", "Left");
    m_svr->useIp("127.0.0.1");
    // Proves that the first link had the card before it closes, so the delivery further down is a
    // repeat and not a late first one.
    waitFor([&] { return first.receivedWithCode(RtFid::UseIp).size() == 1; }, "card sent");

    first.close();
    // The box marks the point where the server has dealt with the loss. Reading stat or sending a
    // command earlier would race with that handling.
    waitFor([&] { return m_boxes.size() == 1; }, "Core Broken");
    EXPECT_EQ(dev->stat, 0);
    // Until a live link reports the unit again its commands go nowhere, and the log says so.
    m_svr->setMute(RtHeader(kA, 0, true, 1), true);
    EXPECT_TRUE(logHas(kA + " can't find socket..."));

    // The new process announces itself: it is told the card without the operator choosing again.
    fakes::FakeBackend& second = connectBackend();
    waitFor([&] { return second.receivedWithCode(RtFid::UseIp).size() == 1; }, "card sent again");
    EXPECT_EQ(second.receivedWithCode(RtFid::UseIp)[0].json["dt"], "127.0.0.1");

    // Cleared once the second link is up, so the empty list checked below speaks for the repeated
    // report alone: a unit the server already knows raises no recorded signal when it returns.
    m_signals.clear();
    ASSERT_TRUE(second.reportPhyHeader(fakes::FakeBackend::makeHeader("Speaker", "TQ61W", "10.0.0.5", "Left")));
    // Polled through the pointer taken before the loss, so it turns true only if the server
    // updates the old record in place. A fresh record would leave this one at 0 and the wait would
    // fail.
    waitFor([&] { return dev->stat == 2; }, "unit online again");
    EXPECT_EQ(m_svr->deviceHeader(kA), dev); // the pages keep the record they hold
    EXPECT_TRUE(m_signals.lines().empty());
    m_svr->setMute(RtHeader(kA, 0, true, 1), false);
    waitFor([&] { return second.receivedWithCode(RtFid::Mute).size() == 1; }, "command on the new link");
    EXPECT_EQ(second.receivedWithCode(RtFid::Mute)[0].header.composeAddr, kA);
}

TEST_F(RtSvrTest, LostLinksLeaveTheListAndOnlyAnnouncedOnesBreakTheCore)
{
    // Counts are compared with this starting value, so the test does not depend on the list being
    // empty at the start.
    const std::size_t before = m_svr->linkCount();
    for (int i = 0; i < 20; ++i) {
        fakes::FakeBackend silent(m_svr->serverPort());
        ASSERT_TRUE(silent.connect());
        // Acceptance has to be seen before closing. Otherwise the wait for removal could succeed
        // at once, on a count that had not gone up yet.
        waitFor([&] { return m_svr->linkCount() == before + 1; }, "link accepted");
        silent.close();
        waitFor([&] { return m_svr->linkCount() == before; }, "link removed");
    }
    // Twenty silent links have come and gone by now without a box. The announced link that follows
    // is the control: the same close, but exactly one box.
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_TRUE(logHas("disconnected"));

    fakes::FakeBackend& announced = connectBackend();
    announced.close();
    waitFor([&] { return m_boxes.size() == 1; }, "Core Broken");
    EXPECT_EQ(m_svr->linkCount(), before);
}

// Covers re-entrancy: a modal box runs an event loop, so further losses reach the server while it
// is still inside the handling of the first. Six announced links go down and the operator must see
// one box.
TEST_F(RtSvrTest, LossesWhileCoreBrokenIsOpenAreLoggedNotStacked)
{
    fakes::FakeBackend& first = connectBackend();
    std::vector<fakes::FakeBackend*> others;
    for (int i = 0; i < 5; ++i)
        others.push_back(&connectBackend());

    // The box's own loop runs while it is open: the other links drop during it.
    int depth = 0;
    // depth rises on entry to the handler and falls on exit, so a second box opened from inside
    // the first would take maxDepth to 2. shown counts the boxes in total, nested or in sequence.
    int maxDepth = 0;
    int shown = 0;
    MsgBox::Override nested([&](const MsgBox::Request&) {
        ++shown;
        maxDepth = std::max(maxDepth, ++depth);
        // Only the first box closes the other links. A further box, if one came, would just be
        // counted.
        if (shown == 1) {
            for (fakes::FakeBackend* b : others)
                b->close();
            // Runs events inside the handler, as a real box would, and leaves when all six links
            // are off the list. Without it the five losses would be handled after the box had
            // closed, which is a different case.
            spinUntil([&] { return m_svr->linkCount() == 0; });
        }
        --depth;
        return int(QMessageBox::Ok);
    });
    first.close();
    waitFor([&] { return shown > 0 && m_svr->linkCount() == 0; }, "all links handled");
    // Gives a box that was queued for later a chance to open before the count is checked.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(maxDepth, 1);
    EXPECT_TRUE(logHas("more link(s) lost while the box is open"));
}

TEST_F(RtSvrTest, OversizedMessagesAndArraysAreRefusedBeforeTheCache)
{
    fakes::FakeBackend& b = connectBackend();
    report(b, "TQ61W", "10.0.0.5", "Left");
    const RtHeader out0(kA, 0, false, 1);

    // Over the cap (each name byte is a number of up to four characters): dropped unparsed.
    const std::string huge = rtmsg::buildPresetList(RtHeader(kA), {std::string(rtSvr::kMaxMessageBytes / 3, 'n')});
    // Guards the premise. With the cap at 1048576 the name has 349525 letters, and each 'n' is
    // written as 110 plus a separator, four characters, so the text is about 1.4 million bytes. A
    // more compact encoding would slip under the cap and test nothing.
    ASSERT_GT(huge.size(), rtSvr::kMaxMessageBytes);
    ASSERT_TRUE(b.sendInChunks(huge, 1 << 16, [&] { settle(b); }));
    settle(b);
    EXPECT_TRUE(m_svr->getPresetList(kA).empty());
    EXPECT_TRUE(logHas("1048576")) << "the cap named in the log";

    struct Case {
        const char* what;
        std::string text;
        const char* logged;
    };
    // Each row is one entry above its bound: 257 against 256 route entries, 256 against 255
    // presets, 1025 against 1024 taps, 513 against two sides of 256 channels. The log fragment
    // carries the count, so a refusal for another reason does not pass.
    const Case cases[] = {
        {"route row past the channel count", rtmsg::buildRoute(out0, std::vector<float>(257, 1.0f)),
         "route row of 257 entries"},
        {"preset list past the preset numbers",
         rtmsg::buildPresetList(RtHeader(kA), std::vector<std::string>(256, "p")), "preset list of 256 entries"},
        {"FIR past the maximum taps",
         rtmsg::buildFir(out0,
                         [] {
                             rtmsg::FirParam f;
                             f.coefs.assign(1025, 0.5f);
                             return f;
                         }()),
         "FIR coefficients of 1025 entries"},
        {"meters past both sides' channels",
         rtmsg::buildVoltage(RtHeader(kA), std::vector<rtmsg::MeterEntry>(513, rtmsg::MeterEntry{false, 1, 0, 0})),
         "meter list of 513 entries"},
    };
    // Cleared before the table, so the zero checked after it shows that no refused report raised a
    // signal.
    m_signals.clear();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sendAndSettle(b, c.text);
        EXPECT_TRUE(logHas(c.logged));
    }
    EXPECT_TRUE(m_svr->getRoute(out0).empty());
    EXPECT_TRUE(m_svr->getPresetList(kA).empty());
    EXPECT_TRUE(m_svr->getFir(out0).coefs.empty());
    EXPECT_EQ(m_signals.size(), 0u);

    // At the bounds the reports are taken.
    sendAndSettle(b, rtmsg::buildRoute(out0, std::vector<float>(256, 1.0f)));
    sendAndSettle(b, rtmsg::buildPresetList(RtHeader(kA), std::vector<std::string>(255, "p")));
    EXPECT_EQ(m_svr->getRoute(out0).size(), 256u);
    EXPECT_EQ(m_svr->getPresetList(kA).size(), 255u);
}

// Each row opens a link, says its messages in order and closes. A box is due if the link announced
// a device line, if its first message was a stream report, or if its process was noted as
// launched. The fourth row shows that a stream report in second place does not count.
TEST_F(RtSvrTest, OnlyALinkThatIdentifiedItselfAsABackendBreaksTheCore)
{
    struct Case {
        const char* name;
        bool launched; // the test process itself is noted as a started backend first
        std::vector<std::string> says;
        bool breaks;
    };
    const kyv::aes67ptr stream = stageStream();
    // The launched row goes last: the note stays for the rest of the server's life.
    const Case cases[] = {
        {"announced its device line", false, {rtmsg::buildBindCfgs(RtHeader(), "Speaker", "TQ61W")}, true},
        {"brael: a stream report first", false, {rtmsg::buildAES67Dev(RtHeader(), stream)}, true},
        {"said nothing", false, {}, false},
        {"a stream only after something else",
         false,
         {rtmsg::buildFileImportSucc(RtHeader(kA)), rtmsg::buildAES67Dev(RtHeader(), stream)},
         false},
        {"a process the GUI started, silent", true, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fake backend connects from this very process, so noting its own process id makes the
        // link look like one from a started backend.
        if (c.launched)
            m_svr->noteLaunchedBackend(::getpid());
        // The list of boxes grows from row to row, so each row is judged by the difference.
        const std::size_t boxes = m_boxes.size();
        fakes::FakeBackend b(m_svr->serverPort());
        ASSERT_TRUE(b.connect());
        waitFor([&] { return m_svr->linkCount() == 1; }, "link accepted");
        for (const std::string& text : c.says)
            sendAndSettle(b, text);
        b.close();
        waitFor([&] { return m_svr->linkCount() == 0; }, "loss handled");
        // The link may leave the list before its box is shown; these passes let a late or unwanted
        // box turn up before the count.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        EXPECT_EQ(m_boxes.size() - boxes, c.breaks ? 1u : 0u);
        // The size is tested again because a failed EXPECT does not stop the test, and back() on
        // an empty vector is undefined.
        if (c.breaks && m_boxes.size() > boxes) {
            EXPECT_EQ(m_boxes.back().text, QStringLiteral("Core Broken"));
        }
    }
}

TEST_F(RtSvrTest, EveryLinkAcceptedAfterTheCardWasChosenGetsItAtOnce)
{
    // No link is open yet, so the server can only store the choice and hand it over when a link
    // arrives.
    m_svr->useIp("127.0.0.1");
    // Before it says anything (brael never announces itself) and once only.
    fakes::FakeBackend silent(m_svr->serverPort());
    ASSERT_TRUE(silent.connect());
    waitFor([&] { return silent.receivedWithCode(RtFid::UseIp).size() == 1; }, "card at accept");
    // Ends the test if the wait failed, since the index on the next line needs an element.
    ASSERT_EQ(silent.receivedWithCode(RtFid::UseIp).size(), 1u);
    EXPECT_EQ(silent.receivedWithCode(RtFid::UseIp)[0].json["dt"], "127.0.0.1");
    ASSERT_TRUE(silent.announce("Speaker", "TQ61W"));
    settle(silent);
    ASSERT_TRUE(silent.announce("Speaker", "TQ508RW"));
    settle(silent);
    // The total is still the one card: neither of the two announcements made the server send it
    // again.
    EXPECT_EQ(silent.receivedCount(), 1u);
    EXPECT_TRUE(logHas("useIp=127.0.0.1"));
}

TEST_F(RtSvrTest, ALinkReportsAtMostItsBoundOfDevicesAndTheNextMessageIsHandled)
{
    fakes::FakeBackend& b = connectBackend();
    std::size_t reported = 0;
    // Counts device signals apart from m_signals, which is cleared further down.
    QObject::connect(m_svr.get(), &rtSvr::onsigPhyHeader, [&](kyv::devheader_ptr) { ++reported; });
    constexpr int kDevices = 16000;
    std::string text;
    for (int i = 0; i < kDevices; ++i) {
        const std::string addr = "10." + std::to_string(i / 62500) + "." + std::to_string(i / 250 % 250) + "." +
                                 std::to_string(i % 250 + 1);
        text += rtmsg::buildPhyHeader(RtHeader(), fakes::FakeBackend::makeHeader("Speaker", "TQ61W", addr, "U"));
    }
    ASSERT_TRUE(b.sendInChunks(text, 1 << 16, [&] { settle(b); }));
    settle(b);
    m_signals.clear();
    sendAndSettle(b, rtmsg::buildFileImportSucc(RtHeader(kA)));
    waitFor([&] { return m_signals.size() == 1; }, "the next message");
    EXPECT_EQ(m_signals.lines(), (std::vector<std::string>{"importSucc " + kA}));
    // Of 16000 devices 4096 are taken. Signals and records stop at the same number, so a refused
    // device is neither announced nor stored.
    EXPECT_EQ(reported, rtSvrCore::kMaxDevicesPerLink);
    EXPECT_EQ(m_svr->devices().size(), rtSvrCore::kMaxDevicesPerLink);
    EXPECT_TRUE(logHas("refused: the link reported 4096 devices already"));
    // One line for the first refusal, then one per doubling of the count.
    const std::string log = logText();
    std::size_t lines = 0;
    for (auto p = log.find("devices already"); p != std::string::npos; p = log.find("devices already", p + 1))
        ++lines;
    // 11904 refusals give lines at 1, 2, 4 and so on up to 8192, which is 14. The limit of 16
    // leaves a little room but fails if the log grows with the reports.
    EXPECT_LE(lines, 16u);

    // The bound is per link: another backend still reports its own units.
    fakes::FakeBackend& other = connectBackend("Speaker", "TQ508RW");
    report(other, "TQ508RW", "10.9.9.9", "Sub");
    EXPECT_EQ(m_svr->devices().size(), rtSvrCore::kMaxDevicesPerLink + 1);
}

TEST_F(RtSvrTest, ReportsOfChannelsTheUnitHasNotAreRefused)
{
    fakes::FakeBackend& b = connectBackend();
    report(b, "TQ61W", "10.0.0.5", "Left"); // two inputs, four outputs
    // Sets side and index directly because the longer constructor takes the side as a bool and
    // could not express side 2.
    auto at = [](uint8_t dir, int index) {
        RtHeader h(kA);
        h.dir = dir;
        h.index = index;
        return h;
    };
    struct Case {
        const char* why;
        RtHeader channel;
        bool taken;
    };
    // The unit has inputs 0 to 1 and outputs 0 to 3. Index 2 is refused as an input although it
    // would be valid as an output, so the check has to use the count of the right side.
    const Case cases[] = {
        {"last input", at(0, 1), true},
        {"last output", at(1, 3), true},
        {"one past the inputs", at(0, 2), false},
        {"one past the outputs", at(1, 4), false},
        {"negative", at(1, -1), false},
        {"far past any unit", at(1, 1 << 30), false},
        {"a side that is neither", at(2, 0), false},
    };
    m_signals.clear();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Four reports travel in one send, so one pass covers gain, mute, equalizer and bypass.
        // The bypass header also names the block it switches through fid, here the compressor.
        sendAndSettle(b, rtmsg::buildGain(c.channel, -3.0f) + rtmsg::buildMute(c.channel, true) +
                             rtmsg::buildPeq(c.channel, {0, 2, 2, 1000.0f, -4.0f, 1.0f}) +
                             rtmsg::buildBypass([&] {
                                 RtHeader h = c.channel;
                                 h.fid = fidByte(RtFid::Comp);
                                 return h;
                             }(), 1));
        // A refused channel reads as the defaults: 0 dB, not muted, 20 Hz for the band, not
        // bypassed. The getters must cope with such channels too, as they are asked with the same
        // bad header.
        EXPECT_FLOAT_EQ(m_svr->getDb(c.channel), c.taken ? -3.0f : 0.0f);
        EXPECT_EQ(m_svr->getMute(c.channel), c.taken);
        EXPECT_FLOAT_EQ(m_svr->getPeq(c.channel, 2).freq, c.taken ? 1000.0f : 20.0f);
        EXPECT_EQ(m_svr->getBypass(c.channel, fidByte(RtFid::Comp)), c.taken ? 1 : 0);
    }
    EXPECT_TRUE(logHas("channel 0+2 of " + kA + " refused: the device has no such channel"));

    // Gain reports with ten thousand distinct indexes keep nothing, and cost few log lines.
    std::string flood;
    // Starts at 4, the first index past the four outputs, so the whole flood is refused.
    for (int i = 4; i < 10004; ++i)
        flood += rtmsg::buildGain(at(1, i), -1.0f);
    ASSERT_TRUE(b.sendInChunks(flood, 1 << 16, [&] { settle(b); }));
    settle(b);
    EXPECT_FLOAT_EQ(m_svr->getDb(at(1, 5000)), 0.0f);
    const std::string log = logText();
    std::size_t lines = 0;
    for (auto p = log.find("no such channel"); p != std::string::npos; p = log.find("no such channel", p + 1))
        ++lines;
    EXPECT_LE(lines, 20u);

    // Meters of channels the unit has not are dropped; the others reach the signal.
    sendAndSettle(b, rtmsg::buildVoltage(RtHeader(kA), {{false, 9, 7, 1}, {false, 8, 3, 1}, {false, 7, 2, 0}}));
    waitFor([&] { return m_signals.size() == 1; }, "the output meter");
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    // The signals were last cleared before the table, so this single line also shows that neither
    // the table nor the flood left a recorded signal.
    EXPECT_EQ(m_signals.lines(), (std::vector<std::string>{"voltage " + kA + " 0 3 0 8"}));
}

} // namespace
