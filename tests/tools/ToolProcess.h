// One of the programs a person runs by hand (build/<type>/tools/), started by a test with its
// arguments, its output in files of the test's own, and stopped by a signal as Ctrl+C would.
#pragma once

#include "tests/support/PollUntil.h"
#include "tests/support/TempFolder.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

// Starts a program with posix_spawn, sends its output to files in a temporary folder and keeps
// track of whether it has been reaped. Tests poll those files for expected text while the program
// runs and can still read them after it has ended. waitExit is where an exit is normally collected
// and stored in m_status; stop() and the destructor look there before they send a signal.
extern char** environ;

class ToolProcess
{
public:
    ToolProcess(const std::string& name, std::vector<std::string> args) : m_folder("tool-" + name)
    {
        const std::string program = VELMORA_BINARY_DIR "/tools/" + name;
        args.insert(args.begin(), program);
        // These pointers lead into the strings of args, so the program's path is inserted first: a
        // later change to args could leave them dangling.
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        // With an empty input the program cannot wait on the terminal the tests run in.
        posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
        // A file, unlike a pipe, cannot fill up and block the program when nobody reads it.
        posix_spawn_file_actions_addopen(&files, 1, m_folder.file("out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_addopen(&files, 2, m_folder.file("err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        // After a failed spawn the pid is not defined, so it is set to the value started() reports
        // as false.
        if (::posix_spawn(&m_pid, program.c_str(), &files, nullptr, argv.data(), environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&files);
    }
    ~ToolProcess()
    {
        // Once reaped, a pid may belong to another process, so it must not be signalled again.
        // Waiting after the kill leaves no zombie, and the program is gone before m_folder is
        // destroyed.
        if (m_pid > 0 && !m_status) {
            ::kill(m_pid, SIGKILL);
            int status = 0;
            ::waitpid(m_pid, &status, 0);
        }
    }
    ToolProcess(const ToolProcess&) = delete;
    ToolProcess& operator=(const ToolProcess&) = delete;

    bool started() const { return m_pid > 0; }
    std::string output() const { return fakes::readFile(m_folder.file("out.txt")); }
    std::string errors() const { return fakes::readFile(m_folder.file("err.txt")); }
    // Searches everything written so far, so text from before the call counts too. It sees only
    // what the program has flushed.
    bool waitOutput(const std::string& text, std::chrono::milliseconds limit = std::chrono::seconds(10)) const
    {
        return fakes::pollUntil([&] { return output().find(text) != std::string::npos; }, limit);
    }

    // The exit code once it ended by itself within the limit.
    std::optional<int> waitExit(std::chrono::milliseconds limit)
    {
        fakes::pollUntil(
            [&] {
                int status = 0;
                if (!m_status && ::waitpid(m_pid, &status, WNOHANG) == m_pid)
                    m_status = status;
                return m_status.has_value();
            },
            limit);
        // A program ended by a signal has no exit code and gives nullopt, the same as one still
        // running at the limit.
        if (m_status && WIFEXITED(*m_status))
            return WEXITSTATUS(*m_status);
        return std::nullopt;
    }
    // Sends the signal and returns the exit code it ended with.
    std::optional<int> stop(int signal, std::chrono::milliseconds limit = std::chrono::seconds(10))
    {
        if (m_pid > 0 && !m_status)
            ::kill(m_pid, signal);
        return waitExit(limit);
    }

private:
    fakes::TempFolder m_folder;
    pid_t m_pid = -1;
    // The raw status from waitpid, not the exit code. Once set, later calls to waitExit answer
    // from it without waiting again.
    std::optional<int> m_status;
};
