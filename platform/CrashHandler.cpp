// Fatal-signal and std::terminate handler that writes a crash report with async-signal-safe calls.
// Everything the handler needs is prepared at install time; in the handler only open, write,
// read, mkdir, clock_gettime, sigaction and raise run (plus glibc's backtrace, warmed up at install
// so that it no longer loads the unwinder), no lock is taken and nothing is allocated.
#include "platform/CrashHandler.h"

#include "platform/ThreadId.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <exception>
#include <execinfo.h>
#include <fcntl.h>
#include <initializer_list>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr int g_fatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// Settings the handler reads: two slots, so install can fill one while a crash reads the other.
struct Settings {
    char folder[1024];
    char name[256];
    long utcOffset; // seconds east of UTC when the settings were made
    bool wholePath; // folder holds the report's whole path; name is only printed
};

Settings g_slots[2];
std::atomic<int> g_active{-1};
std::mutex g_installMutex; // install against install only; the handler never takes it
bool g_handlersInstalled = false;

alignas(16) char g_altStack[64 * 1024]; // room to report a stack overflow of the installing thread

size_t copyText(char* out, size_t cap, const char* s)
{
    size_t n = 0;
    while (s[n] != '\0' && n + 1 < cap) {
        out[n] = s[n];
        ++n;
    }
    out[n] = '\0';
    return n;
}

// Appends to a fixed buffer; a text that does not fit marks the whole result as failed.
struct TextBuf {
    char* out;
    size_t cap;
    size_t len = 0;
    bool ok = true;

    void put(const char* s)
    {
        for (; *s != '\0'; ++s)
            putc(*s);
    }
    void putc(char c)
    {
        if (len + 1 < cap)
            out[len++] = c;
        else
            ok = false;
    }
    void putDec(long long v, int width = 0)
    {
        char digits[24];
        int n = 0;
        unsigned long long u = v < 0 ? 0ull - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
        do {
            digits[n++] = static_cast<char>('0' + u % 10);
            u /= 10;
        } while (u != 0);
        if (v < 0)
            putc('-');
        for (int i = n; i < width; ++i)
            putc('0');
        while (n > 0)
            putc(digits[--n]);
    }
    void putHex(uintptr_t v)
    {
        put("0x");
        for (int shift = static_cast<int>(sizeof(v) * 8) - 4; shift >= 0; shift -= 4)
            putc("0123456789abcdef"[(v >> shift) & 0xF]);
    }
};

void writeAll(int fd, const char* p, size_t n)
{
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return;
        p += w;
        n -= static_cast<size_t>(w);
    }
}

// Creates every missing folder of path, as create_directories does.
void makeFolders(const char* path)
{
    char buf[sizeof(Settings::folder)];
    const size_t n = copyText(buf, sizeof buf, path);
    for (size_t i = 1; i <= n; ++i) {
        if (buf[i] == '/' || buf[i] == '\0') {
            const char keep = buf[i];
            buf[i] = '\0';
            ::mkdir(buf, 0755);
            buf[i] = keep;
        }
    }
}

const char* signalName(int sig)
{
    switch (sig) {
        case SIGSEGV: return "SIGSEGV";
        case SIGBUS: return "SIGBUS";
        case SIGFPE: return "SIGFPE";
        case SIGILL: return "SIGILL";
        case SIGABRT: return "SIGABRT";
        default: return "signal";
    }
}

// sig 0 means std::terminate.
void writeReport(int sig, const siginfo_t* info)
{
    const int slot = g_active.load(std::memory_order_acquire);
    if (slot < 0)
        return;
    const Settings& s = g_slots[slot];
    const long long tid = currentThreadId();

    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const CrashHandler::CivilTime t = CrashHandler::civilFromSeconds(static_cast<int64_t>(now.tv_sec) + s.utcOffset);

    char path[sizeof(Settings::folder) + sizeof(Settings::name) + 64];
    if (s.wholePath)
        copyText(path, sizeof path, s.folder);
    else if (CrashHandler::formatReportPath(path, sizeof path, s.folder, s.name, t, tid) == 0)
        return;
    else
        makeFolders(s.folder);
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return;

    char line[1024];
    TextBuf b{line, sizeof line};
    b.put("crash report of ");
    b.put(s.name);
    b.put("\nreason: ");
    if (sig == 0) {
        b.put("std::terminate");
    } else {
        b.put("signal ");
        b.putDec(sig);
        b.put(" (");
        b.put(signalName(sig));
        b.put(")");
    }
    if (info != nullptr) {
        b.put("\nsignal code: ");
        b.putDec(info->si_code);
        b.put("\nfault address: ");
        b.putHex(reinterpret_cast<uintptr_t>(info->si_addr));
    }
    b.put("\nprocess id: ");
    b.putDec(::getpid());
    b.put("\nthread id: ");
    b.putDec(tid);
    b.put("\nbacktrace:\n");
    writeAll(fd, line, b.len);

    void* frames[64];
    const int count = ::backtrace(frames, 64);
    ::backtrace_symbols_fd(frames, count, fd);

    static const char mapsHead[] = "memory map (/proc/self/maps):\n";
    writeAll(fd, mapsHead, sizeof mapsHead - 1);
    const int maps = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (maps >= 0) {
        char chunk[4096];
        for (;;) {
            const ssize_t r = ::read(maps, chunk, sizeof chunk);
            if (r < 0 && errno == EINTR)
                continue;
            if (r <= 0)
                break;
            writeAll(fd, chunk, static_cast<size_t>(r));
        }
        ::close(maps);
    }
    ::close(fd);
}

void restoreDefault(int sig)
{
    struct sigaction dfl {
    };
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(sig, &dfl, nullptr);
}

void onFatalSignal(int sig, siginfo_t* info, void*)
{
    const int savedErrno = errno;
    writeReport(sig, info);
    // Default action with the signal still blocked: it is delivered as the handler returns (a
    // fault re-executes the instruction anyway), so the process ends as it would have without us.
    restoreDefault(sig);
    ::raise(sig);
    errno = savedErrno;
}

[[noreturn]] void onTerminate()
{
    writeReport(0, nullptr);
    restoreDefault(SIGABRT); // one report per crash: abort() must not write a second one
    std::abort();
}

long currentUtcOffset()
{
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    if (localtime_r(&now, &tm) == nullptr)
        return 0;
    return tm.tm_gmtoff;
}

bool installHandlers()
{
    // backtrace loads libgcc's unwinder on first use, which allocates: do it here, not in a crash.
    void* warm[2];
    ::backtrace(warm, 2);

    stack_t current{};
    if (::sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) != 0) {
        stack_t alt{};
        alt.ss_sp = g_altStack;
        alt.ss_size = sizeof g_altStack;
        ::sigaltstack(&alt, nullptr);
    }

    struct sigaction sa {
    };
    sa.sa_sigaction = onFatalSignal;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    // A second fault while the report is written ends the process instead of re-entering.
    for (int sig : g_fatalSignals)
        sigaddset(&sa.sa_mask, sig);
    bool ok = true;
    for (int sig : g_fatalSignals)
        ok = ::sigaction(sig, &sa, nullptr) == 0 && ok;
    std::set_terminate(onTerminate);
    return ok;
}

} // namespace

namespace {

bool installSettings(const std::string& folder, const std::string& name, bool wholePath)
{
    std::lock_guard<std::mutex> lock(g_installMutex);
    const int next = g_active.load() == 0 ? 1 : 0;
    Settings& s = g_slots[next];
    copyText(s.folder, sizeof s.folder, folder.c_str());
    copyText(s.name, sizeof s.name, name.c_str());
    s.utcOffset = currentUtcOffset();
    s.wholePath = wholePath;
    g_active.store(next, std::memory_order_release);

    if (!g_handlersInstalled)
        g_handlersInstalled = installHandlers();
    return g_handlersInstalled;
}

} // namespace

bool CrashHandler::install(const std::string& folder, const std::string& name)
{
    return installSettings(folder, name, false);
}

bool CrashHandler::installPath(const std::string& path)
{
    return installSettings(path, path, true);
}

void CrashHandler::reportNow(int sig)
{
    writeReport(sig, nullptr);
}

CrashHandler::CivilTime CrashHandler::civilFromSeconds(int64_t seconds)
{
    // Days to year-month-day in the proleptic Gregorian calendar (eras of 400 years).
    int64_t days = seconds / 86400;
    int64_t rest = seconds % 86400;
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    const int64_t z = days + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const int64_t m = mp < 10 ? mp + 3 : mp - 9;
    const int64_t y = yoe + era * 400 + (m <= 2 ? 1 : 0);
    return CivilTime{static_cast<int>(y),
                     static_cast<int>(m),
                     static_cast<int>(d),
                     static_cast<int>(rest / 3600),
                     static_cast<int>(rest % 3600 / 60),
                     static_cast<int>(rest % 60)};
}

size_t CrashHandler::formatReportPath(char* out, size_t cap, const char* folder, const char* name, const CivilTime& t,
                                      long long tid)
{
    if (cap == 0)
        return 0;
    TextBuf b{out, cap};
    b.put(folder);
    if (folder[0] != '\0' && b.len > 0 && out[b.len - 1] != '/')
        b.putc('/');
    b.put(name);
    b.put("_(");
    b.putDec(t.year, 4);
    for (const int field : {t.month, t.day, t.hour, t.minute, t.second}) {
        b.putc('_');
        b.putDec(field, 2);
    }
    b.put(")_");
    b.putDec(tid);
    b.put(".dmp");
    out[b.len] = '\0';
    if (!b.ok) {
        out[0] = '\0';
        return 0;
    }
    return b.len;
}

} // namespace platform
