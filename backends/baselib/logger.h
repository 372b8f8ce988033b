// Service logger over spdlog: one daily file logs/<name>_<date>.log, flushed after every line.
#pragma once

#include <memory>
#include <string>

namespace spdlog {
class logger;
}

namespace kyv {

class logger
{
public:
    // folder is injectable for tests; the program logs under its working folder's logs/.
    explicit logger(const std::string& name, const std::string& folder = "logs");
    // Drops the logger from spdlog's registry and shuts spdlog down for the process.
    ~logger();
    logger(const logger&) = delete;
    logger& operator=(const logger&) = delete;

    // 0 debug, 1 info, 2 warn, 3 error; other values are only stored.
    void set_level(int level);
    int level() const { return m_level; }
    // spdlog's own level (0 trace .. 6 off), for checks.
    int spdlog_level() const;
    void info(const std::string& text);
    void error(const std::string& text);
    const std::string& name() const { return m_name; }

private:
    int m_level = 0;
    std::shared_ptr<spdlog::logger> m_logger;
    std::string m_name;
};

} // namespace kyv
