// Log seam of the GUI's widgets: lines go to the installed sink (the GUI's log file) or Qt's log.
//
// The owner of the GUI's log file hands it over once (GuiLog::setLogger); tests install a sink
// that records the lines (GuiLog::setSink). With neither, lines go to Qt's message log.
// Install and remove on the GUI thread; the logger itself may be written from any thread.
//
// Write through the macros, so the log file names the caller's line ("[L:n]"):
//     GUI_LOG_WARN(QStringLiteral("font size %1 is no size").arg(pt));
// A plain GuiLog::warn(text) call also carries its caller's line (the compiler's default argument).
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

    static void write(int level, const QString& text, int line = __builtin_LINE());
    static void info(const QString& text, int line = __builtin_LINE()) { write(Info, text, line); }
    static void warn(const QString& text, int line = __builtin_LINE()) { write(Warn, text, line); }
    static void error(const QString& text, int line = __builtin_LINE()) { write(Error, text, line); }

private:
    static Sink& sink();
};

#define GUI_LOG(level, text) GuiLog::write((level), (text), __LINE__)
#define GUI_LOG_INFO(text) GuiLog::write(GuiLog::Info, (text), __LINE__)
#define GUI_LOG_WARN(text) GuiLog::write(GuiLog::Warn, (text), __LINE__)
#define GUI_LOG_ERROR(text) GuiLog::write(GuiLog::Error, (text), __LINE__)
