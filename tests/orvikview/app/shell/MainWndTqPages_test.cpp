// The main window's TQ pages against reports from fake backends: what the TQ61W builder shows
// of the server's caches (and of its defaults), which page a device opens, and that meters,
// rebuilds and failure marks reach a page only while it shows their device.
#include "common/RtFid.h"
#include "common/RtHeader.h"
#include "common/rtmsg.h"
#include "orvikview/app/link/rtSvr.h"
#include "orvikview/pages/CLnView.h"
#include "orvikview/pages/sSevraTQ508RWView.h"
#include "orvikview/pages/sSevraTQ61WView.h"
#include "orvikview/views/dlgBypassRouteTbl.h"
#include "orvikview/views/viewCompress.h"
#include "orvikview/views/viewDelay.h"
#include "orvikview/views/viewExpand.h"
#include "orvikview/views/viewFeedBack.h"
#include "orvikview/views/viewFir.h"
#include "orvikview/views/viewNoise.h"
#include "orvikview/views/viewPeqHlpf.h"
#include "orvikview/views/viewPushers.h"
#include "orvikview/views/viewSignal.h"
#include "tests/orvikview/ScreenshotFile.h"
#include "tests/orvikview/app/shell/TqHookerFixture.h"

#include <QLabel>
#include <QStackedWidget>

namespace {

using namespace tqhook;

// Gives the tests the two TQ pages and whichever page the window has open. Most tests compare
// shown() with a page pointer to see where a device landed.
class TqPagesTest : public TqPageTest
{
protected:
    sSevraTQ61WView* tq61w() { return m_wnd->tq61wPage(); }
    sSevraTQ508RWView* tq508rw() { return m_wnd->tq508rwPage(); }
    QWidget* shown() { return m_wnd->stackedWidget()->currentWidget(); }

    // Sends the messages as the unit's backend reports them, then waits until the server has
    // read them all (the preset list goes last).
    void reportParams(fakes::FakeBackend& backend, const std::string& key, std::string messages)
    {
        // Messages on one connection are read in order, so a filled preset list means that
        // everything before it has been read. This works once per key: on a second call the list
        // is already there and the wait ends at once. A failed ASSERT leaves only this helper, not
        // the calling test.
        messages += rtmsg::buildPresetList(RtHeader(key), {"Show", "Rehearsal"});
        ASSERT_TRUE(backend.sendRaw(messages));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !m_wnd->server().getPresetList(key).empty(); }, 5000));
    }

    static bool alarmShown(QWidget* page)
    {
        // The mark is recognised by the red in the header's style sheet, written exactly as
        // "255,0,0" without spaces. A missing header counts as no alarm, so a check for false
        // means something only beside one for true on the same page.
        auto* header = page->findChild<QWidget*>(QStringLiteral("widget_presetroi"));
        return header != nullptr && header->styleSheet().contains(QStringLiteral("255,0,0"));
    }
};

RtHeader at(const std::string& key, int ch, bool isin, RtFid fid = RtFid::Gain)
{
    // Only the buildBypass() calls pass a fid, to name the stage being bypassed; the other calls
    // leave it at Gain.
    RtHeader h(key, ch, isin, 1);
    h.fid = fidByte(fid);
    return h;
}

TEST_F(TqPagesTest, TQ61WPageShowsTheReportedValuesAndTheDefaultsOfWhatWasNotReported)
{
    rtmsg::PeqParam band5;
    band5.eqid = 5;
    band5.type = 3; // high shelf on the link
    band5.freq = 2000.0f;
    band5.gain = 4.0f;
    band5.Q = 2.0f;
    rtmsg::PeqParam outBand6 = band5;
    // Takes over frequency, gain and Q from band5; only the band number and the type differ.
    outBand6.eqid = 6;
    outBand6.type = 4; // low shelf
    // The values given to expand, gate, gen, fb and lpf all differ from the defaults checked
    // further down for E, so a page that ignored a report could not pass by showing the default.
    rtmsg::DrcParam expand;
    expand.attack = 5.0f;
    expand.release = 80.0f;
    expand.threshold = -50.0f;
    expand.ratio = 2.0f;
    rtmsg::NoiseGateParam gate;
    gate.threshold = -70.0f;
    gate.open = 10;
    gate.close = 200;
    rtmsg::SigGenParam gen;
    gen.type = 0;
    gen.freq = 1000;
    gen.level = -12.0f;
    rtmsg::FeedbackParam fb;
    fb.level = 3;
    rtmsg::FirParam fir;
    fir.type = 1;
    fir.coefs = {0.5f, 0.25f};
    rtmsg::HlpfParam lpf;
    lpf.type = 4;
    lpf.cutoff = 8000.0f;
    // Only input 0 and output 1 are reported. Output 0 stays silent on purpose and serves below as
    // the channel that must keep its defaults.
    std::string msgs = rtmsg::buildDelay(at(kD, 0, true), 100) + rtmsg::buildPeq(at(kD, 0, true), band5) +
                       rtmsg::buildExpand(at(kD, 0, true), expand) + rtmsg::buildNoiseGate(at(kD, 0, true), gate) +
                       rtmsg::buildSigGen(at(kD, 0, true), gen) + rtmsg::buildFeedback(at(kD, 0, true), fb) +
                       rtmsg::buildFir(at(kD, 0, true), fir) + rtmsg::buildBypass(at(kD, 0, true, RtFid::Fir), 1) +
                       rtmsg::buildGain(at(kD, 1, false), -6.5f) + rtmsg::buildMute(at(kD, 1, false), true) +
                       rtmsg::buildDelay(at(kD, 1, false), 47) + rtmsg::buildLpf(at(kD, 1, false), lpf) +
                       rtmsg::buildPeq(at(kD, 1, false), outBand6) +
                       rtmsg::buildBypass(at(kD, 1, false, RtFid::Limit), 1);
    reportParams(*m_61, kD, msgs);
    // Written straight into the server's cached header instead of being sent; the page reads it
    // from there as the current preset number.
    m_wnd->server().deviceHeader(kD)->pid = 2;
    m_project.groups[kD] = {kD};
    // Forgets earlier traffic, so that collect() below sees only what building the page sends.
    clear();

    // The page is filled before this call returns, which is why the checks follow without a wait.
    m_wnd->openDevicePage(kD);
    ASSERT_EQ(shown(), tq61w());
    EXPECT_EQ(m_wnd->stackedWidget()->currentIndex(), int(MainWnd::TQ61WSlot));
    sSevraTQ61WView& p = *tq61w();
    EXPECT_EQ(p.composeAddr, kD);
    // Delays are reported in samples and shown in milliseconds at 48 samples each: 100 / 48 =
    // 2.083 and 47 / 48 = 0.979. Whole-number division would give 2 and 0.
    EXPECT_NEAR(p.inDelay()->delayMs(0), 2.083, 1e-3) << "100 samples, not a whole 2 ms";
    EXPECT_NEAR(p.outDelay()->delayMs(1), 47.0 / 48.0, 1e-3) << "47 samples are no 0 ms";
    // The page counts types one lower than the link: the reported 3 becomes 2, and the 4 of
    // outBand6 becomes 3.
    EXPECT_EQ(p.inPeq()->peq(0, 5), (vwData::peq{2, 2000.0f, 4.0f, 2.0f})) << "band 5 lands in band 5";
    EXPECT_EQ(p.outPeq()->peq(1, 6).type, 3) << "low shelf";
    EXPECT_EQ(p.inPeq()->peq(0, 0), (vwData::peq{1, 20.0f, 0.0f, 0.7f})) << "an unreported band: the default";
    EXPECT_EQ(*p.inExpand()->itemAt(0), (vwData::drc{5.0f, 80.0f, -50.0f, 2.0f}));
    // The order here is open, close, threshold, while the message was filled threshold first.
    EXPECT_EQ(*p.inNoise()->itemAt(0), (vwData::noiseGate{10, 200, -70.0f}));
    EXPECT_EQ(*p.inSigGen()->itemAt(0), (vwData::sigGen{0, 1000.0f, -12.0f}));
    EXPECT_EQ(*p.inFeedback()->itemAt(0), 3);
    EXPECT_EQ(p.inFir()->itemAt(0)->coeffs, fir.coefs);
    // A bypass belongs to one stage of one channel: the neighbouring stage on input 0 and the same
    // stage on output 0 must stay active.
    EXPECT_TRUE(p.inBypassTable()->isBypassed(0, sSevraTQ61WView::InFir));
    EXPECT_FALSE(p.inBypassTable()->isBypassed(0, sSevraTQ61WView::InPeq));
    EXPECT_TRUE(p.outBypassTable()->isBypassed(1, sSevraTQ61WView::OutLimit));
    EXPECT_FALSE(p.outBypassTable()->isBypassed(0, sSevraTQ61WView::OutLimit)) << "output 0 reported nothing";
    // -6.5 has an exact float value, so the comparison as double holds without a tolerance. The
    // same goes for the -9 and -12 used in the later tests.
    EXPECT_DOUBLE_EQ(p.outStrip()->db(1), -6.5);
    EXPECT_TRUE(p.outStrip()->isMute(1));
    EXPECT_FALSE(p.outStrip()->isMute(0));
    EXPECT_EQ(p.outPeq()->lpf(1), (vwData::hlpf_pair{4, 8000.0f}));
    EXPECT_EQ(p.outPeq()->lpf(0), (vwData::hlpf_pair{18, 20000.0f}));
    EXPECT_EQ(p.presets(), (QList<QString>{QStringLiteral("Show"), QStringLiteral("Rehearsal")}));
    EXPECT_EQ(p.presetNo(), 2);
    EXPECT_EQ(p.deviceName(), QStringLiteral("U10.0.0.4"));
    EXPECT_TRUE(p.findChild<QLabel*>(QStringLiteral("label_new_array"))->text().contains(QStringLiteral("Main L")));
    EXPECT_TRUE(p.findChild<QLabel*>(QStringLiteral("label_new_arraybox"))->text().contains(QStringLiteral("(3)")));
    EXPECT_FALSE(p.ledOn());
    EXPECT_EQ(p.inIndex(), 0);
    EXPECT_TRUE(p.isIn()) << "input channel 0 selected";
    m_wnd->resize(1400, 900);
    m_wnd->show();
    saveScreenshot(m_wnd->grab().toImage(), QStringLiteral("tq61w_page_built"));

    // Every build switches the unit's LED off, and sends nothing else.
    std::vector<Msg> got = collect(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].code, fidByte(RtFid::Led));
    EXPECT_EQ(got[0].header.composeAddr, kD);
    EXPECT_EQ(got[0].json["dt"], false);

    // E reported nothing: every value shows the server's default, none is left from D.
    clear();
    // The window uses the same page object again, so p stays valid and now shows E. The checks
    // look at the places D had filled, such as input band 5 and output band 6, where old values
    // would show.
    m_wnd->openDevicePage(kE);
    ASSERT_EQ(p.composeAddr, kE);
    EXPECT_NEAR(p.inDelay()->delayMs(0), 0.0, 1e-9);
    for (int b : {0, 5, 15})
        EXPECT_EQ(p.inPeq()->peq(0, b), (vwData::peq{1, 20.0f, 0.0f, 0.7f})) << "band " << b;
    EXPECT_EQ(p.outPeq()->peq(1, 6), (vwData::peq{1, 20.0f, 0.0f, 0.7f}));
    // The two filter defaults share type 18 and differ only in the cutoff: 20 for the high-pass,
    // 20000 for the low-pass.
    EXPECT_EQ(p.inPeq()->hpf(0), (vwData::hlpf_pair{18, 20.0f}));
    EXPECT_EQ(p.outPeq()->hpf(1), (vwData::hlpf_pair{18, 20.0f}));
    EXPECT_EQ(p.outPeq()->lpf(1), (vwData::hlpf_pair{18, 20000.0f}));
    const vwData::drc drcDefault{1.0f, 500.0f, 0.0f, 1.0f};
    EXPECT_EQ(*p.inComp()->itemAt(0), drcDefault);
    EXPECT_EQ(*p.inLimit()->itemAt(0), drcDefault);
    EXPECT_EQ(*p.inExpand()->itemAt(0), drcDefault);
    EXPECT_EQ(*p.outComp()->itemAt(1), drcDefault);
    EXPECT_EQ(*p.outLimit()->itemAt(1), drcDefault);
    EXPECT_EQ(*p.inNoise()->itemAt(0), (vwData::noiseGate{0, 0, -90.0f}));
    EXPECT_EQ(*p.inSigGen()->itemAt(0), (vwData::sigGen{1, 20.0f, -60.0f}));
    EXPECT_EQ(*p.inFeedback()->itemAt(0), 1);
    EXPECT_TRUE(p.inFir()->itemAt(0)->coeffs.empty());
    EXPECT_FALSE(p.inBypassTable()->isBypassed(0, sSevraTQ61WView::InFir));
    EXPECT_FALSE(p.outBypassTable()->isBypassed(1, sSevraTQ61WView::OutLimit));
    EXPECT_DOUBLE_EQ(p.outStrip()->db(1), 0.0);
    EXPECT_FALSE(p.outStrip()->isMute(1));
    // No preset list was sent for E, so D's two names must be gone.
    EXPECT_TRUE(p.presets().isEmpty());
    EXPECT_TRUE(p.findChild<QLabel*>(QStringLiteral("label_new_arraybox"))->text().contains(QStringLiteral("(0)")))
        << "outside any line array";
    got = collect(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].code, fidByte(RtFid::Led));
    EXPECT_EQ(got[0].header.composeAddr, kE);
}

TEST_F(TqPagesTest, TheModelWordPicksThePageAndNotReadyDevicesOpenNothing)
{
    // Ids that hold a model name or an LN model number elsewhere in the key.
    const std::string k3100 = "Speaker/TQ61W/dev-3100";
    const std::string lnNamedTq = "Digital Processor/LN31/TQ61W-7";
    ASSERT_TRUE(m_61->reportPhyHeader(fakes::FakeBackend::makeHeader("Speaker", "TQ61W", "dev-3100", "Sub")));
    ASSERT_TRUE(m_508->reportPhyHeader(fakes::FakeBackend::makeHeader("Digital Processor", "LN31", "TQ61W-7", "Rack")));
    // Both units must be known to the server before the rows run, or opening them would end in the
    // text for an unknown device.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return m_wnd->server().isServed(k3100) && m_wnd->server().isServed(lnNamedTq); }, 5000));

    struct Row {
        std::string key;
        int stat;
        QWidget* page; // null: the shown page stays
        QString text;
    };
    // With stat 2 the device opens its page; with 1 or 0 only a text appears and the page stays.
    // The last key was never reported: it has no header to hold the 2, and the text says so.
    const Row rows[] = {
        {kD, 2, tq61w(), QString()},
        {kA, 2, tq508rw(), QString()},
        {k3100, 2, tq61w(), QString()},
        {lnNamedTq, 2, m_wnd->lnPage(), QString()}, // an LN unit whose id names a TQ model
        {kE, 1, nullptr, QStringLiteral("(U10.0.0.5) Getting data!!!")},
        {kE, 0, nullptr, QStringLiteral("(U10.0.0.5) is offline, please search again!!!")},
        {"Speaker/TQ61W/10.0.0.77", 2, nullptr, QStringLiteral("ADDR=(Speaker/TQ61W/10.0.0.77). NULL DEVICE!!!")},
    };
    for (const Row& r : rows) {
        // Every row starts from the project page. Otherwise a row that should open nothing would
        // be compared with the page left by the row before.
        m_wnd->stackedWidget()->setCurrentIndex(MainWnd::ProjectSlot);
        // Changes the server's own header, so the new stat stays for the rows that follow. An
        // unknown key gives null and is skipped.
        if (kyv::devheader_ptr h = m_wnd->server().deviceHeader(r.key))
            h->stat = uint8_t(r.stat);
        m_texts.clear();
        m_wnd->openDevicePage(r.key);
        EXPECT_EQ(shown(), r.page != nullptr ? r.page : m_wnd->stackedWidget()->widget(MainWnd::ProjectSlot))
            << r.key << " stat " << r.stat;
        // The LN page is asked through its own type; the remaining pages in the rows are the two
        // TQ pages, for which the cast to tqPageFrame holds.
        if (r.page == m_wnd->lnPage()) {
            EXPECT_EQ(m_wnd->lnPage()->composeAddr, r.key);
        } else if (r.page != nullptr) {
            EXPECT_EQ(static_cast<tqPageFrame*>(r.page)->composeAddr, r.key);
        }
        // A row that opens its page expects no text at all, hence the empty string when nothing
        // was collected.
        EXPECT_EQ(m_texts.empty() ? QString() : m_texts.back(), r.text) << r.key;
    }

    // The meter of the unit whose id holds "3100" reaches its TQ61W page.
    m_wnd->openDevicePage(k3100);
    const int rest = tq61w()->inStrip()->volume(0);
    m_wnd->onVoltage(k3100, true, 0, false, 40);
    EXPECT_NE(tq61w()->inStrip()->volume(0), rest);
}

TEST_F(TqPagesTest, MetersRebuildsAndFailureMarksReachOnlyThePageShowingTheirDevice)
{
    struct Row {
        const char* name;
        tqPageFrame* page;
        viewPushers* outStrip;
        std::string key;
        std::string other; // same model, not shown
    };
    const Row rows[] = {
        {"TQ508RW", tq508rw(), tq508rw()->outStrip(), kA, kB},
        {"TQ61W", tq61w(), tq61w()->outStrip(), kD, kE},
    };
    // Both models go through the same steps, each with a second unit of the same model, so that
    // only the address can tell the two apart.
    for (const Row& r : rows) {
        m_wnd->openDevicePage(r.key);
        ASSERT_EQ(shown(), r.page) << r.name;
        // The resting level is read first, as the test does not say which volume a level of 40
        // gives, only that it must differ.
        const int rest = r.outStrip->volume(0);

        m_wnd->onVoltage(r.other, false, 0, true, 40);
        EXPECT_EQ(r.outStrip->volume(0), rest) << r.name << ": another unit's meter";
        m_wnd->onVoltage(r.key, false, 0, true, 40);
        const int metered = r.outStrip->volume(0);
        EXPECT_NE(metered, rest) << r.name << ": the shown unit's meter";

        // A refilled cache rebuilds the page only for the shown device.
        RtHeader out(r.key, 0, false, 1);
        // This changes only the server's cache. The strip goes on showing 0.0 through a reload for
        // the other unit, and turns to -9.0 with the reload for its own.
        m_wnd->server().setDb(out, -9.0f, {});
        m_wnd->reloadShownPage(r.other);
        EXPECT_DOUBLE_EQ(r.outStrip->db(0), 0.0) << r.name;
        m_wnd->reloadShownPage(r.key);
        EXPECT_DOUBLE_EQ(r.outStrip->db(0), -9.0) << r.name;

        // Failures mark the page only for its device; a rebuild clears the mark.
        m_wnd->onPresetInvokeErr(r.other, "busy");
        EXPECT_FALSE(alarmShown(r.page)) << r.name;
        // The key is the second argument here, after the unit's name, whereas onPresetInvokeErr()
        // takes it first.
        m_wnd->onHeartBeatTimeout("U", r.key);
        EXPECT_TRUE(alarmShown(r.page)) << r.name;
        m_wnd->reloadShownPage(r.key);
        EXPECT_FALSE(alarmShown(r.page)) << r.name;

        // With the project page shown nothing reaches the device page.
        emit r.page->onsigReturn();
        ASSERT_EQ(m_wnd->stackedWidget()->currentIndex(), int(MainWnd::ProjectSlot)) << r.name;
        const int before = r.outStrip->volume(0);
        // A level other than the 40 shown last, so that a meter getting through would move the
        // strip.
        m_wnd->onVoltage(r.key, false, 0, true, 90);
        EXPECT_EQ(r.outStrip->volume(0), before) << r.name;
        m_wnd->server().setDb(out, -12.0f, {});
        m_wnd->reloadShownPage(r.key);
        EXPECT_EQ(m_wnd->stackedWidget()->currentIndex(), int(MainWnd::ProjectSlot)) << r.name;
        // The cache already holds -12.0, but the hidden page keeps the -9.0 of its last rebuild.
        EXPECT_DOUBLE_EQ(r.outStrip->db(0), -9.0) << r.name;
        m_wnd->onPresetInvokeTimeout(r.key);
        EXPECT_FALSE(alarmShown(r.page)) << r.name;
    }
}

TEST_F(TqPagesTest, MetersFromTheLinkReachOnlyTheShownPageWithTheNewestValue)
{
    m_wnd->openDevicePage(kD);
    ASSERT_EQ(shown(), tq61w());
    viewPushers* strip = tq61w()->outStrip();
    // What the page shows for each level, set directly.
    m_wnd->onVoltage(kD, false, 0, false, 30);
    const int at30 = strip->volume(0);
    m_wnd->onVoltage(kD, false, 0, false, 10);
    const int at10 = strip->volume(0);
    ASSERT_NE(at10, at30);

    std::vector<std::string> reached;
    // Connected after the direct calls above, and records what the server passes on, for instance
    // the address followed by " out0 30".
    QObject::connect(&m_wnd->server(), &rtSvr::onsigVoltage,
                     [&](std::string a, bool in, int ch, bool, uint8_t v) {
                         reached.push_back(a + (in ? " in" : " out") + std::to_string(ch) + " " + std::to_string(v));
                     });
    // One burst: levels of the shown unit, of another TQ61W and of a TQ508RW whose pages are not shown.
    ASSERT_TRUE(m_61->sendRaw(rtmsg::buildVoltage(RtHeader(kE), {{false, 40, 0, 1}}) +
                              rtmsg::buildVoltage(RtHeader(kD), {{false, 20, 0, 1}}) +
                              rtmsg::buildVoltage(RtHeader(kD), {{false, 30, 0, 1}})));
    ASSERT_TRUE(m_508->sendRaw(rtmsg::buildVoltage(RtHeader(kA), {{false, 50, 0, 1}})));
    ASSERT_TRUE(QTest::qWaitFor([&] { return strip->volume(0) == at30; }, 5000)) << "the newest level is shown";
    // The TQ508RW's level comes over another connection and may arrive later than the 30. Both
    // must be read, and a few rounds of events handled, before its absence proves anything.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_61->peerHasReadAll() && m_508->peerHasReadAll(); }, 5000));
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    ASSERT_FALSE(reached.empty());
    EXPECT_EQ(reached.back(), kD + " out0 30");
    // rfind() from position 0 tests for a prefix. The space after the key keeps a longer address
    // that merely begins with kD from matching.
    for (const std::string& r : reached)
        EXPECT_EQ(r.rfind(kD + " ", 0), 0u) << "reached the pages: " << r;
}

} // namespace
