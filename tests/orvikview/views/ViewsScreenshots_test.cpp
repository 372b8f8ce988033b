// Renders the block views, themed as in the program, to PNG files for a person to look at.
// Files go to $VELMORA_SCREENSHOT_DIR (default <build>/screenshots); tests/screenshots.sh runs
// this under Xvfb. The checks here only make sure each picture was drawn and is not blank.
#include "orvikview/app/kit/ShellResources.h"
#include "orvikview/views/viewBtnlist.h"
#include "orvikview/views/viewCompress.h"
#include "orvikview/views/viewDelay.h"
#include "orvikview/views/viewExpand.h"
#include "orvikview/views/viewFeedBack.h"
#include "orvikview/views/viewNoise.h"
#include "orvikview/views/viewPushers.h"
#include "orvikview/views/viewRoute.h"
#include "orvikview/views/viewSignal.h"
#include "tests/orvikview/ProgramLook.h"
#include "tests/orvikview/ScreenshotFile.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

class viewsScreenshots : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        useProgramFont();
        useProgramTheme();
    }

    static void save(QWidget& w, const QString& name) { saveOnPageFrame(w, name, 2); }

    static vwData::drc drc(float th, float ratio, float attack, float release)
    {
        vwData::drc d;
        d.threshold = th;
        d.ratio = ratio;
        d.attack = attack;
        d.release = release;
        return d;
    }
};

TEST_F(viewsScreenshots, Dynamics)
{
    {
        viewCompress v;
        v.resize(928, 460);
        v.setThresholdRange(-40.0, 10.0);
        v.setData(4, drc(-18.0f, 4.0f, 20.0f, 250.0f));
        v.setIndex(0);
        v.setTitle(QStringLiteral("OUT1 Compressor"));
        v.setEnglishText();
        save(v, "views_compress");
        v.setBypass(true);
        save(v, "views_compress_bypass");
    }
    {
        viewCompress v;
        v.resize(928, 460);
        v.setLimiterMode(false);
        v.setThresholdRange(-40.0, 10.0);
        v.setData(4, drc(-12.0f, 1.0f, 100.0f, 100.0f));
        v.setIndex(0);
        v.setTitle(QStringLiteral("OUT1 Limiter"));
        v.setEnglishText();
        save(v, "views_limiter");
    }
    {
        viewExpand v;
        v.resize(885, 460);
        v.setThresholdRange(-40.0, 10.0);
        v.setData(4, drc(-24.0f, 3.0f, 10.0f, 400.0f));
        v.setIndex(0);
        v.setTitle(QStringLiteral("A Expander"));
        v.setEnglishText();
        save(v, "views_expander");
    }
}

TEST_F(viewsScreenshots, GateGeneratorFeedback)
{
    vwData::noiseGate g;
    g.openms = 120;
    g.closems = 480;
    g.threshold = -72.5f;
    {
        viewNoise v;
        v.resize(792, 400);
        v.setData(4, g);
        v.setIndex(0);
        v.setTitle(QStringLiteral("A Noise Gate"));
        v.setEnglishText();
        save(v, "views_noisegate");
        v.setChineseText();
        save(v, "views_noisegate_zh");
    }
    {
        vwData::sigGen s;
        s.type = 0;
        s.freq = 1000.0f;
        s.level = -23.5f;
        viewSignal v;
        v.resize(912, 400);
        v.setData(4, s);
        v.setIndex(0);
        v.setTitle(QStringLiteral("A Signal Generator"));
        v.setEnglishText();
        save(v, "views_siggen");
    }
    {
        viewFeedBack v;
        v.resize(662, 300);
        v.setData(4, 2);
        v.setIndex(0);
        v.setTitle(QStringLiteral("A Feedback"));
        v.setEnglishText();
        save(v, "views_feedback");
    }
}

TEST_F(viewsScreenshots, Faders)
{
    {
        viewPushers v;
        v.setInMode(true);
        v.setDbRange(-60, 12);
        v.setVolumeRange(-60, 0);
        v.setChannelCount(4);
        v.resize(940, 520);
        const double levels[] = {0.0, -12.5, -60.0, 6.0};
        for (int i = 0; i < 4; ++i)
            v.setDb(i, levels[i]);
        v.setMute(1, true);
        v.setInvert(3, true);
        v.setDrc(0, true);
        v.setGroupColor(0, QColor(220, 60, 60));
        v.setGroupColor(1, QColor(220, 60, 60));
        v.setVolume(0, 12);
        v.setVolume(3, 30);
        v.setSelected(3, true);
        save(v, "views_faders_in");
    }
    {
        viewPushers v;
        v.setInMode(false);
        v.setDbRange(-60, 12);
        v.setVolumeRange(-60, 0);
        v.setChannelCount(12);
        v.resize(940, 520);
        for (int i = 0; i < 12; ++i) {
            v.setDb(i, -3.0 * i);
            v.setVolume(i, 5 * i);
        }
        v.setSolo(2, true);
        v.setSelected(2, true);
        save(v, "views_faders_out_solo");
    }
}

TEST_F(viewsScreenshots, ButtonsDelayRoute)
{
    initShellResources();
    {
        viewBtnlist v;
        const char* names[] = {"Input",  "Gate",    "Expander", "Compressor", "PEQ",      "Delay", "Matrix",
                               "Output", "Limiter", "FIR",      "Generator",  "Feedback", "Preset"};
        std::list<viewBtnlist::btnInfo> list;
        for (int i = 0; i < 13; ++i)
            list.push_back({static_cast<uint8_t>(i + 1), QString::fromLatin1(names[i]),
                            i % 2 == 0 ? QStringLiteral(":/resource/icon/icon.png")
                                       : QStringLiteral(":/resource/icon/logo_drak.png")});
        v.setButtons(list);
        v.resize(1200, 70);
        v.setSelected(5);
        save(v, "views_btnlist");
    }
    {
        viewDelay v;
        v.setInMode(true);
        v.setMaxMs(500);
        v.setChannelCount(4);
        v.setTitle(QStringLiteral("输入延时"));
        v.setChineseUnits();
        const double ms[] = {0.0, 12.34, 250.0, 500.0};
        for (int i = 0; i < 4; ++i)
            v.setDelayMs(i, ms[i]);
        v.setBypass(2, true);
        v.resize(1280, 260);
        save(v, "views_delay_zh");
    }
    {
        viewRoute v;
        v.setInputCount(4);
        v.setOutputCount(4);
        for (int i = 0; i < 4; ++i)
            v.slot_block_changed(i, i, true);
        v.slot_block_changed(0, 3, true);
        save(v, "views_route");
    }
}

} // namespace
