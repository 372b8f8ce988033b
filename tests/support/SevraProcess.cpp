// A real backend program (sevra, tovik) started by a test: its own working folder, environment and output files.
#include "tests/support/SevraProcess.h"

#include "tests/support/PollUntil.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

// Starts a program in a child process inside a fresh temporary folder and lets a test watch and
// end it. The constructor writes the wanted files and links, builds the environment, then forks
// and executes; the child's stdout and stderr go to files that output(), errors() and waitOutput()
// read back. m_pid and m_status hold the life cycle: once m_status is set the child has been
// reaped, and its pid is left alone from then on. The destructor kills a running child before the
// folder is removed with its member.
extern char** environ;

namespace fakes {

namespace {

// Testing for '=' right after the name keeps a longer variable apart: VELMORA_LINK_PORT_X=1 does
// not count as VELMORA_LINK_PORT.
bool hasPrefix(const char* entry, const char* name)
{
    const std::size_t n = std::strlen(name);
    return std::strncmp(entry, name, n) == 0 && entry[n] == '=';
}

} // namespace

SevraProcess::SevraProcess(const Options& o)
{
    if (m_temp.path().empty())
        throw std::runtime_error("SevraProcess: no temporary folder");
    m_folder = m_temp.path();
    for (const auto& [path, content] : o.files) {
        const std::filesystem::path file = std::filesystem::path(m_folder) / path;
        std::error_code ec;
        std::filesystem::create_directories(file.parent_path(), ec);
        std::ofstream(file, std::ios::binary) << content;
    }
    for (const auto& [path, target] : o.links) {
        const std::filesystem::path link = std::filesystem::path(m_folder) / path;
        std::error_code ec;
        std::filesystem::create_directories(link.parent_path(), ec);
        std::filesystem::create_symlink(target, link, ec);
    }

    // Everything the child needs is built before the fork: it only calls async-signal-safe code.
    std::vector<std::string> env;
    const char* const ours[] = {"VELMORA_LINK_PORT",      "VELMORA_TQ_DISCOVERY", "VELMORA_TQ_BIND_IP",
                                "VELMORA_TQ_POLL_MS",     "VELMORA_LN_DISCOVERY", "VELMORA_LN_BIND_IP",
                                "VELMORA_LN_SERIAL_PORTS"};
    // Inherited values of these names are dropped even when nothing sets them again below, so
    // settings of the test runner's shell do not leak into the program.
    for (char** e = environ; *e; ++e) {
        bool replaced = false;
        for (const char* name : ours)
            replaced = replaced || hasPrefix(*e, name);
        if (!replaced)
            env.emplace_back(*e);
    }
    env.push_back("VELMORA_LINK_PORT=" + std::to_string(o.linkPort));
    std::string targets;
    for (const auto& t : o.discovery)
        targets += (targets.empty() ? "" : ",") + t;
    // Set even without targets, to an empty value, whereas the bind address and the poll setting
    // are left out when empty.
    env.push_back("VELMORA_TQ_DISCOVERY=" + targets);
    if (!o.bindIp.empty())
        env.push_back("VELMORA_TQ_BIND_IP=" + o.bindIp);
    if (!o.pollMs.empty())
        env.push_back("VELMORA_TQ_POLL_MS=" + o.pollMs);
    for (const auto& e : o.env)
        env.push_back(e);
    // These pointers lead into the strings of env, so env must not change before the exec.
    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = o.program;
    char* argv[] = {program.data(), nullptr};
    const std::string outPath = m_folder + "/stdout.txt";
    const std::string errPath = m_folder + "/stderr.txt";
    // dup2 clears close-on-exec on its copies, so the child's 1 and 2 survive the exec.
    const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const rlimit files{static_cast<rlim_t>(o.maxOpenFiles), static_cast<rlim_t>(o.maxOpenFiles)};
    rlimit current{};
    ::getrlimit(RLIMIT_NOFILE, &current);
    const int highestFd =
        current.rlim_cur == RLIM_INFINITY || current.rlim_cur > 65536 ? 65536 : static_cast<int>(current.rlim_cur);

    m_pid = ::fork();
    if (m_pid == 0) {
        // Exit code 126 means this setup failed, 127 below that the exec did; started() is true in
        // both cases.
        if (::chdir(m_folder.c_str()) != 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0)
            ::_exit(126);
        // Only 0, 1 and 2 go to the program, whatever the test runner left open.
        for (int fd = 3; fd < highestFd; ++fd)
            ::close(fd);
        if (o.maxOpenFiles > 0)
            ::setrlimit(RLIMIT_NOFILE, &files);
        ::execve(argv[0], argv, envp.data());
        ::_exit(127);
    }
    ::close(out);
    ::close(err);
    ::close(in);
    // The destructor does not run after this throw, but m_temp is complete and still removes the
    // folder.
    if (m_pid < 0)
        throw std::runtime_error("SevraProcess: fork failed");
}

SevraProcess::~SevraProcess()
{
    kill();
}

// The value is the raw wait status, to be read with WIFEXITED and WEXITSTATUS: exit code 3 arrives
// as 768 on Linux.
std::optional<int> SevraProcess::waitExit(std::chrono::milliseconds limit)
{
    if (m_status || m_pid <= 0)
        return m_status;
    pollUntil(
        [&] {
            int status = 0;
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid)
                m_status = status;
            return m_status.has_value();
        },
        limit);
    return m_status;
}

bool SevraProcess::running()
{
    // More than a query: through waitExit() this can reap the child and store its status.
    return m_pid > 0 && !waitExit(std::chrono::milliseconds(0));
}

void SevraProcess::kill()
{
    // A reaped pid may be reused by another process, so it must not be signalled again.
    if (m_pid <= 0 || m_status)
        return;
    ::kill(m_pid, SIGKILL);
    int status = 0;
    if (::waitpid(m_pid, &status, 0) == m_pid)
        m_status = status;
}

std::string SevraProcess::output() const
{
    return readFile(m_folder + "/stdout.txt");
}

std::string SevraProcess::errors() const
{
    return readFile(m_folder + "/stderr.txt");
}

std::string SevraProcess::log(const std::string& name) const
{
    std::error_code ec;
    std::string text;
    for (const auto& entry : std::filesystem::directory_iterator(m_folder + "/logs", ec)) {
        const std::string file = entry.path().filename().string();
        // At least one character must precede the name; the texts of several matching files are
        // joined in directory order, which is unspecified.
        if (file.size() > name.size() && file.compare(file.size() - name.size(), name.size(), name) == 0)
            text += readFile(entry.path().string());
    }
    return text;
}

bool SevraProcess::waitOutput(const std::string& text, std::chrono::milliseconds limit) const
{
    // Each poll reads the whole file again, so text printed before the call counts too.
    return pollUntil([&] { return output().find(text) != std::string::npos; }, limit);
}

} // namespace fakes
