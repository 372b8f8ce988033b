// Renders the main window in its frameless shell, themed, with each menu open, to PNG files for a
// person to look at. Files go to $VELMORA_SCREENSHOT_DIR (default <build>/screenshots);
// tests/screenshots.sh runs this under Xvfb. The checks only make sure something was drawn.
#include "common/AppConfig.h"
#include "orvikview/app/dhcp/DhcpServer.h"
#include "orvikview/app/kit/MsgBox.h"
#include "orvikview/app/kit/ShellResources.h"
#include "orvikview/app/shell/BackendLauncher.h"
#include "orvikview/app/shell/MainWnd.h"
#include "orvikview/app/shell/StartUp.h"
#include "orvikview/app/shell/frameless.h"
#include "orvikview/app/shell/themeMan.h"
#include "tests/orvikview/GuiTestApp.h"
#include "tests/orvikview/MainWndLookup.h"
#include "tests/orvikview/ScreenshotFile.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

class NoLaunch : public BackendLauncher
{
public:
    // A default Result is enough here: the pictures need no backend, and the test fills the menus
    // itself.
    Result launch(const QString&, const QString&) override { return {}; }
};

// The window with one menu (and, when given, one of its submenus) drawn open where it pops up.
QImage withMenus(QWidget* window, const std::vector<QMenu*>& open)
{
    // Handles pending layout and paint events first. A menu is a window of its own that grab() on
    // the main window does not catch, so each one is grabbed separately and painted at its screen
    // position, converted to window coordinates. Later entries cover earlier ones, so a submenu
    // belongs after its menu.
    QApplication::processEvents();
    QImage img = window->grab().toImage();
    QPainter p(&img);
    for (QMenu* m : open)
        p.drawPixmap(window->mapFromGlobal(m->pos()), m->grab());
    // Ends painting before the image is returned, so no painter is still active on it.
    p.end();
    return img;
}

TEST(MainWndScreenshots, WindowAndMenus)
{
    QApplication& app = guiTestApp();
    initShellResources();
    QApplication::setFont(applicationFont());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // QFile::copy() creates no folders, so this one must exist before the theme file is copied. It
    // lies in the directory that themeMan is given below.
    QDir(dir.path()).mkpath("backends");
    QFile::copy(QStringLiteral(VELMORA_SOURCE_DIR "/orvikview/resource/themeDict.txt"),
                dir.filePath("backends/themeDict.txt"));
    MsgBox::Override noBoxes([](const MsgBox::Request&) { return int(QMessageBox::Ok); });

    AppConfig config(dir.filePath("backends/cfg_orvik.ini").toStdString(), "");
    NoLaunch launcher;
    DhcpServer dhcp;
    MainWnd::Services s;
    s.config = &config;
    s.launcher = &launcher;
    s.dhcp = &dhcp;
    s.serverPort = 0;
    s.workingDir = dir.path();
    auto* wnd = new MainWnd(nullptr, s);
    frameless shell(nullptr, wnd);
    shell.resize(900, 600);
    shell.setTitle(QStringLiteral("Velmora"));
    shell.setIcon(QStringLiteral(":resource/icon/logo_drak.png"));
    themeMan theme(nullptr, dir.path());
    theme.load();
    // Set on the application, not on the shell, so that the menus, which are separate windows, are
    // styled as well.
    app.setStyleSheet(theme.styleSheet());
    wnd->setThemeManager(&theme);
    QObject::connect(wnd, qOverload<QString, int>(&MainWnd::onsigMsg), &shell, &frameless::slot_set_message_inleft);
    shell.show();
    // The menus are placed by mapToGlobal(), so the shell must be on screen first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shell));

    // What the backends announce fills the search and help menus.
    wnd->addNetSearchKey("TQ508RW");
    wnd->addNetSearchKey("TQ61W");
    // In Qt menu texts a single & marks a shortcut letter and is not drawn; this key shows in the
    // picture how the menus deal with one.
    wnd->addNetSearchKey("LN31/57/93 & X");
    wnd->addUartSearchKey("LN31/57/93 & X");
    wnd->showMessage(QStringLiteral("Select the network port to search for the address (192.168.1.20)..."), 0);
    saveScreenshot(withMenus(&shell, {}), "mainwnd");

    const auto menus = wnd->menuBar()->actions();
    for (QAction* menuAction : menus) {
        QMenu* menu = menuAction->menu();
        // Skips plain actions without a menu, and menus that are hidden in the bar.
        if (menu == nullptr || !menuAction->isVisible())
            continue;
        const QRect r = wnd->menuBar()->actionGeometry(menuAction);
        // popup() returns at once, unlike exec(), so the loop can go on and take the picture while
        // the menu is open.
        menu->popup(wnd->menuBar()->mapToGlobal(r.bottomLeft()));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
        const QString name = QStringLiteral("mainwnd_menu_%1").arg(menu->objectName());
        saveScreenshot(withMenus(&shell, {menu}), name);
        // Each filled submenu once more, open beside its entry.
        for (QAction* entry : menu->actions()) {
            QMenu* sub = entry->menu();
            if (sub == nullptr || sub->actions().isEmpty())
                continue;
            // Places the submenu's top left corner at the entry's top right. Should Qt shift it to
            // fit the screen, the picture still agrees, as withMenus() reads the actual position.
            sub->popup(menu->mapToGlobal(menu->actionGeometry(entry).topRight()));
            ASSERT_TRUE(QTest::qWaitForWindowExposed(sub));
            // Spaces are dropped from the entry's text for the file name: "Save As" would end in
            // "_SaveAs".
            saveScreenshot(withMenus(&shell, {menu, sub}), name + "_" + entry->text().remove(' '));
            sub->hide();
        }
        menu->hide();
    }

    act(*wnd, "actionChinese")->trigger();
    QMenu* search = menuOf(*wnd, "menuSearch_S");
    // The title's position is read after the language switch, because translated titles have other
    // widths.
    search->popup(wnd->menuBar()->mapToGlobal(wnd->menuBar()->actionGeometry(search->menuAction()).bottomLeft()));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(search));
    saveScreenshot(withMenus(&shell, {search}), "mainwnd_chinese");
    search->hide();
    // There is one application object per process, so the language is put back before the test
    // ends.
    act(*wnd, "actionEnglish")->trigger();
    // theme is declared after shell and destroyed before it, so the window must let go of the
    // pointer first.
    wnd->setThemeManager(nullptr);
}

} // namespace
