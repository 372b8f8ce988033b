/*
 * Pins the shared records on their own and in JSON: the values a fresh one starts with, the keys a
 * stream derives from its summary, and the members that survive the trip. Records are filled by
 * hand or from a summary, turned into JSON by nlohmann's conversion, and read back with the rtmsg
 * readers. Members that are not carried come back at their defaults.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "common/kyv/aes67_ds.h"
#include "common/kyv/aes67_route_info.h"
#include "common/kyv/dev_headers.h"
#include "common/rtmsg_read.h"

TEST(Aes67Stream, KeysDerivedFromTheDescription)
{
    auto s = kyv::aes67_ds::create();
    EXPECT_EQ(s->sampleByteNum, 3u);
    EXPECT_EQ(s->sampleRate, 48000u);
    EXPECT_EQ(s->aes67RtpPort, 0u);
    EXPECT_TRUE(s->devaddr.empty());

    kyv::aes67_summary sum;
    sum.channelCount = 8;
    sum.rtpPort = 5004;
    sum.sampleByteNum = 2;
    // Larger than 32 bits can hold (4294967295), so a narrowed clock would show when the summary
    // is read back.
    sum.mediaclk = 123456789012ull;
    sum.devIp = "192.168.1.5";
    sum.mcastIp = "239.69.1.2";
    s->devname = "kept";
    s->assignRoute(sum);
    EXPECT_EQ(s->usecom, "192.168.1.5:5004");
    // The key is built from the one above: usecom, then "<-F:", then the multicast address. The
    // name and the sample rate are not in the summary, so both stay as they were.
    EXPECT_EQ(s->devaddr, "192.168.1.5:5004<-F:239.69.1.2");
    EXPECT_EQ(s->devname, "kept");
    EXPECT_EQ(s->sampleRate, 48000u);
    EXPECT_EQ(sum.endpoint(), "192.168.1.5:5004");

    const auto back = s->toSummary();
    EXPECT_EQ(back.channelCount, 8u);
    EXPECT_EQ(back.rtpPort, 5004u);
    EXPECT_EQ(back.sampleByteNum, 2u);
    EXPECT_EQ(back.mediaclk, 123456789012ull);
    EXPECT_EQ(back.devIp, "192.168.1.5");
    EXPECT_EQ(back.mcastIp, "239.69.1.2");
}

TEST(Aes67Stream, ReaderTakesKeysAsSentAndCarriesTwelveMembers)
{
    auto s = kyv::aes67_ds::create();
    s->aes67DevIp = "10.0.0.1";
    s->aes67RtpPort = 5004;
    s->usecom = "as sent";
    s->devaddr = "also as sent";
    s->rawText = "v=0 ..."; // not carried
    s->reserved = 9;        // not carried
    nlohmann::json j = *s;
    EXPECT_EQ(j.size(), 12u);
    EXPECT_FALSE(j.contains("rawText"));
    auto r = rtmsg::parseAES67Dev(j);
    EXPECT_EQ(r->usecom, "as sent");
    EXPECT_EQ(r->devaddr, "also as sent");
    EXPECT_TRUE(r->rawText.empty());
    EXPECT_EQ(r->reserved, 0);
}

TEST(RouteInfo, DefaultsAndMembers)
{
    kyv::aes67_route_info r;
    EXPECT_FALSE(r.is_route);
    EXPECT_EQ(r.s_ch, -1);
    EXPECT_EQ(r.r_ch, -1);
    EXPECT_FALSE(r.stream);
    nlohmann::json j = r;
    // The stream's twelve members lie flat beside is_route, s_ch, r_ch and recv_addr: 12 + 4 = 16,
    // even though no stream is set.
    EXPECT_EQ(j.size(), 16u);
    EXPECT_EQ(j["s_ch"], -1);
    EXPECT_EQ(j["is_route"], false);
}

TEST(DeviceHeader, DefaultsAndByteArrayName)
{
    auto d = kyv::dev_headers::create();
    EXPECT_EQ(d->stat, 0);
    EXPECT_EQ(d->pid, 0);
    EXPECT_EQ(d->flag, 1);
    EXPECT_TRUE(d->vir);
    EXPECT_TRUE(d->coms.empty());

    const auto j = nlohmann::json::parse(
        R"({"addr":"7","coms":[],"ic":2,"name":[65,66],"oc":6,"pid":257,"stat":2,"ty1":"Digital Processor","ty2":"LN57","vir":false})");
    auto h = rtmsg::parsePhyHeader(j);
    EXPECT_EQ(h->name, "AB");
    EXPECT_TRUE(h->coms.empty());
    // 257 is 0x101, whose low byte is 1.
    EXPECT_EQ(h->pid, 1); // kept to 8 bits
    EXPECT_FALSE(h->vir);
    EXPECT_EQ(h->flag, 1);
    EXPECT_EQ(h->composeAddr(), "Digital Processor/LN57/7");

    nlohmann::json out = *h;
    EXPECT_EQ(out["name"], nlohmann::json::array({65, 66}));
    EXPECT_EQ(out.size(), 10u);
    EXPECT_FALSE(out.contains("flag"));
}
