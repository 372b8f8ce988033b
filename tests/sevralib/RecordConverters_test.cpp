// Converters between link payloads and scene blocks: round trips per block kind, type tables,
// caps on FIR taps, and the receive entry as a stream record.
#include "backends/sevralib/scene/Aes67Stream.h"
#include "backends/sevralib/scene/RecordConverters.h"
#include "backends/sevralib/tq/TqProtocol.h"
#include "backends/sevralib/tq/TqValues.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace sevra;

namespace {

// Compares field by field with exact float equality, so a conversion that rounds or rescales any
// of the five values fails the round trip.
bool sameDrc(const rtmsg::DrcParam& a, const rtmsg::DrcParam& b)
{
    return a.flag == b.flag && a.attack == b.attack && a.release == b.release && a.threshold == b.threshold &&
           a.ratio == b.ratio;
}

} // namespace

TEST(RecordConverters, RoundTripsPerBlockKind)
{
    // Every kind has its own parameter type, so each case hides its types inside a lambda that
    // returns only a bool; kind names the failing case in the output.
    struct Case {
        const char* kind;
        std::function<bool()> roundTrip;
    };
    const std::vector<Case> cases = {
        {"dynamics",
         [] {
             rtmsg::DrcParam p;
             p.attack = 12.5f;
             p.release = 250.0f;
             p.threshold = -18.0f;
             p.ratio = 4.0f;
             return sameDrc(toLinkDynamics(toSceneDynamics(p)), p);
         }},
        {"noise gate",
         [] {
             rtmsg::NoiseGateParam p;
             p.threshold = -70.0f;
             p.open = 10;
             p.close = 200;
             auto q = toLinkGate(toSceneGate(p));
             return q.flag == 0 && q.threshold == p.threshold && q.open == p.open && q.close == p.close;
         }},
        {"signal generator",
         [] {
             rtmsg::SigGenParam p;
             p.type = 1;
             p.freq = 1000;
             p.level = -20.0f;
             auto v = toSceneSigGen(p);
             auto q = toLinkSigGen(v);
             // The scene value in the middle is checked as well: two converters that changed the
             // type in opposite ways would cancel out and still pass a pure round trip.
             return v.mode == 1 && q.type == p.type && q.freq == p.freq && q.level == p.level;
         }},
        {"feedback",
         [] {
             rtmsg::FeedbackParam p;
             p.level = 3;
             auto q = toLinkFeedback(toSceneFeedback(p));
             return q.flag == 0 && q.level == 3;
         }},
        {"fir",
         [] {
             rtmsg::FirParam p;
             p.type = 3;
             p.window = 1;
             // 300 stays under the 512 coefficients a scene block holds, so nothing is cut and the
             // lists can be compared whole, length included.
             p.taps = 300;
             for (int i = 0; i < 300; ++i)
                 p.coefs.push_back(i / 1000.0f);
             auto q = toLinkFir(toSceneFir(p));
             // maxTaps, the two frequencies and the attenuation are not set above, so these checks
             // pin the defaults that come out of the two conversions.
             return q.type == 3 && q.window == 1 && q.taps == 300 && q.maxTaps == 1024 && q.lowFreq == 20.0f &&
                    q.highFreq == 10000.0f && q.attenuation == 21.0f && q.coefs == p.coefs;
         }},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(c.roundTrip()) << c.kind;
}

TEST(RecordConverters, PeqBandsRoundTripForEveryLinkType)
{
    // The loop runs over the converter's own table, so an entry added there is tested without a
    // change here, in both directions.
    for (const auto& [linkType, devType] : peqTypeToDev()) {
        SCOPED_TRACE(int(linkType));
        rtmsg::PeqParam p;
        p.eqid = 5;
        p.type = linkType;
        p.freq = 1234.5f;
        p.gain = -3.25f;
        p.Q = 2.0f;
        auto band = packPeqBand(p);
        // The optional is dereferenced from here on, so a refused type has to end the test at this
        // point.
        ASSERT_TRUE(band);
        EXPECT_EQ(band->band, 5);
        EXPECT_EQ(band->type, devType);
        auto q = unpackPeqBand(*band);
        EXPECT_EQ(q.flag, 0);
        EXPECT_EQ(q.eqid, 5);
        EXPECT_EQ(q.type, linkType);
        EXPECT_EQ(sevra::byValue(q.freq), sevra::byValue(p.freq));
        EXPECT_EQ(sevra::byValue(q.gain), sevra::byValue(p.gain));
        EXPECT_EQ(q.Q, p.Q);
    }
    // Unit type 7 is the link's 0; a link type the units do not know is refused, not sent as 0.
    PeqBand b;
    b.type = 7;
    EXPECT_EQ(unpackPeqBand(b).type, 0);
    rtmsg::PeqParam two;
    two.type = 2;
    EXPECT_FALSE(packPeqBand(two));
}

TEST(RecordConverters, FiltersRoundTripPerHalfAndKeepTheOtherHalfDefault)
{
    for (const auto& [linkCode, devCode] : hlpfCodeToDev()) {
        // Each code is tried on both halves, because the flag alone decides which half of the pair
        // is written and read back.
        for (bool highPass : {true, false}) {
            SCOPED_TRACE(std::to_string(linkCode) + (highPass ? " hpf" : " lpf"));
            rtmsg::HlpfParam p;
            p.type = linkCode;
            p.cutoff = 150.0f;
            auto pair = toSceneFilter(p, highPass);
            ASSERT_TRUE(pair);
            EXPECT_EQ(highPass ? pair->hpfCode : pair->lpfCode, devCode);
            // The other half stays at its default.
            EXPECT_EQ(highPass ? pair->lpfCode : pair->hpfCode, 1);
            // toSceneFilter is given one half only, so the other can come out only with its
            // defaults: 20000 for an untouched low-pass, 20 for an untouched high-pass.
            EXPECT_EQ(highPass ? sevra::byValue(pair->lpfFreq) : sevra::byValue(pair->hpfFreq),
                      highPass ? 20000.0f : 20.0f);
            auto q = toLinkFilter(*pair, highPass);
            EXPECT_EQ(q.type, linkCode);
            EXPECT_EQ(q.cutoff, 150.0f);
        }
    }
    rtmsg::HlpfParam off;
    // Link type 0 is a filter switched off. The pair has a code of its own for that, 255, which is
    // not the default code 1 that the untouched half keeps.
    off.type = 0;
    off.cutoff = 20000.0f;
    auto pair = toSceneFilter(off, false);
    ASSERT_TRUE(pair);
    EXPECT_EQ(pair->lpfCode, 255);
    EXPECT_EQ(pair->hpfCode, 1);
    EXPECT_EQ(sevra::byValue(pair->hpfFreq), 20.0f);
    rtmsg::HlpfParam unknown;
    // A link type without an entry in the table yields no pair at all, so the caller cannot store
    // a half with an invented code.
    unknown.type = 3;
    EXPECT_FALSE(toSceneFilter(unknown, true));
}

TEST(RecordConverters, FirTapsAreCappedAndAnEmptyListKeepsTheImpulse)
{
    rtmsg::FirParam many;
    // 800 taps against room for 512: the count is cut to 512, the last slot, index 511, is still
    // filled, and the way back returns 512 coefficients.
    many.taps = 800;
    many.coefs.assign(800, 0.5f);
    auto fir = toSceneFir(many);
    EXPECT_EQ(sevra::byValue(fir.taps), 512u);
    EXPECT_EQ(sevra::byValue(fir.coeff[511]), 0.5f);
    EXPECT_EQ(toLinkFir(fir).coefs.size(), 512u);

    rtmsg::FirParam empty;
    empty.type = 3;
    // With no coefficients the block keeps its default of 1 followed by zeros, a filter that
    // passes the signal unchanged. All zeros would silence it.
    fir = toSceneFir(empty);
    EXPECT_EQ(sevra::byValue(fir.coeff[0]), 1.0f);
    EXPECT_EQ(sevra::byValue(fir.coeff[1]), 0.0f);
    EXPECT_EQ(sevra::byValue(fir.taps), 512u);

    rtmsg::FirParam negative;
    // Turned straight into an unsigned 32-bit count, -5 would become 4294967291. It is held at 0
    // instead, and the one coefficient supplied does not raise it.
    negative.taps = -5;
    negative.coefs = {0.25f};
    EXPECT_EQ(sevra::byValue(toSceneFir(negative).taps), 0u);

    // A block read from a file may claim more taps than it has room for.
    FirBlock claimed;
    claimed.taps = 100000;
    // The count is limited on the way out too; a loop up to 100000 would read far past the 512
    // stored coefficients.
    EXPECT_EQ(toLinkFir(claimed).coefs.size(), 512u);
    EXPECT_EQ(sevra::byValue(toLinkFir(claimed).taps), 512);
}

TEST(Aes67Stream, ReceiveEntryBecomesAStreamWithItsKeys)
{
    McastRxInfo e;
    e.id = 2;
    e.rxSlot = 1;
    e.chNum = 2;
    e.dstPort = 5004;
    e.sampleByteNum = 3;
    e.rtpTsOffset = 12345;
    e.srcIp = "192.168.1.5";
    e.dstIp = "239.69.1.2";
    EXPECT_TRUE(hasStreamEntry(e));
    auto s = toAes67Stream(e);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->aes67ChannelCounts, 2);
    EXPECT_EQ(s->aes67RtpPort, 5004u);
    EXPECT_EQ(s->aes67Mediaclk, 12345u);
    // The first key joins source address and port with a colon; the second appends the multicast
    // address to it, so streams from one source to different groups get different keys.
    EXPECT_EQ(s->usecom, "192.168.1.5:5004");
    EXPECT_EQ(s->devaddr, "192.168.1.5:5004<-F:239.69.1.2");
    // The same entry reaches a summary by two routes, through the stream and directly through
    // copyMcastRx, and both have to agree field by field.
    const auto back = s->toSummary();
    const auto copy = copyMcastRx(e);
    EXPECT_EQ(back.channelCount, copy.channelCount);
    EXPECT_EQ(back.rtpPort, copy.rtpPort);
    EXPECT_EQ(sevra::byValue(back.sampleByteNum), sevra::byValue(copy.sampleByteNum));
    EXPECT_EQ(back.mediaclk, copy.mediaclk);
    EXPECT_EQ(back.devIp, copy.devIp);
    EXPECT_EQ(back.mcastIp, copy.mcastIp);

    EXPECT_FALSE(hasStreamEntry(McastRxInfo{}));
    McastRxInfo negative = e;
    // The summary's channel count is unsigned, so a negative number from the unit must become 0
    // and not wrap to a huge count.
    negative.chNum = -1;
    EXPECT_EQ(copyMcastRx(negative).channelCount, 0u);
}
