// Text log of a program: one stamped line per event, to a dated file and optionally the console.
#include "common/FileLogger.h"

#include "platform/ThreadId.h"

#include <ctime>
#include <filesystem>
#include <iostream>

namespace {

std::tm localTm(std::chrono::system_clock::time_point t)
{
    const std::time_t secs = std::chrono::system_clock::to_time_t(t);
    std::tm tm{};
    localtime_r(&secs, &tm);
    return tm;
}

int64_t millisPart(std::chrono::system_clock::time_point t)
{
    const int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
    const int64_t m = ms % 1000;
    return m < 0 ? m + 1000 : m;
}

std::string stampOf(std::chrono::system_clock::time_point t)
{
    const std::tm tm = localTm(t);
    return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}.{:03}", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                       tm.tm_hour, tm.tm_min, tm.tm_sec, millisPart(t));
}

} // namespace

FileLogger::FileLogger(std::string folder)
    : m_folder(std::move(folder)), m_clock([] { return std::chrono::system_clock::now(); })
{
}

FileLogger::~FileLogger()
{
    std::lock_guard<std::mutex> lock(m_fileMutex);
    m_file.close();
}

void FileLogger::setClock(Clock clock)
{
    if (clock)
        m_clock = std::move(clock);
}

bool FileLogger::open(const std::string& name)
{
    std::lock_guard<std::mutex> lock(m_fileMutex);
    m_file.close();
    m_torn = false;
    m_fileOpen.store(false);
    m_filePath.clear();

    std::error_code ec;
    if (!m_folder.empty())
        std::filesystem::create_directories(m_folder, ec); // a failure shows as the open failing

    const std::tm tm = localTm(m_clock());
    std::string path = m_folder;
    if (!path.empty() && path.back() != '/')
        path += '/';
    path += fmt::format("{:04}-{:02}-{:02}-", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    path += name;

    // Appended, never truncated: a program started twice on one day continues the same file.
    if (m_file.open(path))
        m_filePath = path;
    m_fileOpen.store(m_file.isOpen());
    return m_file.isOpen();
}

std::string FileLogger::filePath() const
{
    std::lock_guard<std::mutex> lock(m_fileMutex);
    return m_filePath;
}

const char* FileLogger::levelName(int level)
{
    switch (level) {
        case Debug: return "DEBUG";
        case Info: return "INFO";
        case Warn: return "WARN";
        case Error: return "ERROR";
        case Detail: return "Detail";
        default: return "UNKNOWN";
    }
}

std::string FileLogger::timeStamp() const
{
    return stampOf(m_clock());
}

std::string FileLogger::lineHeader(int sourceLine, int level)
{
    return headerAt(m_clock(), sourceLine, level);
}

std::string FileLogger::headerAt(std::chrono::system_clock::time_point now, int sourceLine, int level)
{
    // The step wraps every second on purpose: it compares millisecond parts, not times.
    const int64_t m = millisPart(now);
    const int64_t step = m - m_prevMs.exchange(m);
    return fmt::format("[{}] [{}] [tid:{}] [L:{}] [tk:{}]: ", stampOf(now), levelName(level),
                       platform::currentThreadId(), sourceLine, step);
}

void FileLogger::logLine(int level, int sourceLine, const std::string& text)
{
    // One clock reading per line, so the stamp and the step agree.
    std::string line = headerAt(m_clock(), sourceLine, level);
    line += text;
    line += '\n';
    write(line);
}

void FileLogger::write(const std::string& line)
{
    {
        std::lock_guard<std::mutex> lock(m_consoleMutex);
        if (m_console.load()) {
            std::ostream& out = m_minLevel.load() == Error ? std::cerr : std::cout;
            out.write(line.data(), static_cast<std::streamsize>(line.size()));
            out.flush();
        }
    }
    {
        std::lock_guard<std::mutex> lock(m_fileMutex);
        if (m_fileOpen.load()) {
            // Unbuffered, so a failed write is never repeated later and the lines already in the
            // file stay as they are; a full disk loses this line, not every later one.
            const std::string mended = m_torn ? "\n" + line : std::string();
            const std::string_view bytes = m_torn ? std::string_view(mended) : std::string_view(line);
            const size_t written = m_file.append(bytes);
            if (written == bytes.size())
                m_torn = false;
            else if (written > 0)
                m_torn = bytes[written - 1] != '\n';
        }
    }
}
