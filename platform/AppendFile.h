// A file opened for appending whose writes report how much reached the file (a log's file part).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

class AppendFile
{
public:
    AppendFile() = default;
    ~AppendFile();
    AppendFile(const AppendFile&) = delete;
    AppendFile& operator=(const AppendFile&) = delete;

    // Opens (creating, never truncating) path for appending; false when it cannot.
    bool open(const std::string& path);
    void close();
    bool isOpen() const { return m_fd >= 0; }

    // Writes all bytes at the end of the file, unbuffered. Returns how many were written: fewer
    // than bytes.size() means the write failed part way (a full disk) and the rest is lost.
    size_t append(std::string_view bytes);

private:
    int m_fd = -1;
};

} // namespace platform
