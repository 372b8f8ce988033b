// Start-up and shut-down steps of the GUI program.
#include "orvikview/app/shell/StartUp.h"

#include "common/AppConfig.h"
#include "orvikview/app/kit/FontFallbacks.h"
#include "orvikview/app/kit/MsgBox.h"
#include "orvikview/app/shell/BackendLauncher.h"

#include <QDebug>
#include <QDir>
#include <QWidget>

#include <algorithm>
#include <chrono>

// Carries out the steps around the GUI's event loop: the instance check, ending old backends,
// choosing the link port, the default font, and restoring and saving the window size. The rules
// for port and size are kept in functions of plain values, and thin wrappers add the environment,
// the log, the window or the settings.
QString instanceLockPath(const QString& workingDir)
{
    return QDir(workingDir).absoluteFilePath(QStringLiteral("orvikviews.lock"));
}

bool refuseSecondInstance(platform::InstanceLock::Result lockResult)
{
    // Every result but Acquired counts as a refusal, so a lock file that cannot be used also stops
    // the start.
    if (lockResult == platform::InstanceLock::Result::Acquired)
        return false;
    MsgBox::information(nullptr, QString(), QStringLiteral("orvikviews is running..."));
    return true;
}

QStringList backendExecutables(const QString& workingDir)
{
    QStringList paths;
    const QDir dir(workingDir);
    for (const QString& program : BackendLauncher::allBackends())
        paths << QDir::cleanPath(dir.absoluteFilePath(program));
    return paths;
}

platform::StaleEndResult killStaleBackends(const QString& workingDir)
{
    // The paths are absolute and cleaned, so only this folder's programs are named, not equally
    // named ones elsewhere.
    std::vector<std::string> executables;
    for (const QString& path : backendExecutables(workingDir))
        executables.push_back(path.toStdString());
    return platform::endProcessesRunning(executables, std::chrono::seconds(3));
}

quint16 linkPortFrom(const QByteArray& text, QString* error)
{
    constexpr quint16 kDefaultPort = 6666;
    // Null means unset and gives the default silently; text that is set but empty fails the
    // conversion below and is reported.
    if (text.isNull())
        return kDefaultPort;
    bool ok = false;
    const uint port = text.toUInt(&ok);
    // The range is checked before narrowing to 16 bits: 65536 parses as a uint but would become
    // port 0 in the cast.
    if (!ok || port == 0 || port > 65535) {
        if (error != nullptr)
            *error = QStringLiteral("VELMORA_LINK_PORT=%1 is no port; using %2")
                         .arg(QString::fromLocal8Bit(text))
                         .arg(kDefaultPort);
        return kDefaultPort;
    }
    return static_cast<quint16>(port);
}

quint16 linkPortFromEnvironment()
{
    // linkPortFrom writes this only on failure, so it must start empty for the test below to work.
    QString error;
    const quint16 port = linkPortFrom(qgetenv("VELMORA_LINK_PORT"), &error);
    if (!error.isEmpty())
        qWarning().noquote() << error;
    return port;
}

QFont applicationFont()
{
    const QString family = QStringLiteral("Segoe UI");
    QFont font(family);
    font.setFamilies(fontFamilies(family));
    font.setPointSizeF(9.0);
    font.setWeight(QFont::Bold);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

QSize startWindowSize(const QSize& stored, const QSize& available)
{
    // The fallback is applied before the limit, so a default larger than the screen is cut too. A
    // limit of zero or less means unknown and cuts nothing. With 1920 x 1040 available, a stored
    // 100000 x 0 opens at 1920 x 600.
    const auto axis = [](int value, int fallback, int limit) {
        const int v = value > 0 ? value : fallback;
        return limit > 0 ? std::min(v, limit) : v;
    };
    return QSize(axis(stored.width(), AppConfig::defaultOf("[app_w]"), available.width()),
                 axis(stored.height(), AppConfig::defaultOf("[app_h]"), available.height()));
}

void placeWindow(QWidget& window, const QSize& stored, const QSize& available)
{
    const QSize size = startWindowSize(stored, available);
    // A missing or negative stored size also differs from the result, so it is logged as well.
    if (size != stored)
        qWarning() << "stored window size" << stored << "does not fit the screen" << available << "; opening at"
                   << size;
    window.resize(size);
}

QSize storedWindowSize(const QSize& window, const QSize& screen)
{
    // Single precision as the ratio has always been computed: 1728 of 1920 is 0.89999998, below 0.9.
    const auto covers = [](int part, int whole) {
        // An unknown screen size keeps the window's own size and avoids dividing by zero.
        if (whole <= 0)
            return false;
        const float ratio = static_cast<float>(part) / static_cast<float>(whole);
        return static_cast<double>(ratio) >= 0.9;
    };
    // On a 1920 x 1080 screen, a 1900 x 500 window is stored as 800 x 500: its width covers about
    // 99 %, its height about 46 %.
    return QSize(covers(window.width(), screen.width()) ? 800 : window.width(),
                 covers(window.height(), screen.height()) ? 600 : window.height());
}

bool saveWindowState(const QSize& window, const QSize& screen, AppConfig& config)
{
    const QSize stored = storedWindowSize(window, screen);
    // The settings in memory change before the save, so they hold the new size even when writing
    // the file fails.
    config.value("[app_w]") = std::to_string(stored.width());
    config.value("[app_h]") = std::to_string(stored.height());
    return config.save();
}
