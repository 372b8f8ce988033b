// An lnbox in the test process: linked to a fake GUI that has taken its greeting, with a UDP port
// on the claimed loopback address for the fake LN devices, and logging into the test's folder.
#pragma once

#include "backends/qimo/DeviceTable.h"
#include "backends/qimo/PortManager.h"
#include "backends/toviklib/session/TovikSettings.h"
#include "backends/toviklib/session/lnbox.h"
#include "tests/toviklib/TovikRig.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

class LnBoxFixture : public ::testing::Test
{
protected:
    // `dir` is removed at the end; the box logs into `logFolder`.
    LnBoxFixture(std::filesystem::path dir, std::filesystem::path logFolder)
        : m_dir(std::move(dir)), m_logFolder(std::move(logFolder))
    {
    }

    // What a test changes in the box's options before it is made (search targets, serial ports).
    virtual void adjust(tovik::LnOptions&) {}

    void SetUp() override
    {
        tovik::applySettings(1, 300, 1);
        ASSERT_TRUE(gui.isBound() && gui.listen());
        tovik::LnOptions o;
        o.link.port = gui.port();
        o.logFolder = m_logFolder.string();
        adjust(o);
        box = std::make_unique<lnbox>(o, ports, table, *clock);
        box->start();
        ASSERT_TRUE(gui.acceptClient(5s));
        ASSERT_TRUE(gui.waitMessages(5, 5s));
        gui.takeMessages();
        qimo::IoResult error;
        udp = ports.createUdp(10001, local.ip(), error);
        ASSERT_TRUE(udp) << error.text;
    }

    void TearDown() override
    {
        ports.stopAll([] {});
        box.reset();
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }

    const std::filesystem::path m_dir;
    const std::filesystem::path m_logFolder;
    // The box's clock; a test sets its own before SetUp.
    tovik::LnClock* clock = &tovik::LnClock::steady();
    fakes::FakeGuiServer gui;
    fakes::LoopbackClaim local{{10001}};
    PortManager ports;
    qimo::DeviceTable table;
    std::unique_ptr<lnbox> box;
    lnbox::PortPtr udp;
};
