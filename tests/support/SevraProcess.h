// A real backend program (sevra, tovik) started by a test: its own working folder, environment and output files.
#pragma once

#include "tests/support/TempFolder.h"

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace fakes {

class SevraProcess
{
public:
    struct Options {
        std::string program;                // path of the sevra executable
        uint16_t linkPort = 0;              // the fake GUI's port
        std::vector<std::string> discovery; // "ip[:port]" targets of the discovery request
        std::string bindIp;                 // local address of the device ports
        long maxOpenFiles = 0;              // > 0: the program starts with this file limit
        std::string pollMs;                 // "period[,replyWait]" of level polling; empty: default
        // More "NAME=value" settings for the program (any other backend: tovik's VELMORA_LN_*).
        std::vector<std::string> env;
        // Files written into the working folder before the start: (relative path, content).
        std::vector<std::pair<std::string, std::string>> files;
        // Symbolic links made there before the start: (relative path, target), e.g. the backends
        // a GUI program launches from its folder.
        std::vector<std::pair<std::string, std::string>> links;
    };

    // Starts the program in a new temporary folder, stdout and stderr into files there.
    explicit SevraProcess(const Options& options);
    // Ends the program by its pid if it still runs, reaps it and removes the folder.
    ~SevraProcess();
    SevraProcess(const SevraProcess&) = delete;
    SevraProcess& operator=(const SevraProcess&) = delete;

    bool started() const { return m_pid > 0; }
    pid_t pid() const { return m_pid; }
    // The exit status once the program has ended within the limit; nullopt while it runs.
    std::optional<int> waitExit(std::chrono::milliseconds limit);
    bool running();
    // Ends it by its pid (SIGKILL) and reaps it.
    void kill();

    const std::string& folder() const { return m_folder; }
    std::string output() const;
    std::string errors() const;
    // Text of the session log of that name ("508rw.Log"): the dated file under logs/.
    std::string log(const std::string& name) const;
    // Polls the output until it holds the text.
    bool waitOutput(const std::string& text, std::chrono::milliseconds limit) const;

private:
    pid_t m_pid = -1;
    std::optional<int> m_status;
    TempFolder m_temp{"sevra"};
    std::string m_folder;
};

} // namespace fakes
