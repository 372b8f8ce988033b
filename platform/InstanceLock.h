// Single-instance lock of a program: an exclusive flock on a file that the kernel drops when the process dies.
#pragma once

#include <string>

namespace platform {

class InstanceLock
{
public:
    enum class Result { Acquired, HeldElsewhere, Failed };

    // --- construction ---
    explicit InstanceLock(std::string path);
    // Releases the lock (closes the file); the file itself stays, it holds no state.
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Creates the file when needed and takes the lock without waiting. The descriptor is not
    // inherited by started programs, so a backend never keeps the lock alive after the GUI.
    Result acquire();
    void release();

    // --- accessors ---
    bool held() const { return m_fd >= 0; }
    const std::string& path() const { return m_path; }
    // The system's message of the last failure; empty after a success.
    const std::string& error() const { return m_error; }

private:
    // --- state ---
    std::string m_path;
    std::string m_error;
    int m_fd = -1;
};

} // namespace platform
