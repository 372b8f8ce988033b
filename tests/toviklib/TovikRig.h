// The real tovik program against a fake GUI server, fake LN devices and pty pairs, all on loopback.
#pragma once

#include "common/RtHeader.h"
#include "common/rtmsg_build.h"
#include "common/rtmsg_link.h"
#include "common/rtmsg_read.h"
#include "tests/support/FakeGuiServer.h"
#include "tests/support/FakeLnDevice.h"
#include "tests/support/LoopbackClaim.h"
#include "tests/support/PollUntil.h"
#include "tests/support/SevraProcess.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using json = nlohmann::json;

inline int fidOf(const json& m)
{
    // A message whose header does not parse yields -1, so withFid(-1) picks out exactly those
    // along with any that really carry -1.
    auto h = rtmsg::parseHeader(m);
    return h ? h->fid : -1;
}

inline std::string addressOf(const json& m)
{
    auto h = rtmsg::parseHeader(m);
    return h ? h->composeAddr : std::string();
}

struct TovikRig {
    struct Settings {
        std::vector<std::string> discovery;   // "ip:port" targets; empty: none given
        std::vector<std::string> serialPorts; // always set, so the machine's own ports stay shut
        int langIdx = 1;
        int volMs = 300;
        bool bind = true;
        std::string bindIp; // the UDP port's address when bind is set; empty: this rig's own
    };

    fakes::FakeGuiServer gui;
    fakes::LoopbackClaim local{{10001}};
    // Declared after gui and local, so it is destroyed before them and the program's handle goes
    // while the server and the claimed address still exist.
    std::unique_ptr<fakes::SevraProcess> tovik;
    std::vector<json> all; // every message received, in order

    // False means the server could not listen, the program did not start, or it did not connect
    // within 10 s.
    bool start(const Settings& s)
    {
        // Listening comes before the launch, because the program is handed gui.port() and needs
        // something there to connect to.
        if (!gui.isBound() || !gui.listen())
            return false;
        fakes::SevraProcess::Options o;
        o.program = VELMORA_APP_DIR "/backends/toviklib/tovik";
        o.linkPort = gui.port();
        std::string targets, ports;
        // The comma goes in front of every entry but the first: "a:1" and "b:2" become "a:1,b:2".
        for (const auto& t : s.discovery)
            targets += (targets.empty() ? "" : ",") + t;
        for (const auto& p : s.serialPorts)
            ports += (ports.empty() ? "" : ",") + p;
        if (!s.discovery.empty())
            o.env.push_back("VELMORA_LN_DISCOVERY=" + targets);
        // With bind off the variable is not passed at all and bindIp is ignored.
        if (s.bind)
            o.env.push_back("VELMORA_LN_BIND_IP=" + (s.bindIp.empty() ? local.ip() : s.bindIp));
        // Passed even when the list is empty, unlike the discovery targets above.
        o.env.push_back("VELMORA_LN_SERIAL_PORTS=" + ports);
        o.files.push_back({"backends/cfg_orvik.ini", "[backend_zelmar_ln_lang_idx]\n" + std::to_string(s.langIdx) +
                                                         "\n[backend_zelmar_ln_vol_ms]\n" + std::to_string(s.volMs) +
                                                         "\n"});
        tovik = std::make_unique<fakes::SevraProcess>(o);
        return tovik->started() && gui.acceptClient(10s);
    }

    // Collects until pred(all) holds or the limit passes.
    template <typename Pred>
    bool waitFor(Pred pred, std::chrono::milliseconds limit = 10s)
    {
        return fakes::pollUntil(
            [&] {
                // Taken messages are appended and never dropped, so pred judges the whole history,
                // including what earlier waits collected.
                for (auto& m : gui.takeMessages())
                    all.push_back(std::move(m));
                return pred(all);
            },
            limit,
            [&](std::chrono::milliseconds left) {
                // The predicate never matches, so this only paces the polling: 20 ms a round, or 5
                // ms when just 5 ms are left.
                gui.waitReceived([](const std::string&) { return false; }, std::min(left, 20ms));
                return true;
            });
    }

    // Looks only at what waitFor has already moved into all; messages still held by gui are not
    // seen.
    std::vector<json> withFid(int fid) const
    {
        std::vector<json> out;
        for (const auto& m : all)
            if (fidOf(m) == fid)
                out.push_back(m);
        return out;
    }

    // count is a total since the start, not a number of new messages: after waitFid(7, 1)
    // succeeds, the next one needs waitFid(7, 2).
    bool waitFid(int fid, std::size_t count, std::chrono::milliseconds limit = 10s)
    {
        return waitFor([&](const std::vector<json>&) { return withFid(fid).size() >= count; }, limit);
    }

    void useIp(const std::string& ip) { gui.send(rtmsg::buildUseIp(RtHeader(), ip)); }
    void uartSearch() { gui.send(rtmsg::buildUartSearch(RtHeader(), "")); }

    std::string log() const { return tovik ? tovik->log("LnBox.Log") : std::string(); }

    // What the program received, for the test's output.
    void print(const char* title) const
    {
        std::printf("%s\n", title);
        for (const auto& m : all) {
            std::string extra;
            // Only code 39 is parsed for a device address; if that fails, the line is still
            // printed without it.
            if (fidOf(m) == 39) {
                auto h = rtmsg::parsePhyHeader(m);
                extra = h ? " device " + h->composeAddr() : "";
            }
            std::printf("  code %d  dv %s%s\n", fidOf(m), addressOf(m).c_str(), extra.c_str());
        }
        std::fflush(stdout);
    }
};
