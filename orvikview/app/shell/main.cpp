// The GUI program orvikviews: one instance, the main window in its frameless shell, the event loop.
#include "common/AppConfig.h"
#include "common/CrashDump.h"
#include "orvikview/app/kit/FontFallbacks.h"
#include "orvikview/app/kit/ShellResources.h"
#include "orvikview/app/shell/MainWnd.h"
#include "orvikview/app/shell/StartUp.h"
#include "orvikview/app/shell/frameless.h"
#include "orvikview/app/shell/themeMan.h"
#include "orvikview/pages/initQmlEngine.h"
#include "platform/InstanceLock.h"
#include "platform/TimerResolution.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QScreen>

#include <memory>

// Starts the program, runs the event loop and takes everything down again in a fixed order. The
// instance lock comes first, and leftover backends are ended only after the second-instance check
// has let this start go on. Fonts, the QML engine and the resources are ready before the main
// window is created and handed to its frameless shell. The theme manager feeds the application
// style sheet, at start and on each theme change, and is detached from the main window before it
// is destroyed.
int main(int argc, char* argv[])
{
    const QString workingDir = QDir::currentPath();
    // Taken before anything else; the box that refuses a second start needs the application.
    platform::InstanceLock instanceLock(instanceLockPath(workingDir).toStdString());
    const auto lockResult = instanceLock.acquire();

    // Qt reads these two attributes when the application object is created, so they have to be set
    // before it.
    QApplication::setAttribute(Qt::AA_EnableHighDpiScaling, true);
    QApplication::setAttribute(Qt::AA_UseHighDpiPixmaps, true);
    QApplication app(argc, argv);
    if (lockResult != platform::InstanceLock::Result::Acquired && !instanceLock.error().empty())
        qWarning().noquote() << QString::fromStdString(instanceLock.error());
    if (refuseSecondInstance(lockResult))
        return 0;

    const auto stale = killStaleBackends(workingDir);
    for (int pid : stale.ended)
        qInfo() << "ended stale backend pid" << pid;
    for (int pid : stale.stillRunning)
        qWarning() << "stale backend still running, pid" << pid;
    for (const std::string& e : stale.errors)
        qWarning().noquote() << QString::fromStdString(e);

    installFontFallbacks();
    QApplication::setFont(applicationFont());
    platform::TimerResolution timerResolution(5);

    AppConfig& config = AppConfig::instance();
    const QSize storedSize(config.intValue("[app_w]"), config.intValue("[app_h]"));

    // Before any Qt Quick window: the engine also picks the scene graph and the controls style.
    initQmlEngine(qmlEngineSlot(), &app);
    initShellResources();
    CrashDump::install("Dornak");

    MainWnd::Services services;
    services.serverPort = linkPortFromEnvironment();
    auto* mainWnd = new MainWnd(nullptr, std::move(services));
    // The shell adopts mainWnd as a child, so the plain pointer needs no delete and is valid until
    // shell.reset().
    auto shell = std::make_unique<frameless>(nullptr, mainWnd);
    const QScreen* startScreen = QGuiApplication::primaryScreen();
    placeWindow(*shell, storedSize, startScreen != nullptr ? startScreen->availableGeometry().size() : QSize());
    shell->setTitle(QStringLiteral("Velmora"));
    shell->setIcon(QStringLiteral(":resource/icon/logo_drak.png"));
    shell->show();

    auto theme = std::make_unique<themeMan>(nullptr);
    theme->load();
    app.setStyleSheet(theme->styleSheet());
    mainWnd->setThemeManager(theme.get());

    themeMan* themePtr = theme.get();
    // With the shell as context object, the connection ends when the shell is destroyed.
    QObject::connect(mainWnd, &MainWnd::onsigThemeChanged, shell.get(), [&app, mainWnd, themePtr]() {
        app.setStyleSheet(themePtr->styleSheet());
        const QFont font = QApplication::font();
        mainWnd->applyFont(font.pointSize(), font.family());
        qInfo() << QApplication::font();
    });
    QObject::connect(mainWnd, qOverload<QString, int>(&MainWnd::onsigMsg), shell.get(),
                     &frameless::slot_set_message_inleft);

    const int result = app.exec();

    // The size is read while the window still exists; it is stored once it is gone.
    const QSize windowSize = shell->size();
    // The main window drops its pointer first, since the next line destroys the theme manager,
    // whose destructor writes the colours to disk. Resetting the shell afterwards destroys the
    // main window too.
    mainWnd->setThemeManager(nullptr);
    theme.reset();
    shell.reset();
    const QScreen* screen = QGuiApplication::primaryScreen();
    saveWindowState(windowSize, screen != nullptr ? screen->size() : QSize(), config);
    return result;
}
