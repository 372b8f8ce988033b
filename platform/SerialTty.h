// One serial port of the system, opened raw at 115200 8N1 and held exclusively (POSIX termios).
#pragma once

#include <cstddef>
#include <string>

namespace platform {

// Non-blocking throughout: a read returns at once with what has arrived. Results are byte counts,
// 0 for nothing, or minus an errno, with the system's message in `error`.
class SerialTty
{
public:
    // Longest wait of one write for room in the port's output queue.
    static constexpr int kWriteLimitMs = 2000;

    // --- construction ---
    SerialTty() = default;
    ~SerialTty();
    SerialTty(const SerialTty&) = delete;
    SerialTty& operator=(const SerialTty&) = delete;

    // Opens and configures the device: raw bytes (no XON/XOFF, no CR/LF mapping, no echo),
    // 115200 baud, 8 data bits, 1 stop bit, no parity, hardware flow control as the port has it,
    // and an exclusive flock (a port another program holds fails with EACCES). 0 or the errno.
    int open(const std::string& path, std::string& error);
    // 0, or the errno of a failing close (the port counts as closed either way).
    int close(std::string& error);
    bool isOpen() const { return m_fd >= 0; }

    // Up to `size` bytes into `out`: their count, 0 at once when nothing is waiting, negative on
    // an error or when the other end hung up (-EIO).
    long read(char* out, std::size_t size, std::string& error);
    // Writes every byte, waiting for room at most kWriteLimitMs in all: the count, or minus the
    // errno (-ETIMEDOUT when the port took too long).
    long write(const char* data, std::size_t size, std::string& error);
    // Waits up to `ms` until bytes (or a hang-up) are ready; false when the time ran out.
    bool waitReadable(int ms) const;

    int fd() const { return m_fd; }

private:
    int m_fd = -1;
};

} // namespace platform
