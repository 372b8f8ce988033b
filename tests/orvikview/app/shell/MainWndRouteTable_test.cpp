// The route table inside the offscreen main window against a fake backend on loopback: a speaker
// becomes a receiver, an announced stream a sender, a reported route a link, and a click in the
// table run from the Device Route action reaches the backend as a route command.
#include "common/AppConfig.h"
#include "common/RtFid.h"
#include "common/RtHeader.h"
#include "common/rtmsg.h"
#include "orvikview/app/kit/MsgBox.h"
#include "orvikview/app/shell/BackendLauncher.h"
#include "orvikview/app/shell/MainWnd.h"
#include "orvikview/views/dlgDevRouteTbl.h"
#include "tests/orvikview/GuiTestApp.h"
#include "tests/orvikview/MainWndLookup.h"
#include "tests/orvikview/controls/ControlEvents.h"
#include "tests/support/FakeBackend.h"

#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Starts nothing: the fake below stands in for the backend.
class NoLauncher : public BackendLauncher
{
public:
    // Reports a started backend although no process runs, so the window goes on as after a
    // successful launch; the connection comes later, from the FakeBackend.
    Result launch(const QString&, const QString&) override
    {
        Result r;
        r.started = true;
        return r;
    }
};

kyv::aes67ptr twoChannelStream()
{
    // One stream object serves both the announcement and the reported route, so the two carry the
    // same sender. deriveKeys() runs once all the fields are filled in; the test then reads
    // devaddr, which is not set by hand here.
    auto s = kyv::aes67_ds::create();
    s->aes67ChannelCounts = 2;
    s->aes67RtpPort = 5004;
    s->aes67DevIp = "127.0.0.20";
    s->aes67McastIp = "239.69.1.2";
    s->aes67SessionName = "Stage";
    s->devname = "Stage Mix";
    s->deriveKeys();
    return s;
}

TEST(MainWndRouteTable, AStreamChannelIsRoutedToASpeakerFromTheDeviceRouteMenu)
{
    guiTestApp();
    MsgBox::Override noBoxes([](const MsgBox::Request&) { return int(QMessageBox::Ok); });
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    AppConfig config(dir.filePath("backends/cfg_orvik.ini").toStdString(), "");
    config.value("[detach_exe]") = "1";
    NoLauncher launcher;
    MainWnd::Services s;
    s.config = &config;
    s.launcher = &launcher;
    // Port 0 lets the system pick a free one, so parallel runs do not collide. The fake asks the
    // window's server for the number it really got.
    s.serverPort = 0;
    s.workingDir = dir.path();
    // Declared after dir, config and launcher and so destroyed before them: Services passes config
    // and launcher as plain pointers to these locals.
    MainWnd w(nullptr, std::move(s));
    dlgDevRouteTbl* table = w.routeTableDialog();
    ASSERT_NE(table, nullptr);
    // The table exists, hidden, before anyone opens it, and it must take in reports in that state:
    // the link is awaited below before the action is triggered.
    EXPECT_FALSE(table->isVisible());
    EXPECT_EQ(table->parent(), &w);

    fakes::FakeBackend sevra(w.server().serverPort());
    ASSERT_TRUE(sevra.connect());
    sevra.announce("Speaker", "TQ61W");
    const auto speaker = fakes::FakeBackend::makeHeader("Speaker", "TQ61W", "192.168.1.50", "Left Top");
    // The counterexample: reported just like the speaker, it must not turn up among the receivers.
    const auto processor = fakes::FakeBackend::makeHeader("Processor", "LN31", "COM3", "Rack");
    const std::string speakerAddr = speaker->composeAddr();
    ASSERT_TRUE(sevra.reportPhyHeader(speaker));
    ASSERT_TRUE(sevra.reportPhyHeader(processor));
    const auto stream = twoChannelStream();
    ASSERT_TRUE(sevra.sendRaw(rtmsg::buildAES67Dev(RtHeader("ty1/ty2/1234"), stream)));
    kyv::aes67_route_info reported;
    reported.is_route = true;
    reported.s_ch = 0;
    reported.r_ch = 0;
    reported.stream = stream;
    reported.recv_addr = speakerAddr;
    ASSERT_TRUE(sevra.sendRaw(rtmsg::buildAES67Route(RtHeader("ty1/ty2/1234"), reported)));

    // The route is sent last, so its link is what to wait for before looking at the receivers and
    // senders.
    ASSERT_TRUE(QTest::qWaitFor([&]() { return table->isLinked(stream->devaddr, 0, speakerAddr, 0); }, 5000));
    ASSERT_EQ(table->receivers().size(), 1u) << "only the Speaker receives";
    EXPECT_EQ(table->receivers().at(speakerAddr)->name, "Left Top");
    EXPECT_EQ(table->receivers().at(speakerAddr)->channelCount, 1);
    ASSERT_EQ(table->senders().count(stream->devaddr), 1u);
    EXPECT_EQ(table->senders().at(stream->devaddr)->channelCount, 2);
    EXPECT_EQ(table->senders().at(stream->devaddr)->name, "Stage Mix");

    // Empties the fake's record, so that the single route command expected at the end can only
    // come from the click.
    sevra.clearReceived();
    bool shown = false;
    bool linkShown = false;
    // Has to be set up before trigger(), which returns only when the modal table closes.
    whenModalShown([&](QWidget* modal) {
        shown = modal == table;
        (void)table->grab();
        // The table is drawn before and after this press, and cells() is read only after the
        // second drawing, so the rectangles match what is on screen.
        pressAt(*table, table->cornerRect().center());
        (void)table->grab();
        // linkShown also stays false when the table offers no cell for channel 0 to channel 0, so
        // a missing cell fails the test too.
        for (const auto& [rect, x] : table->cells()) {
            if (x.senderChannel == 0 && x.receiverChannel == 0)
                linkShown = table->isLinked(x.sender, 0, x.receiver, 0);
        }
        for (const auto& [rect, x] : table->cells()) {
            if (x.sender == stream->devaddr && x.senderChannel == 1 && x.receiver == speakerAddr &&
                x.receiverChannel == 0) {
                pressAt(*table, rect.center());
                // Stops at once, since the press has just changed the routes the cells stand for.
                break;
            }
        }
        // Ends the modal run; without it trigger() would not return.
        table->accept();
    });
    act(w, "actionDeviceRoute")->trigger();
    EXPECT_TRUE(shown);
    EXPECT_TRUE(linkShown) << "the reported route shows as a link";
    // Receiver channel 0 moves from sender channel 0 to 1. This is checked without waiting for an
    // answer from the backend.
    EXPECT_TRUE(table->isLinked(stream->devaddr, 1, speakerAddr, 0));
    EXPECT_FALSE(table->isLinked(stream->devaddr, 0, speakerAddr, 0)) << "one sender channel per receiver channel";

    ASSERT_TRUE(QTest::qWaitFor([&]() { return !sevra.receivedWithCode(RtFid::AES67Route).empty(); }, 5000));
    const auto routes = sevra.receivedWithCode(RtFid::AES67Route);
    // The replaced link is not expected to bring a second command with is_route false.
    ASSERT_EQ(routes.size(), 1u);
    const nlohmann::json& m = routes.front().json;
    // Each fallback differs from the expected value (-1 against 1 and 0, false against true), so a
    // field missing from the message fails.
    EXPECT_EQ(m.value("devaddr", std::string()), stream->devaddr);
    EXPECT_EQ(m.value("recv_addr", std::string()), speakerAddr);
    EXPECT_EQ(m.value("s_ch", -1), 1);
    EXPECT_EQ(m.value("r_ch", -1), 0);
    EXPECT_EQ(m.value("is_route", false), true);
}

} // namespace
