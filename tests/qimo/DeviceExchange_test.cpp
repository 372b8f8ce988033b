// Session utilities: datagram in and out through a port, the discovery port, log-spaced frequencies.
#include "backends/qimo/DeviceExchange.h"
#include "tests/support/FakeTqUnit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

using fakes::FakeTqUnit;

TEST(MakeLogSpace, EndPointsAndExample)
{
    EXPECT_TRUE(qimo::makeLogSpace(0, 20, 20000).empty());
    EXPECT_TRUE(qimo::makeLogSpace(-3, 20, 20000).empty());
    EXPECT_EQ(qimo::makeLogSpace(1, 20, 20000), std::vector<double>{20});
    // The range spans a factor of 1000 in five equal ratios, so each step multiplies by
    // 1000^(1/5), about 3.981: 20, then 79.62, then 316.98.
    const auto six = qimo::makeLogSpace(6, 20, 20000);
    const double expected[] = {20, 79.62, 316.98, 1261.91, 5023.77, 20000};
    ASSERT_EQ(six.size(), 6u);
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(six[i], expected[i], 0.005) << i;
    const auto seven = qimo::makeLogSpace(7, 20, 20000);
    // Both ends are compared exactly, so rounding in the repeated ratio must not reach them.
    EXPECT_EQ(seven.front(), 20);
    EXPECT_EQ(seven.back(), 20000);
}

TEST(DeviceExchange, MissingPortGivesAFailureNotACrash)
{
    EXPECT_LT(qimo::sendToDevice(nullptr, "x", "127.0.0.1", 1).code, 0);
    auto d = qimo::receiveDatagram(nullptr);
    EXPECT_LT(d.result.code, 0);
    EXPECT_TRUE(d.data.empty());
    // A result that was never filled in must not look like a port in use.
    qimo::UdpPortResult none;
    EXPECT_FALSE(none.busy());
}

TEST(DeviceExchange, DatagramRoundTripWithTheSender)
{
    FakeTqUnit unit(FakeTqUnit::Model::TQ508RW);
    // Port 0 lets the system pick a free one, so the test cannot clash with a port already bound.
    auto port = qimo::openUdpPort("127.0.0.1", 0);
    ASSERT_TRUE(port.ctx) << port.result.text;
    EXPECT_FALSE(port.busy());

    // An empty socket answers at once with nothing.
    auto idle = qimo::receiveDatagram(port.ctx);
    EXPECT_EQ(idle.result.code, 0);
    EXPECT_TRUE(idle.data.empty());

    // A send that succeeds gives its byte count as the code, while failures are negative.
    const std::string req = R"({"ops":"getDefaultFile"})";
    // The port is taken as its low 16 bits.
    EXPECT_EQ(qimo::sendToDevice(port.ctx, req, unit.ip(), 0x10000 + FakeTqUnit::kDevicePort).code,
              static_cast<int>(req.size()));
    qimo::Datagram d;
    // Receiving does not wait, so the reply is polled for, one millisecond apart and for two
    // seconds at most.
    auto sw = qimo::Stopwatch::start(2.0);
    while (d.data.empty() && !sw.expired()) {
        qimo::sleepMs(1);
        d = qimo::receiveDatagram(port.ctx);
    }
    EXPECT_EQ(d.senderIp, unit.ip());
    EXPECT_EQ(d.senderPort, FakeTqUnit::kDevicePort);
    EXPECT_GT(d.result.code, 0);
    EXPECT_NE(d.data.find("getDefaultFile"), std::string::npos);
}

TEST(DeviceExchange, OpenUdpPortReusesTheOpenPortAndReportsFailures)
{
    const uint16_t p = fakes::freeUdpPort("127.0.0.1");
    auto a = qimo::openUdpPort("127.0.0.1", p);
    auto b = qimo::createUdpPort("127.0.0.1", p);
    ASSERT_TRUE(a.ctx);
    // Both functions go through the same set of open ports: the second call gets the first context
    // instead of a bind error on the same address.
    EXPECT_EQ(a.ctx, b.ctx);
    auto bad = qimo::openUdpPort("not an address", p);
    // A failed open leaves the context null and puts the reason in the text.
    EXPECT_FALSE(bad.ctx);
    EXPECT_FALSE(bad.result.text.empty());
}
