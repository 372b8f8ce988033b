// Log seam of the GUI's widgets.
#include "orvikview/app/kit/GuiLog.h"

#include "common/FileLogger.h"

#include <QDebug>

#include <utility>

namespace {

// The line of the write being delivered, for the log file's sink (the Sink type has no line).
thread_local int g_callerLine = 0;

} // namespace

GuiLog::Sink& GuiLog::sink()
{
    static Sink g_sink;
    return g_sink;
}

GuiLog::Sink GuiLog::setSink(Sink s)
{
    return std::exchange(sink(), std::move(s));
}

void GuiLog::setLogger(FileLogger* logger)
{
    if (logger == nullptr) {
        setSink(Sink());
        return;
    }
    setSink([logger](int level, const QString& text) { logger->log(level, "{}", g_callerLine, text.toStdString()); });
}

void GuiLog::write(int level, const QString& text, int line)
{
    const Sink& s = sink();
    if (s) {
        g_callerLine = line;
        s(level, text);
        return;
    }
    switch (level) {
        case Debug: qDebug().noquote() << text; break;
        case Info: qInfo().noquote() << text; break;
        case Warn: qWarning().noquote() << text; break;
        default: qCritical().noquote() << text; break;
    }
}
