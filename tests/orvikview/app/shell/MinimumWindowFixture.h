// The main window in its frameless shell, built, themed and sized as start-up does it (the
// default size stored, so the layouts' floor decides), with a unit loaded on each device page.
#pragma once

#include "common/AppConfig.h"
#include "orvikview/app/dhcp/DhcpServer.h"
#include "orvikview/app/kit/FontFallbacks.h"
#include "orvikview/app/kit/ShellResources.h"
#include "orvikview/app/shell/BackendLauncher.h"
#include "orvikview/app/shell/MainWnd.h"
#include "orvikview/app/shell/StartUp.h"
#include "orvikview/app/shell/frameless.h"
#include "orvikview/app/shell/themeMan.h"
#include "orvikview/pages/CLnView.h"
#include "orvikview/pages/sSevraTQ508RWView.h"
#include "orvikview/pages/sSevraTQ61WView.h"
#include "tests/orvikview/GuiTestApp.h"

#include <QDir>
#include <QFile>
#include <QScreen>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace minwnd {

// Gives each test its own main window inside a frameless shell, working in a temporary directory
// with a launcher that starts nothing and returns a default result. The suite set-up prepares the
// application, resources and font once; SetUp then builds configuration, window, shell and theme
// in that order and shows the shell. Tests fill the device pages through loadUnits and switch
// pages through show, which settles the layout before any geometry is read. The style sheet
// belongs to the shared application, so TearDown clears it for the next test.
class NoLaunch : public BackendLauncher
{
public:
    Result launch(const QString&, const QString&) override { return {}; }
};

// Device addresses of the units the pages show.
const std::string kLn93 = "Digital Processor/\xce\xa3"
                          "c9300/7";
const std::string kTq61w = "TQ/TQ61W/192.168.1.61";
const std::string kTq508rw = "TQ/TQ508RW/192.168.1.58";

class MinimumWindow : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        guiTestApp();
        initShellResources();
        installFontFallbacks();
        QApplication::setFont(applicationFont());
    }

    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // QFile::copy does not create directories, so the target folder has to exist first.
        QDir(m_dir.path()).mkpath("backends");
        QFile::copy(QStringLiteral(VELMORA_SOURCE_DIR "/orvikview/resource/themeDict.txt"),
                    m_dir.filePath("backends/themeDict.txt"));
        m_config = std::make_unique<AppConfig>(m_dir.filePath("backends/cfg_orvik.ini").toStdString(), "");
        m_config->value("[lang]") = "1";
        // The services are plain pointers to fixture members, so the configuration, launcher and
        // server must outlive the window.
        MainWnd::Services s;
        s.config = m_config.get();
        s.launcher = &m_launcher;
        s.dhcp = &m_dhcp;
        s.serverPort = 0;
        s.workingDir = m_dir.path();
        m_wnd = new MainWnd(nullptr, s);
        m_shell = std::make_unique<frameless>(nullptr, m_wnd);
        m_shell->setTitle(QStringLiteral("Velmora"));
        m_shell->setIcon(QStringLiteral(":resource/icon/logo_drak.png"));
        m_theme = std::make_unique<themeMan>(nullptr, m_dir.path());
        m_theme->load();
        guiTestApp().setStyleSheet(m_theme->styleSheet());
        m_wnd->setThemeManager(m_theme.get());
        // As start-up opens it with the default size stored: the floor takes over.
        placeWindow(*m_shell, QSize(800, 600), screenSize());
        m_shell->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_shell.get()));
        settle();
    }

    void TearDown() override
    {
        // The window is detached from the theme manager and destroyed with its shell here, because
        // plain member destruction runs in reverse order and would delete m_theme before m_shell.
        m_wnd->setThemeManager(nullptr);
        m_shell.reset();
        // The next window is built before its style sheet, as start-up builds it.
        guiTestApp().setStyleSheet(QString());
    }

    static QSize screenSize() { return QGuiApplication::primaryScreen()->availableGeometry().size(); }

    void settle()
    {
        // Handling one layout request can post another, so events are run in three passes. Each
        // grab renders the shell, which makes pending sizes take effect; the picture itself is
        // dropped.
        for (int i = 0; i < 3; ++i) {
            QApplication::processEvents();
            (void)m_shell->grab();
        }
    }

    void loadUnits()
    {
        // Each unit is loaded before its name and presets are set, so the values land on a page
        // that already has its device.
        m_wnd->loadTQ61WPage(kTq61w);
        m_wnd->tq61wPage()->setDeviceName("Stage Left");
        m_wnd->tq61wPage()->setPresetList({QStringLiteral("Show"), QStringLiteral("Rehearsal")});
        m_wnd->tq61wPage()->setCurrentPreset(1);
        m_wnd->loadTQ508RWPage(kTq508rw);
        m_wnd->tq508rwPage()->setDeviceName("Main Hall");
        m_wnd->tq508rwPage()->setPresetList({QStringLiteral("Show"), QStringLiteral("Rehearsal")});
        m_wnd->tq508rwPage()->setCurrentPreset(2);
        m_wnd->loadLnPage(8, 8, kLn93);
        m_wnd->lnPage()->setDeviceName("Array West");
        m_wnd->lnPage()->setPresetList({QStringLiteral("Show"), QStringLiteral("Rehearsal")});
        m_wnd->lnPage()->setCurrentPreset(1);
    }

    void show(int slot)
    {
        m_wnd->stackedWidget()->setCurrentIndex(slot);
        settle();
    }

    // Declared first and so destroyed last, after the members that were given paths inside it.
    QTemporaryDir m_dir;
    std::unique_ptr<AppConfig> m_config;
    NoLaunch m_launcher;
    DhcpServer m_dhcp;
    MainWnd* m_wnd = nullptr; // owned by the shell
    std::unique_ptr<frameless> m_shell;
    std::unique_ptr<themeMan> m_theme;
};

} // namespace minwnd
