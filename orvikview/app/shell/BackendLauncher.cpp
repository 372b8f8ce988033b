// Starts the backend programs as detached processes, each printing into a console log of its own.
#include "orvikview/app/shell/BackendLauncher.h"

#include "common/AppConfig.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

const QString& BackendLauncher::tovikPath()
{
    static const QString g_path = QStringLiteral("./backends/toviklib/tovik");
    return g_path;
}

const QString& BackendLauncher::sevraPath()
{
    static const QString g_path = QStringLiteral("./backends/sevralib/sevra");
    return g_path;
}

const QString& BackendLauncher::braelPath()
{
    static const QString g_path = QStringLiteral("./backends/braellib/brael");
    return g_path;
}

QStringList BackendLauncher::allBackends()
{
    return {tovikPath(), sevraPath(), braelPath()};
}

QStringList BackendLauncher::backendsToStart(const AppConfig& config)
{
    QStringList list;
    if (config.detachExe() != 0)
        return list;
    // Unreadable values count as their defaults, which start both device lines.
    if (config.intValue("[backend_zelmar_ln]") != 0)
        list << tovikPath();
    if (config.intValue("[backend_sevra_tq]") != 0)
        list << sevraPath();
    if (config.aes67Enable())
        list << braelPath();
    return list;
}

BackendLauncher::~BackendLauncher() = default;

QString BackendLauncher::consoleLogPath(const QString& program, const QString& workingDir)
{
    return QDir(workingDir).absoluteFilePath(QStringLiteral("logs/%1.console.log").arg(QFileInfo(program).fileName()));
}

BackendLauncher::Result BackendLauncher::launch(const QString& program, const QString& workingDir)
{
    Result result;
    // An absolute path, so the started process is the file the stale-process cleanup looks for.
    const QString path = QDir::cleanPath(QDir(workingDir).absoluteFilePath(program));
    const QFileInfo info(path);
    if (!info.isFile() || !info.isExecutable()) {
        result.error = QStringLiteral("not built: %1").arg(path);
        return result;
    }
    // The backends print parameter dumps: they go to a file of each backend's own, never into
    // the terminal the GUI was started from.
    const QString console = consoleLogPath(program, workingDir);
    QDir().mkpath(QFileInfo(console).absolutePath());
    QProcess process;
    process.setProgram(path);
    process.setArguments(QStringList());
    process.setWorkingDirectory(workingDir);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(console, QIODevice::Append);
    process.setStandardErrorFile(console, QIODevice::Append);
    qint64 pid = 0;
    if (!process.startDetached(&pid)) {
        result.error = QStringLiteral("could not be started: %1").arg(path);
        return result;
    }
    result.started = true;
    result.pid = pid;
    return result;
}
