// Starts the backend programs as detached processes; tests replace it to record what would start.
#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

class AppConfig;

class BackendLauncher
{
public:
    struct Result {
        bool started = false;
        qint64 pid = 0;
        QString error; // why nothing was started
    };

    // Paths of the three backends, relative to the working folder, in start order.
    static const QString& tovikPath();
    static const QString& sevraPath();
    static const QString& braelPath();
    static QStringList allBackends();
    // The backends that the settings enable, in start order (none when [detach_exe] is set).
    static QStringList backendsToStart(const AppConfig& config);

    // --- construction ---
    BackendLauncher() = default;
    virtual ~BackendLauncher();
    BackendLauncher(const BackendLauncher&) = delete;
    BackendLauncher& operator=(const BackendLauncher&) = delete;

    // Starts program (relative to workingDir) with no arguments, the GUI's environment and
    // workingDir as its folder; its standard output and error are appended to
    // consoleLogPath(). A program that is not built is not started.
    virtual Result launch(const QString& program, const QString& workingDir);

    // <workingDir>/logs/<program file name>.console.log, e.g. logs/sevra.console.log.
    static QString consoleLogPath(const QString& program, const QString& workingDir);
};
