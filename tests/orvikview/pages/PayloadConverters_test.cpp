// Payload converters: type codes both ways, field order, flag 0, the signal-generator
// frequency cut, band index pass-through and name bytes.
#include "orvikview/pages/PayloadConverters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// The view and the link number the equaliser shapes differently, so each direction has its own
// table: band-pass is 5 in the view and 2 on the link. A code outside the table becomes 0, flat,
// instead of being passed through.
TEST(PayloadConverters, PeqAndFilterTypeCodes)
{
    struct Case {
        const char* what;
        uint8_t view;
        uint8_t link;
    };
    const Case peqOut[] = {{"flat", 0, 0},      {"peaking", 1, 1}, {"band-pass", 5, 2}, {"high shelf", 2, 3},
                           {"low shelf", 3, 4}, {"notch", 4, 5},   {"outside", 9, 0}};
    for (const Case& c : peqOut) {
        vwData::peq band;
        band.type = c.view;
        band.freq = 1234.5f;
        band.gain = -3.3f;
        band.q = 2.5f;
        // The band record is filled without an index, so the message takes its eqid from the
        // second argument.
        const rtmsg::PeqParam msg = peqToMsg(band, 7);
        EXPECT_EQ(msg.type, c.link) << c.what;
        EXPECT_EQ(msg.flag, 0) << c.what;
        EXPECT_EQ(msg.eqid, 7) << c.what;
        // Exact float comparison is right here: the value is copied, not recomputed, so the same
        // float must come out.
        EXPECT_EQ(msg.freq, 1234.5f);
        EXPECT_EQ(msg.gain, -3.3f);
        EXPECT_EQ(msg.Q, 2.5f);
    }
    struct In {
        uint8_t link;
        uint8_t view;
    };
    // The inverse of the table above: 2 goes back to 5, and 3, 4 and 5 go back to 2, 3 and 4. Code
    // 6 is the first one past the table and reads as flat, like 200.
    const In peqIn[] = {{0, 0}, {1, 1}, {2, 5}, {3, 2}, {4, 3}, {5, 4}, {6, 0}, {200, 0}};
    for (const In& c : peqIn) {
        rtmsg::PeqParam msg;
        msg.flag = 9; // ignored
        msg.eqid = 5;
        msg.type = c.link;
        msg.freq = 80.0f;
        msg.gain = 6.0f;
        msg.Q = 1.4f;
        const auto [eqid, band] = peqFromMsg(msg);
        EXPECT_EQ(eqid, 5);
        EXPECT_EQ(band.type, c.view) << int(c.link);
        EXPECT_EQ(band.freq, 80.0f);
        EXPECT_EQ(band.gain, 6.0f);
        EXPECT_EQ(band.q, 1.4f);
    }
    // Filter codes are the same on both sides, so one row serves both directions: `link` is the
    // code put in and `view` the code expected out. 20 still passes; 21 is the first to become 0.
    const In hlpf[] = {{0, 0}, {7, 7}, {20, 20}, {21, 0}, {25, 0}};
    for (const In& c : hlpf) {
        vwData::hlpf_pair pair;
        pair.type = c.link;
        pair.freq = 150.0f;
        const rtmsg::HlpfParam out = hlpfToMsg(pair);
        EXPECT_EQ(out.type, c.view) << int(c.link);
        EXPECT_EQ(out.flag, 0);
        EXPECT_EQ(out.cutoff, 150.0f);
        rtmsg::HlpfParam in;
        in.type = c.link;
        in.cutoff = 99.0f;
        EXPECT_EQ(hlpfTypeFromMsg(in).type, c.view) << int(c.link);
        // The filter converter brings the cutoff along with the type, despite its name.
        EXPECT_EQ(hlpfTypeFromMsg(in).freq, 99.0f);
    }
}

TEST(PayloadConverters, BandIndexIsWhatTheCallerPasses)
{
    // The index field holds one byte and the caller does the narrowing: 300 & 0xff is 300 - 256 =
    // 44. A band past 255 therefore wraps round to a low index instead of being refused.
    const int band = 300;
    EXPECT_EQ(peqToMsg(vwData::peq{}, uint8_t(band & 0xff)).eqid, 44);
    EXPECT_EQ(peqToMsg(vwData::peq{}, 255).eqid, 255);
}

TEST(PayloadConverters, RecordFieldsLandInTheirPlaces)
{
    // The two times differ so that swapping open and close would show.
    vwData::noiseGate gate;
    gate.openms = 10;
    gate.closems = 200;
    gate.threshold = -60.0f;
    const rtmsg::NoiseGateParam ng = noiseGateToMsg(gate);
    EXPECT_EQ(ng.flag, 0);
    EXPECT_EQ(ng.threshold, -60.0f);
    EXPECT_EQ(ng.open, 10);
    EXPECT_EQ(ng.close, 200);

    vwData::drc drc;
    drc.attack = 5.0f;
    drc.release = 250.0f;
    drc.threshold = -12.5f;
    drc.ratio = 4.0f;
    const rtmsg::DrcParam d = drcToMsg(drc);
    EXPECT_EQ(d.flag, 0);
    EXPECT_EQ(d.attack, 5.0f);
    EXPECT_EQ(d.release, 250.0f);
    EXPECT_EQ(d.threshold, -12.5f);
    EXPECT_EQ(d.ratio, 4.0f);
}

// What the page builders hand the pages from the cached link records: each field by name, flag
// and the link-only FIR fields dropped, the whole-hertz generator frequency as a float.
TEST(PayloadConverters, CachedRecordsBecomePageRecords)
{
    rtmsg::DrcParam d;
    d.flag = 7; // ignored
    d.attack = 5.0f;
    d.release = 250.0f;
    d.threshold = -12.5f;
    d.ratio = 4.0f;
    const vwData::drc drc = drcFromMsg(d);
    EXPECT_EQ(drc.attack, 5.0f);
    EXPECT_EQ(drc.release, 250.0f);
    EXPECT_EQ(drc.threshold, -12.5f);
    EXPECT_EQ(drc.ratio, 4.0f);
    const vwData::drc fromDefault = drcFromMsg(rtmsg::DrcParam{});
    EXPECT_EQ(fromDefault.attack, 1.0f) << "an uncached record shows the getters' default, not the view's";
    EXPECT_EQ(fromDefault.release, 500.0f);
    EXPECT_EQ(fromDefault.threshold, 0.0f);

    rtmsg::NoiseGateParam ng; // threshold first on the link, last in the view record
    ng.threshold = -60.0f;
    ng.open = 10;
    ng.close = 200;
    const vwData::noiseGate gate = noiseGateFromMsg(ng);
    EXPECT_EQ(gate.openms, 10);
    EXPECT_EQ(gate.closems, 200);
    EXPECT_EQ(gate.threshold, -60.0f);

    rtmsg::SigGenParam sg;
    sg.type = 1;
    // 16777217 is 2^24 + 1, and a float holds 24 significant bits. It lies halfway between
    // 16777216 and 16777218, and the tie goes to the even neighbour, 16777216.
    sg.freq = 16777217; // past float's whole numbers: the nearest float
    sg.level = -20.0f;
    const vwData::sigGen gen = sigGenFromMsg(sg);
    EXPECT_EQ(gen.type, 1);
    EXPECT_EQ(gen.freq, 16777216.0f);
    EXPECT_EQ(gen.level, -20.0f);

    rtmsg::FirParam fir;
    fir.type = 2;
    fir.coefs = {0.5f, -0.25f, 0.125f};
    EXPECT_EQ(firFromMsg(fir).coeffs, (std::vector<float>{0.5f, -0.25f, 0.125f}));
    // A default record has no coefficients and gives an empty list, which callers must be ready
    // for.
    EXPECT_TRUE(firFromMsg(rtmsg::FirParam{}).coeffs.empty());
}

TEST(PayloadConverters, SignalGeneratorFrequencyTruncatesAndSaturates)
{
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float freq;
        int32_t sent;
    };
    // The fraction is cut towards zero: 1000.9 gives 1000, and -0.5 gives 0, not -1. NaN, the
    // infinities and 3e9 (above 2147483647) need handling before the cast, because converting a
    // float that does not fit an int32_t is undefined in C++.
    const Case cases[] = {{1000.9f, 1000},
                          {19.99f, 19},
                          {-0.5f, 0},
                          {std::nanf(""), 0},
                          {inf, std::numeric_limits<int32_t>::max()},
                          {-inf, std::numeric_limits<int32_t>::min()},
                          {3e9f, std::numeric_limits<int32_t>::max()}};
    for (const Case& c : cases) {
        vwData::sigGen gen;
        gen.type = 1;
        gen.freq = c.freq;
        gen.level = -20.0f;
        const rtmsg::SigGenParam msg = sigGenToMsg(gen);
        EXPECT_EQ(msg.freq, c.sent) << c.freq;
        EXPECT_EQ(msg.type, 1);
        EXPECT_EQ(msg.level, -20.0f);
        EXPECT_EQ(msg.flag, 0);
    }
}

TEST(PayloadConverters, NameBytesAreUtf8CutAtTheFirstNul)
{
    // The literal is split because a hex escape takes every hex digit that follows: "\xa31" would
    // be read as one escape. The two characters become three bytes, two for the Greek letter and
    // one for the digit.
    EXPECT_EQ(nameBytes(QString::fromUtf8("\xce\xa3"
                                          "1")),
              std::string("\xce\xa3"
                          "1"));
    // A QString may hold a NUL in the middle, so the text is built in pieces to five characters.
    // Only the two before the NUL come out.
    QString withNul = QStringLiteral("ab");
    withNul.append(QChar(0));
    withNul.append(QStringLiteral("cd"));
    EXPECT_EQ(nameBytes(withNul), "ab");
    EXPECT_EQ(nameBytes(QString()), "");
}

} // namespace
