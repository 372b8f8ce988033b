// A tmpfs of a few KiB that only one thread of the test sees, so a test can fill a disk for real.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace fakes {

class SmallTmpfs
{
public:
    // Runs fn(dir) on a thread of its own that entered a private mount namespace, where dir is a
    // fresh tmpfs of `bytes`. The mount goes with the thread; nothing outside it sees the mount.
    // False, with why in error and fn not run, when the namespace or the mount cannot be made
    // (not root, no CAP_SYS_ADMIN).
    static bool run(size_t bytes, const std::function<void(const std::string& dir)>& fn, std::string& error);

    // Writes a filler file into dir until the filesystem has no byte left; returns its path
    // (empty when the disk did not fill). Remove the file to give the space back.
    static std::string fill(const std::string& dir);
    // Free bytes of the filesystem under dir.
    static size_t freeBytes(const std::string& dir);
};

} // namespace fakes
