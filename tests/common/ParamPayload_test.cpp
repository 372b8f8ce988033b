// The shared code list and the code -> payload reader that the GUI's server and the setters use.
#include "common/ParamPayload.h"
#include "common/rtmsg.h"

#include <gtest/gtest.h>

namespace {

// Shared header for the channel messages; Led and PresetSave use only its address.
const RtHeader kChan("Speaker/TQ61W/10.0.0.9", 2, false, 1);

// Throws on text that is not JSON, so a broken builder shows up as a failed test.
nlohmann::json parsed(const std::string& text)
{
    return nlohmann::json::parse(text);
}

TEST(ParamPayload, EachParameterCodeReadsItsRecord)
{
    rtmsg::FirParam fir;
    fir.coefs = {1.0f, 0.5f};
    struct Case {
        RtFid code;
        std::string text;
        std::size_t alternative; // index in ParamValue
    };
    // The last number is the position in the ParamValue variant, so reordering its types changes
    // this table. Mute, Solo and Led share position 1; a code without a parameter gives 0.
    const Case cases[] = {
        {RtFid::Mute, rtmsg::buildMute(kChan, true), 1},
        {RtFid::Solo, rtmsg::buildSolo(kChan, true), 1}, // the GUI caches it; no setter reads it
        {RtFid::Led, rtmsg::buildLed(RtHeader(kChan.composeAddr), true), 1},
        {RtFid::Gain, rtmsg::buildGain(kChan, -3.0f), 2},
        {RtFid::Delay, rtmsg::buildDelay(kChan, 48), 3},
        {RtFid::Peq, rtmsg::buildPeq(kChan, rtmsg::PeqParam()), 4},
        {RtFid::Lpf, rtmsg::buildLpf(kChan, rtmsg::HlpfParam()), 5},
        {RtFid::Expand, rtmsg::buildExpand(kChan, rtmsg::DrcParam()), 6},
        {RtFid::Feedback, rtmsg::buildFeedback(kChan, rtmsg::FeedbackParam()), 7},
        {RtFid::NoiseGate, rtmsg::buildNoiseGate(kChan, rtmsg::NoiseGateParam()), 8},
        {RtFid::SigGen, rtmsg::buildSigGen(kChan, rtmsg::SigGenParam()), 9},
        {RtFid::Fir, rtmsg::buildFir(kChan, fir), 10},
        {RtFid::Bypass, rtmsg::buildBypass(kChan, 1), 11},
        {RtFid::GroupLink, rtmsg::buildGroupLink(kChan, 3), 12},
        {RtFid::Route, rtmsg::buildRoute(kChan, {1.0f, 0.0f}), 13},
        {RtFid::PresetSave, rtmsg::buildPresetSave(RtHeader(kChan.composeAddr), 1), 0}, // no parameter
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(fidByte(c.code)));
        EXPECT_EQ(rtmsg::readParamPayload(c.code, parsed(c.text)).index(), c.alternative);
    }
    // A payload of the wrong type must throw; returning alternative 0 would make it look like a
    // code without a parameter.
    EXPECT_THROW(rtmsg::readParamPayload(RtFid::Gain, parsed(R"({"dt":"loud"})")), std::exception);
    // The table checks only which type came back; this also checks that the values survive the
    // trip.
    EXPECT_EQ(std::get<std::vector<float>>(
                  rtmsg::readParamPayload(RtFid::Route, parsed(rtmsg::buildRoute(kChan, {1.0f, 0.0f})))),
              (std::vector<float>{1.0f, 0.0f}));
}

TEST(ParamPayload, KnownCodesAreExactlyTheLinksCodes)
{
    int known = 0;
    // c is an int because a uint8_t would wrap from 255 to 0 and never end the loop.
    for (int c = 0; c < 256; ++c)
        known += isKnownFid(static_cast<uint8_t>(c)) ? 1 : 0;
    // Adding or removing a code changes this count, and a new code that fills one of the gaps
    // below must leave that list too.
    EXPECT_EQ(known, 51);
    for (uint8_t c : {0, 2, 4, 5, 6, 13, 28, 40, 45, 47, 49, 54, 63, 255}) // gaps of the list
        EXPECT_FALSE(isKnownFid(c)) << int(c);
    for (RtFid f : {RtFid::UseIp, RtFid::Voltage, RtFid::ScenePeq, RtFid::SyncPack})
        EXPECT_TRUE(isKnownFid(fidByte(f)));
}

} // namespace
