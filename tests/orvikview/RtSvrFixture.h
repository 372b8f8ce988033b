// Shared set-up of the backend-server tests: a started server on an ephemeral port, answered
// message boxes, a record of every signal, fake backends and the log file's text.
#pragma once

#include "common/rtmsg.h"
#include "orvikview/app/kit/MsgBox.h"
#include "orvikview/app/link/rtSvr.h"
#include "tests/orvikview/GuiTestApp.h"
#include "tests/support/FakeBackend.h"
#include "tests/support/TempFolder.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

// Every signal of the server as one line of text, in emission order.
class SignalLog
{
public:
    // The slots capture this log by pointer and no context object is given to connect, so the log
    // has to stay at its address and outlive the server's last signal.
    void attach(rtSvr& svr)
    {
        auto add = [this](std::string line) { m_lines.push_back(std::move(line)); };
        // Flags and channels go through std::to_string, so true reads 1 and false reads 0; the
        // uint8_t is cast to int to be printed as a number. Address A, input, channel 3, drc off,
        // value 200 gives "voltage A 1 3 0 200".
        QObject::connect(&svr, &rtSvr::onsigVoltage, [add](std::string a, bool in, int ch, bool drc, uint8_t v) {
            add("voltage " + a + " " + std::to_string(in) + " " + std::to_string(ch) + " " + std::to_string(drc) + " " +
                std::to_string(int(v)));
        });
        QObject::connect(&svr, &rtSvr::onsigFileImportSucc, [add](std::string a) { add("importSucc " + a); });
        QObject::connect(&svr, &rtSvr::onsigPresetInvokeSucc, [add](std::string a) { add("invokeSucc " + a); });
        QObject::connect(&svr, &rtSvr::onsigPresetInvokeTimeout, [add](std::string a, int o, int n) {
            add("invokeTimeout " + a + " " + std::to_string(o) + " " + std::to_string(n));
        });
        QObject::connect(&svr, &rtSvr::onsigPresetInvokeErr, [add](std::string a, int o, int n, std::string m) {
            add("invokeErr " + a + " " + std::to_string(o) + " " + std::to_string(n) + " " + m);
        });
        QObject::connect(&svr, &rtSvr::onsigHeartBeatTimeout,
                         [add](std::string name, std::string a) { add("heartbeat " + name + " " + a); });
        QObject::connect(&svr, &rtSvr::onsigDeviceCheckTypeFailed, [add](std::string n) { add("typeFailed " + n); });
        QObject::connect(&svr, &rtSvr::onsigCfgs,
                         [add](std::string t1, std::string t2) { add("cfgs " + t1 + "/" + t2); });
        QObject::connect(&svr, &rtSvr::onsigSupportUartKey, [add](std::string k) { add("uartKey " + k); });
        QObject::connect(&svr, &rtSvr::onsigSupportNetKey, [add](std::string k) { add("netKey " + k); });
        QObject::connect(&svr, &rtSvr::onsigPhyHeader,
                         [add](kyv::devheader_ptr h) { add("phy " + h->composeAddr() + " " + h->name); });
        QObject::connect(&svr, &rtSvr::onsigVirHeader,
                         [add](kyv::devheader_ptr h) { add("vir " + h->composeAddr() + " " + h->name); });
        QObject::connect(&svr, &rtSvr::onsigAES67Dev,
                         [add](kyv::aes67ptr s) { add("aes67 " + s->devaddr + " " + s->devname); });
        // Sender channel first, then receiver: channel 2 routed to channel 7 ends in "2>7".
        QObject::connect(&svr, &rtSvr::onsig_has_aes67routeinfo, [add](kyv::aes67_route_info r) {
            add("route " + r.recv_addr + " " + std::to_string(r.s_ch) + ">" + std::to_string(r.r_ch));
        });
        QObject::connect(&svr, &rtSvr::onsigStartError, [add](QString m) { add("startError " + m.toStdString()); });
        QObject::connect(&svr, &rtSvr::onsigStart, [add]() { add("start"); });
    }

    const std::vector<std::string>& lines() const { return m_lines; }
    std::size_t size() const { return m_lines.size(); }
    void clear() { m_lines.clear(); }

private:
    std::vector<std::string> m_lines;
};

// The network-audio stream the tests report and route.
inline kyv::aes67ptr stageStream()
{
    kyv::aes67ptr stream = kyv::aes67_ds::create();
    stream->aes67DevIp = "192.168.1.5";
    stream->aes67RtpPort = 5004;
    stream->aes67McastIp = "239.69.1.2";
    stream->devname = "Stage";
    // Called last, so that the keys are derived with the addresses, port and name already in
    // place.
    stream->deriveKeys();
    return stream;
}

class RtSvrTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The application object has to exist before the server and the timers that rely on its
        // event loop.
        guiTestApp();
        ASSERT_TRUE(m_logDir.isValid());
        m_svr = std::make_unique<rtSvr>(0, m_logDir.path().toStdString());
        // Attached before start() so that signals sent while starting have a listener; they are
        // cleared below, and each test begins with an empty log.
        m_signals.attach(*m_svr);
        m_svr->start();
        // A port of 0 would mean the server is not listening; the fatal check then keeps the test
        // body from running.
        ASSERT_NE(m_svr->serverPort(), 0);
        m_signals.clear();
    }

    void TearDown() override
    {
        // The server goes first, while the log its slots write to is still alive. Left to member
        // destruction, m_signals would be destroyed before m_svr, because it is declared after it.
        m_svr.reset();
        m_backends.clear();
    }

    // A backend that connected and announced its device line (the server has handled it).
    fakes::FakeBackend& connectBackend(const std::string& ty1 = "Speaker", const std::string& ty2 = "TQ61W")
    {
        // Held by unique_ptr, so the returned reference stays valid when the vector grows for a
        // second backend.
        m_backends.push_back(std::make_unique<fakes::FakeBackend>(m_svr->serverPort()));
        fakes::FakeBackend& b = *m_backends.back();
        EXPECT_TRUE(b.connect());
        // Counted after connecting and just before announcing: with 3 lines logged, the wait ends
        // at the fourth, whichever signal that is.
        const std::size_t before = m_signals.size();
        EXPECT_TRUE(b.announce(ty1, ty2));
        waitFor([&] { return m_signals.size() > before; }, "announce handled");
        return b;
    }

    // Reports a found device and waits until the server has it.
    kyv::devheader_ptr report(fakes::FakeBackend& b, const std::string& ty2, const std::string& addr,
                              const std::string& name)
    {
        kyv::devheader_ptr h = fakes::FakeBackend::makeHeader("Speaker", ty2, addr, name);
        EXPECT_TRUE(b.reportPhyHeader(h));
        // Polls the server's own table instead of the signal log, then returns the server's entry
        // rather than the header sent. After a timeout that entry is null.
        waitFor([&] { return m_svr->deviceHeader(h->composeAddr()) != nullptr; }, "device reported");
        return m_svr->deviceHeader(h->composeAddr());
    }

    // Sends one message and waits until the server has read it and everything before it.
    void sendAndSettle(fakes::FakeBackend& b, const std::string& text)
    {
        // A failed send ends this helper before the wait, but the calling test carries on.
        ASSERT_TRUE(b.sendRaw(text));
        settle(b);
    }

    void settle(fakes::FakeBackend& b)
    {
        // Having read the bytes is not the end of the work: one more round of events runs what
        // reading them has queued.
        waitFor([&] { return b.peerHasReadAll(); }, "server read the link");
        QCoreApplication::processEvents();
    }

    // Runs the event loop until pred holds; each pass waits for the next event (a socket
    // becoming readable, or the tick that keeps the predicate polled), never a blind sleep.
    template <typename Pred>
    bool spinUntil(Pred pred, int ms = 5000)
    {
        QElapsedTimer clock;
        clock.start();
        QTimer tick;
        // WaitForMoreEvents blocks until something happens. Without this 5 ms tick a quiet link
        // would leave the loop asleep, and neither the predicate nor the time limit would be
        // looked at again.
        tick.start(5);
        while (!pred()) {
            // The predicate gets a last look at the deadline, so a condition met during the final
            // pass still counts.
            if (clock.elapsed() > ms)
                return pred();
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        return true;
    }

    template <typename Pred>
    void waitFor(Pred pred, const char* what, int ms = 5000)
    {
        // A timeout is recorded as a non-fatal failure, so the test continues and its later checks
        // also report.
        if (!spinUntil(pred, ms))
            ADD_FAILURE() << "timed out waiting for: " << what;
    }

    std::string logText() const { return fakes::readFile(m_svr ? m_svr->logger().filePath() : std::string()); }

    bool logHas(const std::string& text) const { return logText().find(text) != std::string::npos; }

    QTemporaryDir m_logDir;
    std::vector<MsgBox::Request> m_boxes;
    // Answers each box with Ok and keeps the request for the test to inspect. Declared after
    // m_boxes, which it fills, so the vector is built earlier and destroyed later.
    MsgBox::Override m_answer{[this](const MsgBox::Request& r) {
        m_boxes.push_back(r);
        return int(QMessageBox::Ok);
    }};
    std::vector<std::unique_ptr<fakes::FakeBackend>> m_backends;
    std::unique_ptr<rtSvr> m_svr;
    SignalLog m_signals;
};
