// Text log of a program: one stamped line per event, to a dated file and optionally the console.
#pragma once

#include "platform/AppendFile.h"

#include <fmt/format.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

class FileLogger
{
public:
    // Levels as the programs pass them; any other number prints as "UNKNOWN".
    enum Level : int { Debug = 0, Info = 1, Warn = 2, Error = 3, Detail = 4 };

    using Clock = std::function<std::chrono::system_clock::time_point()>;

    // --- construction ---
    // folder: where open() puts the dated files ("./logs" in the programs; tests inject their own).
    explicit FileLogger(std::string folder = "./logs");
    ~FileLogger();
    FileLogger(const FileLogger&) = delete;
    FileLogger& operator=(const FileLogger&) = delete;

    // Closes any open file and appends to <folder>/<%Y-%m-%d>-<name>, creating the folder.
    // Returns whether the file is open; a failure leaves the logger writing to the console only.
    bool open(const std::string& name);

    // --- settings (safe to change while other threads log) ---
    void setMinLevel(int level) { m_minLevel.store(level); }
    int minLevel() const { return m_minLevel.load(); }
    void setConsole(bool on) { m_console.store(on); }
    bool console() const { return m_console.load(); }
    bool isOpen() const { return m_fileOpen.load(); }
    std::string filePath() const;
    const std::string& folder() const { return m_folder; }
    // Replaces the wall clock (tests); set it before any thread logs.
    void setClock(Clock clock);

    // --- logging ---
    // Formats with {fmt} "{}" placeholders. Never throws: bad arguments log the raw format text.
    template <typename... Args>
    void log(int level, std::string_view format, int sourceLine, const Args&... args) noexcept
    {
        if (level < m_minLevel.load())
            return;
        try {
            std::string text;
            try {
                text = fmt::vformat(format, fmt::make_format_args(args...));
            } catch (const std::exception&) {
                text.assign(format.data(), format.size());
            }
            logLine(level, sourceLine, text);
        } catch (...) {
            // Out of memory or a stream fault: a log line is never worth the caller.
        }
    }

    // Header of a line now ("[time] [LEVEL] [tid:n] [L:n] [tk:n]: "); replaces the stored step time.
    std::string lineHeader(int sourceLine, int level);
    // "%Y-%m-%d %H:%M:%S.mmm" in local time.
    std::string timeStamp() const;
    // Writes one finished line to the console (if on) and to the file (if open).
    void write(const std::string& line);

    static const char* levelName(int level);

private:
    void logLine(int level, int sourceLine, const std::string& text);
    std::string headerAt(std::chrono::system_clock::time_point now, int sourceLine, int level);

    // --- state ---
    const std::string m_folder;
    std::atomic<int> m_minLevel{0};
    std::atomic<bool> m_console{true};
    std::atomic<bool> m_fileOpen{false};
    platform::AppendFile m_file;
    // The last line reached the file only in part: the next one starts on a line of its own.
    bool m_torn = false;
    std::string m_filePath;
    std::mutex m_consoleMutex;
    mutable std::mutex m_fileMutex;
    std::atomic<int64_t> m_prevMs{0};
    Clock m_clock;
};
