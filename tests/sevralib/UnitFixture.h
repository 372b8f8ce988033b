// A fake unit and the test process's local UDP port on 127.0.0.1 for the exchanges under test.
#pragma once

#include "backends/qimo/DeviceExchange.h"
#include "tests/support/FakeTqUnit.h"

#include <gtest/gtest.h>

#include <memory>

struct UnitFixture {
    explicit UnitFixture(fakes::FakeTqUnit::Model model) : unit(std::make_unique<fakes::FakeTqUnit>(model))
    {
        // Port 0: the kernel picks a port no other test process holds (one port per test process).
        auto r = qimo::openUdpPort("127.0.0.1", 0);
        EXPECT_TRUE(r.ctx) << r.result.text;
        port = r.ctx;
    }

    static fakes::FakeTqUnit::Rule silent()
    {
        fakes::FakeTqUnit::Rule r;
        r.mode = fakes::FakeTqUnit::Rule::Mode::Silent;
        return r;
    }
    static fakes::FakeTqUnit::Rule custom(std::vector<std::string> texts, int gapMs = 0)
    {
        fakes::FakeTqUnit::Rule r;
        r.mode = fakes::FakeTqUnit::Rule::Mode::Custom;
        r.texts = std::move(texts);
        r.gapMs = gapMs;
        return r;
    }

    std::unique_ptr<fakes::FakeTqUnit> unit;
    qimo::PortPtr port;
};
