// The page builders' routine: channel by channel, each listed block read once from the server's
// cache, converted as the link format says, and handed to the setter in the form the page
// declares (with or without the side flag, by reference or by pointer), in the listed order.
#include "orvikview/app/shell/PageFill.h"

#include "tests/orvikview/GuiTestApp.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Setters of every form the real pages declare; each call is one line of the log.
struct FormsPage {
    std::vector<std::string> calls;

    void add(const char* what, double v, int ch, int band, int in)
    {
        char line[96];
        std::snprintf(line, sizeof line, "%s %.4f ch%d b%d in%d", what, v, ch, band, in);
        calls.emplace_back(line);
    }
    void setMute(bool v, int ch, bool in) { add("mute", v, ch, -1, in); }
    void setSolo(bool v, int ch) { add("solo", v, ch, -1, -1); }
    void setDb(double db, int ch, bool in) { add("db", db, ch, -1, in); }
    void setDelay(double ms, int ch) { add("delay", ms, ch, -1, -1); }
    void setLimit(const vwData::drc& d, int ch, bool in) { add("limit", d.threshold, ch, -1, in); }
    void setFeedback(int level, int ch) { add("feedback", level, ch, -1, -1); }
    void setFir(const vwData::firData& f, int ch) { add("fir", double(f.coeffs.size()), ch, -1, -1); }
    // Filters and bands show their type code in the thousands: 18020 is type 18 at 20 Hz.
    void setHpf(const vwData::hlpf_pair* p, int ch) { add("hpf", p->type * 1000.0 + p->freq, ch, -1, -1); }
    void setLpf(const vwData::hlpf_pair& p, int ch, bool in) { add("lpf", p.type * 1000.0 + p.freq, ch, -1, in); }
    void setPeq(const vwData::peq* eq, int ch, int band, bool in)
    {
        add("peq", eq->type * 1000.0 + eq->gain, ch, band, in);
    }
    void setPeqBypass(bool b, int ch, bool in) { add("peqBypass", b, ch, -1, in); }
    void setDelayBypass(bool b, int ch) { add("delayBypass", b, ch, -1, -1); }
};

// The same blocks by value where FormsPage takes pointers, to show both forms reach the page.
struct ValuePage {
    std::vector<std::string> calls;
    void setHpf(const vwData::hlpf_pair& p, int ch, bool in)
    {
        calls.push_back("hpf " + std::to_string(p.type) + " ch" + std::to_string(ch) + " in" + std::to_string(in));
    }
    void setPeq(const vwData::peq& eq, int ch, int band, bool in)
    {
        calls.push_back("peq " + std::to_string(eq.type) + " ch" + std::to_string(ch) + " b" + std::to_string(band) +
                        " in" + std::to_string(in));
    }
};

const std::string g_key = "Speaker/M1/10.0.0.1";

class PageFillTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        guiTestApp();
        ASSERT_TRUE(m_dir.isValid());
        m_svr = std::make_unique<rtSvr>(0, m_dir.path().toStdString());
    }

    // Caches what a backend would have reported, through the senders (which cache as they send).
    void cacheOutput1()
    {
        const std::set<std::string> none;
        RtHeader h(g_key, 1, false, 1);
        m_svr->setMute(h, true);
        m_svr->setDelay(h, 100, none); // 100 samples at 48 kHz
        rtmsg::HlpfParam hp;
        hp.type = 3;
        hp.cutoff = 120.0f;
        m_svr->setHpf(h, hp, none);
        rtmsg::PeqParam band;
        band.eqid = 0; // the record's own band field: the routine asks by slot, not by it
        band.type = 2; // link code 2 is the view's band-pass, 5
        band.gain = 4.0f;
        h.fid = fidByte(RtFid::Peq);
        m_svr->setPeq(h, band, none);
        m_svr->setBypass(RtHeader(g_key, 1, false, 1), fidByte(RtFid::Delay), true);
        m_svr->setGroupLink(RtHeader(g_key, 1, false, 1), 3);
    }

    QTemporaryDir m_dir;
    std::unique_ptr<rtSvr> m_svr;
};

TEST_F(PageFillTest, ListedBlocksInOrderPerChannelInThePagesForm)
{
    cacheOutput1();
    FormsPage page;
    PageFill<FormsPage> fill(*m_svr, g_key, page);
    using B = PageBlock;
    const std::vector<int> groups =
        fill.side<B::Group, B::Mute, B::Solo, B::Delay, B::Hpf, B::Lpf, B::Peq, B::PeqBypass, B::DelayBypass,
                  B::Feedback, B::Fir, B::Limit, B::Db>({false, 2, 2});
    const std::vector<std::string> channel0 = {
        "mute 0.0000 ch0 b-1 in0",           "solo 0.0000 ch0 b-1 in-1",
        // Nothing cached for channel 0: the getters' defaults.
        "delay 0.0000 ch0 b-1 in-1",         "hpf 18020.0000 ch0 b-1 in-1", // type 18 at 20 Hz
        "lpf 38000.0000 ch0 b-1 in0",        "peq 1000.0000 ch0 b0 in0", // 18 at 20 kHz; peaking, 0 dB
        "peq 1000.0000 ch0 b1 in0",          "peqBypass 0.0000 ch0 b-1 in0",
        "delayBypass 0.0000 ch0 b-1 in-1",   "feedback 1.0000 ch0 b-1 in-1",
        "fir 0.0000 ch0 b-1 in-1",           "limit 0.0000 ch0 b-1 in0",
        "db 0.0000 ch0 b-1 in0",
    };
    const std::vector<std::string> channel1 = {
        "mute 1.0000 ch1 b-1 in0",           "solo 0.0000 ch1 b-1 in-1",
        "delay 2.0833 ch1 b-1 in-1",         "hpf 3120.0000 ch1 b-1 in-1", // 100 / 48 ms, not 2
        "lpf 38000.0000 ch1 b-1 in0",        "peq 5004.0000 ch1 b0 in0", // band-pass at 4 dB
        "peq 1000.0000 ch1 b1 in0",          "peqBypass 0.0000 ch1 b-1 in0",
        "delayBypass 1.0000 ch1 b-1 in-1",   "feedback 1.0000 ch1 b-1 in-1",
        "fir 0.0000 ch1 b-1 in-1",           "limit 0.0000 ch1 b-1 in0",
        "db 0.0000 ch1 b-1 in0",
    };
    std::vector<std::string> expected = channel0;
    expected.insert(expected.end(), channel1.begin(), channel1.end());
    EXPECT_EQ(page.calls, expected);
    EXPECT_EQ(groups, (std::vector<int>{0, 3}));
}

TEST_F(PageFillTest, ValueSettersGetValuesAndNoChannelsSetNothing)
{
    cacheOutput1();
    ValuePage page;
    PageFill<ValuePage> fill(*m_svr, g_key, page);
    using B = PageBlock;
    const std::vector<int> noChannels = fill.side<B::Group, B::Hpf>({false, 0, 3});
    EXPECT_TRUE(noChannels.empty());
    fill.side<B::Hpf, B::Peq>({false, -1, 3}); // a count below zero skips the side
    EXPECT_TRUE(page.calls.empty());
    const std::vector<int> none = fill.side<B::Peq, B::Hpf>({false, 2, 1});
    EXPECT_TRUE(none.empty()) << "no Group block, no ids";
    EXPECT_EQ(page.calls, (std::vector<std::string>{"peq 1 ch0 b0 in0", "hpf 18 ch0 in0", "peq 5 ch1 b0 in0",
                                                    "hpf 3 ch1 in0"}));
}

} // namespace
