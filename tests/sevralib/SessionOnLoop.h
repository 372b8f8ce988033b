// One session object on its own loop thread, as main runs it, against the rig's fake GUI.
#pragma once

#include "SevraRig.h"

#include "backends/qimo/SessionOwner.h"
#include "backends/sevralib/session/SessionOptions.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

template <typename Box>
class SessionOnLoop : public ::testing::Test
{
protected:
    // Starts the session on the rig's claimed address (or bindIp) and waits for its link.
    void start(const std::string& bindIp = {})
    {
        ASSERT_FALSE(m_folder.path().empty());
        sevra::SessionOptions o;
        o.link.port = rig.gui.port();
        for (const auto& u : rig.units)
            o.discovery.push_back({u->ip(), 9996});
        o.bindIp = bindIp.empty() ? rig.local.ip() : bindIp;
        o.logFolder = m_folder.file("logs");
        if (m_adjust)
            m_adjust(o);
        box = qimo::SessionOwner<Box>::make(o);
        box.runLoop();
        const std::string model = Box::Model::kDescriptor.modelWord;
        ASSERT_TRUE(rig.gui.waitUntil([&] { return rig.gui.linkOf(model) >= 0; }, 10s));
        link = rig.gui.linkOf(model);
        (model == "TQ508RW" ? rig.link508 : rig.link61) = link;
    }
    // Changes the options start() builds (time-outs, targets) before the session is made.
    void adjustOptions(std::function<void(sevra::SessionOptions&)> fn) { m_adjust = std::move(fn); }

    // Picks the card and searches once; waits until the units are reported.
    void searchAndWait(const std::vector<const FakeTqUnit*>& units, std::chrono::milliseconds limit = 20s)
    {
        rig.useIp(link);
        rig.search(link, Box::Model::kDescriptor.modelWord);
        ASSERT_TRUE(rig.waitReported(units, limit));
    }
    // start() and a search that finds every unit of the rig.
    void startAndFind()
    {
        start();
        std::vector<const FakeTqUnit*> all;
        for (const auto& u : rig.units)
            all.push_back(u.get());
        searchAndWait(all, 30s);
    }

    void TearDown() override
    {
        if (!box)
            return;
        rig.gui.closeLink(link);
        box.joinLoop();
        box->waitDetached();
        box.reset();
    }

    bool send(const std::string& text) { return rig.gui.send(link, text); }
    // A file in the test's own folder (the session's logs are under "logs").
    std::string file(const std::string& name) const { return m_folder.file(name); }
    // Messages of this code for the path on the session's link.
    std::vector<json> got(RtFid fid, const std::string& path) const
    {
        return rig.gui.messages(link, fidByte(fid), path);
    }

    SevraRig rig;
    qimo::SessionOwner<Box> box;
    int link = -1;

private:
    fakes::TempFolder m_folder{"sevra-session"};
    std::function<void(sevra::SessionOptions&)> m_adjust;
};
