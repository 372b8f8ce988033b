// Service logger over spdlog.
#include "backends/baselib/logger.h"

#include <spdlog/sinks/daily_file_sink.h>
#include <spdlog/spdlog.h>

namespace kyv {

// Wraps one named spdlog logger that writes a daily file and is flushed after each info or error
// line. Construction and destruction both act on spdlog's process-wide registry, so names must be
// distinct among loggers in use together.
logger::logger(const std::string& name, const std::string& folder) : m_name(name)
{
    // A second logger of the same name (a test, a restarted service) replaces the first.
    spdlog::drop(name);
    // The file changes at 00:00, is appended to rather than truncated, and the limit of 0 keeps
    // all older files.
    m_logger = spdlog::daily_logger_mt(name, folder + "/" + name + ".log", 0, 0, false, 0);
}

logger::~logger()
{
    spdlog::drop(m_name);
    m_logger.reset();
    spdlog::shutdown();
}

void logger::set_level(int level)
{
    m_level = level;
    switch (level) {
        case 0: m_logger->set_level(spdlog::level::debug); break;
        case 1: m_logger->set_level(spdlog::level::info); break;
        case 2: m_logger->set_level(spdlog::level::warn); break;
        case 3: m_logger->set_level(spdlog::level::err); break;
        default: break;
    }
}

int logger::spdlog_level() const
{
    return static_cast<int>(m_logger->level());
}

void logger::info(const std::string& text)
{
    m_logger->info(", {0}", text);
    m_logger->flush();
}

void logger::error(const std::string& text)
{
    m_logger->error(", {0}", text);
    m_logger->flush();
}

} // namespace kyv
