// Log seam of the GUI's widgets.
#include "orvikview/app/kit/GuiLog.h"

#include "common/FileLogger.h"

#include <QDebug>

#include <utility>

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
    setSink([logger](int level, const QString& text) {
        logger->log(level, "{}", __LINE__, text.toStdString());
    });
}

void GuiLog::write(int level, const QString& text)
{
    const Sink& s = sink();
    if (s) {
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
