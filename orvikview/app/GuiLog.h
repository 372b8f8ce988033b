// Log seam of the GUI's widgets: lines go to the installed sink (the GUI's log file) or Qt's log.
//
// The owner of the GUI's log installs a sink once (GuiLog::setSink); tests install one that
// records the lines. With no sink the lines go to Qt's message log. GUI thread only.
#pragma once

#include <QString>

#include <functional>

class GuiLog
{
public:
    // Same level numbers as the log file: 0 DEBUG, 1 INFO, 2 WARN, 3 ERROR.
    enum Level { Debug = 0, Info = 1, Warn = 2, Error = 3 };

    using Sink = std::function<void(int level, const QString& text)>;

    // Installs the sink and returns the previous one; an empty sink means Qt's log.
    static Sink setSink(Sink sink);

    static void write(int level, const QString& text);
    static void info(const QString& text) { write(Info, text); }
    static void warn(const QString& text) { write(Warn, text); }
    static void error(const QString& text) { write(Error, text); }

private:
    static Sink& sink();
};
