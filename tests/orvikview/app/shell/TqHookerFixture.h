// Fixture shared by the TQ page tests: a main window on an ephemeral port with no backends
// launched, a project seam the test arranges, and two fake backends on loopback reporting three
// TQ508RW units (A, B, C) and two TQ61W units (D, E).
#pragma once

#include "common/AppConfig.h"
#include "orvikview/app/kit/MsgBox.h"
#include "orvikview/app/kit/ProjectSeam.h"
#include "orvikview/app/shell/BackendLauncher.h"
#include "orvikview/app/shell/MainWnd.h"
#include "orvikview/controls/vwData.h"
#include "tests/orvikview/GuiTestApp.h"
#include "tests/support/FakeBackend.h"

#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace tqhook {

using Msg = fakes::FakeBackend::Message;
using json = nlohmann::json;

inline const std::string kA = "Speaker/TQ508RW/10.0.0.1";
inline const std::string kB = "Speaker/TQ508RW/10.0.0.2";
inline const std::string kC = "Speaker/TQ508RW/10.0.0.3";
inline const std::string kD = "Speaker/TQ61W/10.0.0.4";
inline const std::string kE = "Speaker/TQ61W/10.0.0.5";
inline const std::string kGhost = "Speaker/TQ508RW/10.0.0.99";

class NoLauncher : public BackendLauncher
{
public:
    Result launch(const QString&, const QString&) override
    {
        Result r;
        r.started = true;
        return r;
    }
};

// Groups the test sets per key; a grouped key's line array is `array`. Updates are recorded.
class FakeProject : public DefaultProjectSeam
{
public:
    std::set<std::string> groupFriendsOf(const std::string& k) const override
    {
        auto it = groups.find(k);
        return it != groups.end() ? it->second : std::set<std::string>{k};
    }
    std::set<std::string> arrayFriendsOf(const std::string& k) const override
    {
        return groups.count(k) != 0 ? array : std::set<std::string>{k};
    }
    void setUnitMute(const std::string& k, bool m) override { mutes.push_back(k + (m ? " on" : " off")); }
    void setUnitLight(const std::string& k, bool on) override { lights.push_back(k + (on ? " on" : " off")); }
    void saveArrayOf(const std::string& k) override { arraySaves.push_back(k); }
    void dev_rename(const QString& k, const QString& n) override { renames.push_back(k + "=" + n); }
    std::string arrayNameOf(const std::string& k) const override { return groups.count(k) != 0 ? arrayName : ""; }
    int unitIdOf(const std::string& k) const override { return groups.count(k) != 0 ? unitId : -1; }

    std::map<std::string, std::set<std::string>> groups;
    std::set<std::string> array = {kA, kB, kC, kD};
    std::string arrayName = "Main L";
    int unitId = 2;
    std::vector<std::string> mutes;
    std::vector<std::string> lights;
    std::vector<std::string> arraySaves;
    std::vector<QString> renames;
};

class TqPageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        guiTestApp();
        ASSERT_TRUE(m_dir.isValid());
        m_config = std::make_unique<AppConfig>(m_dir.filePath("backends/cfg_orvik.ini").toStdString(), "");
        m_config->value("[lang]") = "1";
        MainWnd::Services s;
        s.config = m_config.get();
        s.launcher = &m_launcher;
        s.serverPort = 0;
        s.workingDir = m_dir.path();
        m_wnd = std::make_unique<MainWnd>(nullptr, std::move(s));
        m_wnd->setProjectLinks(&m_project);
        QObject::connect(m_wnd.get(), qOverload<QString, int>(&MainWnd::onsigMsg),
                         [this](QString t, int) { m_texts.push_back(t); });
        m_508 = std::make_unique<fakes::FakeBackend>(m_wnd->server().serverPort());
        m_61 = std::make_unique<fakes::FakeBackend>(m_wnd->server().serverPort());
        ASSERT_TRUE(m_508->connect());
        ASSERT_TRUE(m_61->connect());
        m_508->announce("Speaker", "TQ508RW");
        m_61->announce("Speaker", "TQ61W");
        for (const std::string& key : {kA, kB, kC, kD, kE})
            ASSERT_TRUE(report(key));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                for (const std::string& key : {kA, kB, kC, kD, kE})
                    if (!m_wnd->server().isServed(key))
                        return false;
                return true;
            },
            5000));
    }

    // A header "Speaker/<model>/<addr>" named "U<addr>", from the backend of its model.
    bool report(const std::string& key)
    {
        const std::string addr = key.substr(key.rfind('/') + 1);
        const std::string model = key.substr(8, key.rfind('/') - 8);
        fakes::FakeBackend& b = model == "TQ61W" ? *m_61 : *m_508;
        return b.reportPhyHeader(fakes::FakeBackend::makeHeader("Speaker", model, addr, "U" + addr));
    }

    // Everything both backends received after the action, once `count` messages are there.
    std::vector<Msg> collect(std::size_t count)
    {
        auto total = [&] { return m_508->receivedCount() + m_61->receivedCount(); };
        EXPECT_TRUE(QTest::qWaitFor([&] { return total() >= count; }, 5000)) << "got " << total();
        QCoreApplication::processEvents();
        std::vector<Msg> all = m_508->received();
        for (const Msg& m : m_61->received())
            all.push_back(m);
        return all;
    }

    void clear()
    {
        m_508->clearReceived();
        m_61->clearReceived();
        m_texts.clear();
    }

    QTemporaryDir m_dir;
    MsgBox::Override m_noBoxes{[](const MsgBox::Request&) { return int(QMessageBox::Ok); }};
    NoLauncher m_launcher;
    std::unique_ptr<AppConfig> m_config;
    FakeProject m_project;
    std::unique_ptr<MainWnd> m_wnd;
    std::unique_ptr<fakes::FakeBackend> m_508;
    std::unique_ptr<fakes::FakeBackend> m_61;
    std::vector<QString> m_texts;
};

inline json dtOf(const std::string& text)
{
    return json::parse(text)["dt"];
}

// A byte-array member as the link format writes it: one number 0..255 per byte.
inline json bytesOf(const std::string& text)
{
    json out = json::array();
    for (const char c : text)
        out.push_back(int(static_cast<unsigned char>(c)));
    return out;
}

// The edit records the signal tables send, and the "dt" each becomes on the link ("+"-joined
// fields, reals with six decimals, in the order the link format gives).
inline vwData::drc sampleDrc()
{
    vwData::drc drc;
    drc.threshold = -12.0f;
    drc.ratio = 4.0f;
    return drc;
}
inline vwData::hlpf_pair sampleHpf()
{
    vwData::hlpf_pair hp;
    hp.type = 3;
    hp.freq = 120.0f;
    return hp;
}
inline vwData::peq samplePeq()
{
    vwData::peq band;
    band.type = 5;
    band.freq = 1000.0f;
    band.gain = 2.5f;
    band.q = 1.2f;
    return band;
}
// threshold+ratio+attack+release, the attack and release at the view record's defaults.
inline const json kSampleDrcDt = "-12.000000+4.000000+100.000000+100.000000";
// cutoff+type: filter type codes are the same on the page and on the link.
inline const json kSampleHpfDt = "120.000000+3";
// freq+gain+Q+type+eqid: the page's band-pass (5) is type 2 on the link.
inline json samplePeqDt(int eqid)
{
    return "1000.000000+2.500000+1.200000+2+" + std::to_string(eqid);
}
inline vwData::delay sampleDelay()
{
    vwData::delay delay;
    delay.flag = 1;
    delay.samples = 480;
    return delay;
}

} // namespace tqhook
