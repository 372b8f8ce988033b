// Starts the backend programs as detached processes, each printing into a console log of its own.
#include "orvikview/app/shell/BackendLauncher.h"

#include "common/AppConfig.h"
#include "orvikview/app/kit/GuiLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>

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

BackendLauncher::BackendLauncher() : BackendLauncher(ConsoleCap()) {}

BackendLauncher::BackendLauncher(ConsoleCap cap) : m_cap(cap)
{
    m_capTimer.setInterval(m_cap.checkMs);
    QObject::connect(&m_capTimer, &QTimer::timeout, [this]() { capConsoleLogs(); });
}

BackendLauncher::~BackendLauncher() = default;

QString BackendLauncher::oldConsoleLogPath(const QString& log)
{
    return log + QStringLiteral(".1");
}

BackendLauncher::CapResult BackendLauncher::capConsoleLog(const QString& log, qint64 maxBytes)
{
    CapResult result;
    QFile current(log);
    if (!current.exists() || current.size() <= maxBytes)
        return result;
    // Unbuffered: a read past the end goes to the file again and sees what was added since.
    if (!current.open(QIODevice::ReadWrite | QIODevice::Unbuffered)) {
        result.error = QStringLiteral("cannot open: %1").arg(current.errorString());
        return result;
    }
    QSaveFile old(oldConsoleLogPath(log));
    if (!old.open(QIODevice::WriteOnly)) {
        result.error = QStringLiteral("cannot write %1: %2").arg(old.fileName(), old.errorString());
        return result;
    }
    // Read to the end as it is now, lines the backend adds meanwhile included.
    auto copyRest = [&current](QFileDevice& to) {
        for (;;) {
            const QByteArray chunk = current.read(64 * 1024);
            if (chunk.isEmpty())
                return current.error() == QFileDevice::NoError;
            if (to.write(chunk) != chunk.size())
                return false;
        }
    };
    if (!copyRest(old) || !old.flush()) {
        result.error = QStringLiteral("copy to %1 failed: %2")
                           .arg(old.fileName(), old.error() != QFileDevice::NoError ? old.errorString()
                                                                                      : current.errorString());
        old.cancelWriting();
        return result;
    }
    if (!old.commit()) {
        result.error = QStringLiteral("cannot replace %1: %2").arg(old.fileName(), old.errorString());
        return result;
    }
    // What the backend wrote while the copy was made safe goes after it, then the log starts
    // again: only lines written in between these two steps are lost.
    QFile tail(oldConsoleLogPath(log));
    if (!tail.open(QIODevice::WriteOnly | QIODevice::Append) || !copyRest(tail) || !tail.flush()) {
        result.error = QStringLiteral("cannot complete %1: %2").arg(tail.fileName(), tail.errorString());
        return result;
    }
    if (!current.resize(0)) {
        result.error = QStringLiteral("cannot empty: %1").arg(current.errorString());
        return result;
    }
    result.rotated = true;
    return result;
}

void BackendLauncher::capAndReport(const QString& log)
{
    const CapResult r = capConsoleLog(log, m_cap.maxBytes);
    if (r.rotated)
        GUI_LOG_INFO(QStringLiteral("console log %1 rotated past %2 bytes").arg(log).arg(m_cap.maxBytes));
    else if (!r.error.isEmpty())
        GUI_LOG_WARN(QStringLiteral("console log %1 not rotated: %2").arg(log, r.error));
}

void BackendLauncher::capConsoleLogs()
{
    for (const QString& log : qAsConst(m_consoleLogs))
        capAndReport(log);
}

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
    capAndReport(console);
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
    if (!m_consoleLogs.contains(console))
        m_consoleLogs << console;
    // Timers need the GUI's event loop; without one the logs are capped at each start only.
    if (!m_capTimer.isActive() && QCoreApplication::instance() != nullptr)
        m_capTimer.start();
    return result;
}
