// Test rig of the sevra sessions: a fake GUI with both links, fake units, a claimed local address.
#pragma once

#include "common/RtFid.h"
#include "common/RtHeader.h"
#include "common/rtmsg_build.h"
#include "tests/support/FakeGuiHub.h"
#include "tests/support/FakeTqUnit.h"
#include "tests/support/LoopbackClaim.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using fakes::FakeTqUnit;
using nlohmann::json;

// Holds what one test runs against: a claimed local address, a hub that plays the GUI, and the
// fake units. Units are added first, targets() lists their discovery addresses, and waitLinks()
// must run before any query by unit, because linkOf(), of() and reported() use the link numbers it
// stores. Those queries pick the link by the unit's model and then keep the messages that carry
// the unit's address.
struct SevraRig {
    // The sessions bind their device ports (58888, 59999) on an address of this test's own.
    fakes::LoopbackClaim local{{58888, 59999}};
    // Members are destroyed in reverse order, so the units go first, then the hub, and the address
    // claim is given up last.
    fakes::FakeGuiHub gui;
    // Each unit lives on the heap, so the reference addUnit() returns stays valid when a later
    // call makes the vector grow.
    std::vector<std::unique_ptr<FakeTqUnit>> units;
    int link508 = -1;
    int link61 = -1;

    FakeTqUnit& addUnit(FakeTqUnit::Model model, const std::string& name = {})
    {
        FakeTqUnit::Options o;
        o.model = model;
        o.name = name;
        units.push_back(std::make_unique<FakeTqUnit>(o));
        return *units.back();
    }

    // Every unit's discovery port, as the sessions' discovery targets.
    std::vector<std::string> targets() const
    {
        std::vector<std::string> out;
        // The list is a snapshot, so units added after the call are not in it.
        for (const auto& u : units)
            out.push_back(u->ip() + ":9996");
        return out;
    }

    // Waits until both sessions have connected and announced themselves.
    bool waitLinks(std::chrono::milliseconds limit = 10s)
    {
        const bool ok = gui.waitUntil([&] { return gui.linkOf("TQ508RW") >= 0 && gui.linkOf("TQ61W") >= 0; }, limit);
        // The numbers are stored on a timeout too, so after a false result one link may be known
        // and the other still negative.
        link508 = gui.linkOf("TQ508RW");
        link61 = gui.linkOf("TQ61W");
        return ok;
    }

    void useIp(int link, const std::string& ip = "127.0.0.1")
    {
        // A failed assertion leaves only this helper. The test body goes on, with the failure
        // recorded.
        ASSERT_TRUE(gui.send(link, rtmsg::buildUseIp(RtHeader(), ip)));
    }
    void search(int link, const std::string& key)
    {
        ASSERT_TRUE(gui.send(link, rtmsg::buildNetSearch(RtHeader(), key)));
    }

    static std::string path(const FakeTqUnit& u)
    {
        // The result has to equal the hub's address text exactly, since of() compares the two as
        // strings: "Speaker/TQ61W/" and then the device id.
        return std::string("Speaker/") + (u.model() == FakeTqUnit::Model::TQ508RW ? "TQ508RW" : "TQ61W") + "/" +
               u.devId();
    }
    int linkOf(const FakeTqUnit& u) const { return u.model() == FakeTqUnit::Model::TQ508RW ? link508 : link61; }

    // Messages of one device on its session's link.
    std::vector<json> of(const FakeTqUnit& u) const
    {
        std::vector<json> out;
        for (const auto& m : gui.messages(linkOf(u)))
            if (fakes::FakeGuiHub::addressOf(m) == path(u))
                out.push_back(m);
        return out;
    }
    std::vector<json> of(const FakeTqUnit& u, RtFid fid) const
    {
        return gui.messages(linkOf(u), fidByte(fid), path(u));
    }
    // The full report of the device has arrived (it ends with Online 2).
    bool reported(const FakeTqUnit& u) const
    {
        // A message without "st" reads as -1 and does not count, and neither does an Online
        // message with another state.
        for (const auto& m : of(u, RtFid::Online))
            if (m.value("st", -1) == 2)
                return true;
        return false;
    }
    bool waitReported(const std::vector<const FakeTqUnit*>& list, std::chrono::milliseconds limit = 20s)
    {
        // The condition looks through all listed units again on each check, so they may finish in
        // any order. An empty list fulfils it.
        return gui.waitUntil(
            [&] {
                for (const auto* u : list)
                    if (!reported(*u))
                        return false;
                return true;
            },
            limit);
    }

    static FakeTqUnit::Rule silent()
    {
        FakeTqUnit::Rule r;
        r.mode = FakeTqUnit::Rule::Mode::Silent;
        return r;
    }
    static FakeTqUnit::Rule custom(std::vector<std::string> texts)
    {
        FakeTqUnit::Rule r;
        r.mode = FakeTqUnit::Rule::Mode::Custom;
        r.texts = std::move(texts);
        return r;
    }
    static FakeTqUnit::Rule late(int delayMs)
    {
        // The mode stays at its default, so only the delay differs from a plain rule.
        FakeTqUnit::Rule r;
        r.delayMs = delayMs;
        return r;
    }
};

inline int fidOf(const json& m)
{
    return fakes::FakeGuiHub::fidOf(m);
}

inline std::vector<int> fidsOf(const std::vector<json>& list)
{
    std::vector<int> out;
    for (const auto& m : list)
        out.push_back(fidOf(m));
    return out;
}
