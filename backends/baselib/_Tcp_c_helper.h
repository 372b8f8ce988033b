// TCP client endpoint of the communicator: a non-blocking socket bound to a local address, connected
// to one server by the loop's connect step (tcp_c), which also checks the server runs as our user.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "backends/baselib/_Icom_helper.h"
#include "backends/baselib/interval_timer.h"

namespace qimo::coms {

class communicator::_Tcp_c_helper : public communicator::_Icom_helper
{
public:
    struct _Tcp_c_impl {
        ~_Tcp_c_impl();
        bool connected = false;
        int fd = -1;
        uint16_t remote_port = 0;
        uint16_t local_port = 0;
        std::string host;
        std::string bind;
        bool checking_peer = false;
        interval_timer peer_check{30.0, 0};
    };

    _Tcp_c_helper(uint16_t remotePort, const std::string& host, const std::string& bind);

    void open(cerr& result);
    void connect(cerr& result) override { tcp_c(result); }
    void tcp_c(cerr& result);
    void read(cerr& result, std::string& peer, std::string& data) override;
    void write(cerr& result, const std::string& destination, const std::string& data) override;
    std::string name() const override;
    int poll_fd() const override { return m_impl->fd; }
    bool is_open() const override { return m_impl->fd >= 0; }
    bool is_connected() const override { return m_impl->connected; }
    uint16_t local_port() const { return m_impl->local_port; }

private:
    void close_socket();
    std::shared_ptr<_Tcp_c_impl> m_impl;
};

} // namespace qimo::coms
