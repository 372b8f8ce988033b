// A tmpfs of a few KiB that only one thread of the test sees, so a test can fill a disk for real.
#include "tests/support/SmallTmpfs.h"

#include "tests/support/TempFolder.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fakes {

bool SmallTmpfs::run(size_t bytes, const std::function<void(const std::string& dir)>& fn, std::string& error)
{
    TempFolder mountPoint("tmpfs");
    if (mountPoint.path().empty()) {
        error = "no folder for the mount";
        return false;
    }
    bool ran = false;
    std::thread t([&] {
        // Mount namespaces belong to the thread: the process's other threads keep the host's.
        if (::unshare(CLONE_NEWNS) != 0) {
            error = std::string("unshare(CLONE_NEWNS): ") + std::strerror(errno);
            return;
        }
        // Private first, so the mount below never propagates back to the host's namespace.
        if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            error = std::string("making / private: ") + std::strerror(errno);
            return;
        }
        const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
        if (::mount("tmpfs", mountPoint.path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
            error = std::string("mounting tmpfs: ") + std::strerror(errno);
            return;
        }
        ran = true;
        fn(mountPoint.path());
        ::umount2(mountPoint.path().c_str(), MNT_DETACH);
    });
    t.join();
    return ran;
}

std::string SmallTmpfs::fill(const std::string& dir)
{
    const std::string path = dir + "/filler";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return {};
    // Page by page, then byte by byte: a half-used last page of another file stays usable only
    // to that file, so the disk is full for every new byte.
    const std::vector<char> block(4096, 'f');
    bool full = false;
    for (size_t chunk : {block.size(), size_t(1)}) {
        for (;;) {
            const ssize_t n = ::write(fd, block.data(), chunk);
            if (n > 0)
                continue;
            full = n < 0 && errno == ENOSPC;
            break;
        }
    }
    ::close(fd);
    return full ? path : std::string();
}

size_t SmallTmpfs::freeBytes(const std::string& dir)
{
    struct statvfs st {
    };
    if (::statvfs(dir.c_str(), &st) != 0)
        return 0;
    return static_cast<size_t>(st.f_bavail) * st.f_frsize;
}

} // namespace fakes
