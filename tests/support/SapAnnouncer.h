// Session announcements of network-audio (AES67) streams, sent as a device on the network sends them.
#pragma once

#include <cstdint>
#include <string>

namespace fakes {

struct SapStream {
    std::string name;                  // the session name the GUI lists
    std::string group = "239.69.1.10"; // multicast address of the stream
    uint16_t port = 5004;              // its RTP port
    int channels = 8;
};

// One UDP socket on a local address that sends to the announcement group 239.255.255.255:9875 over
// the interface of that address; the announcements carry that address as their origin.
class SapAnnouncer
{
public:
    static constexpr uint16_t kPort = 9875;

    explicit SapAnnouncer(const std::string& interfaceIp);
    ~SapAnnouncer();
    SapAnnouncer(const SapAnnouncer&) = delete;
    SapAnnouncer& operator=(const SapAnnouncer&) = delete;

    bool ok() const { return m_fd >= 0; }
    // Why the socket could not be made, or why the last send failed.
    const std::string& error() const { return m_error; }
    const std::string& ip() const { return m_ip; }

    bool announce(const SapStream& stream);

    // The datagram: announcement header (IPv4 origin, message hash) and the session description.
    static std::string packet(const SapStream& stream, const std::string& originIp, uint16_t hash);

private:
    int m_fd = -1;
    std::string m_ip;
    std::string m_error;
};

} // namespace fakes
