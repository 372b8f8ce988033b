// Starts the backend programs as detached processes; tests replace it to record what would start.
#pragma once

#include <QString>
#include <QStringList>
#include <QTimer>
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

    // How far a console log may grow: past maxBytes it is rotated (one old file is kept), checked
    // at every start and every checkMs while the launcher lives.
    struct ConsoleCap {
        qint64 maxBytes = 8 * 1024 * 1024;
        int checkMs = 30 * 1000;
    };
    struct CapResult {
        bool rotated = false;
        QString error; // why the log was left as it is
    };

    // --- construction ---
    BackendLauncher();
    explicit BackendLauncher(ConsoleCap cap);
    virtual ~BackendLauncher();
    BackendLauncher(const BackendLauncher&) = delete;
    BackendLauncher& operator=(const BackendLauncher&) = delete;

    // Starts program (relative to workingDir) with no arguments, the GUI's environment and
    // workingDir as its folder; its standard output and error are appended to
    // consoleLogPath(). A program that is not built is not started.
    virtual Result launch(const QString& program, const QString& workingDir);

    // <workingDir>/logs/<program file name>.console.log, e.g. logs/sevra.console.log.
    static QString consoleLogPath(const QString& program, const QString& workingDir);
    // The one old file kept beside a console log: <log>.1.
    static QString oldConsoleLogPath(const QString& log);

    // Past maxBytes, the log's content replaces the old file and the log starts again empty. The
    // backend keeps writing: its output file is opened for appending, so it goes on at the new
    // end. A copy that cannot be written leaves both files as they were.
    static CapResult capConsoleLog(const QString& log, qint64 maxBytes);
    // Caps the console log of every backend started so far (what the timer runs).
    void capConsoleLogs();

private:
    void capAndReport(const QString& log);

    ConsoleCap m_cap;
    QStringList m_consoleLogs; // of the backends started, each once
    QTimer m_capTimer;
};
