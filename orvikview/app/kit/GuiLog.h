// Log seam of the GUI's widgets: lines go to the installed sink (the GUI's log file) or Qt's log.
//
// The owner of the GUI's log file hands it over once (GuiLog::setLogger); tests install a sink
// that records the lines (GuiLog::setSink). With neither, lines go to Qt's message log.
// Install and remove on the GUI thread; the logger itself may be written from any thread.
#pragma once

#include <QString>

#include <functional>

class FileLogger;

class GuiLog
{
public:
    // Same level numbers as the log file: 0 DEBUG, 1 INFO, 2 WARN, 3 ERROR.
    enum Level { Debug = 0, Info = 1, Warn = 2, Error = 3 };

    using Sink = std::function<void(int level, const QString& text)>;

    // Installs the sink and returns the previous one; an empty sink means Qt's log.
    static Sink setSink(Sink sink);
    // Sends the lines to the GUI's log file; null goes back to Qt's log. The logger must outlive
    // its use here (its owner calls setLogger(nullptr) before destroying it).
    static void setLogger(FileLogger* logger);

    static void write(int level, const QString& text);
    static void info(const QString& text) { write(Info, text); }
    static void warn(const QString& text) { write(Warn, text); }
    static void error(const QString& text) { write(Error, text); }

private:
    static Sink& sink();
};
