// UDP endpoint of the communicator. As an announcement listener it binds the group address (a
// socket bound to an interface address never receives group datagrams on Linux), joins on the
// interface and keeps only datagrams that came in on that interface.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "backends/baselib/_Icom_helper.h"

namespace qimo::coms {

class communicator::_Udp_helper : public communicator::_Icom_helper
{
public:
    struct _Udp_impl {
        ~_Udp_impl();
        int fd = -1;
        int port = 0;
        std::string address;  // local interface address: the endpoint's name
        std::string group;    // bound group address, empty for a plain endpoint
        unsigned ifindex = 0; // interface of address, when a group is bound
    };

    _Udp_helper(int port, const std::string& address, const std::string& group = "");

    void open(cerr& result);
    void connect(cerr&) override {}
    void read(cerr& result, std::string& peer, std::string& data) override;
    void write(cerr& result, const std::string& destination, const std::string& data) override;
    void join(const std::string& group, cerr& result);
    std::string name() const override;
    int poll_fd() const override { return m_impl->fd; }
    bool is_open() const override { return m_impl->fd >= 0; }
    bool is_connected() const override { return true; }

private:
    std::shared_ptr<_Udp_impl> m_impl;
};

} // namespace qimo::coms
