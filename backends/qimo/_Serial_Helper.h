// Serial-port helper: one COM port of the system, raw 115200 8N1, beside the TCP and UDP helpers.
#pragma once

#include "backends/qimo/_Icom_helper.h"
#include "platform/SerialTty.h"

#include <string>

namespace qimo {

// Used only by its port's worker, one call at a time. Codes: open 0 or the positive errno;
// read the byte count, 0 at once when nothing waits, negative on an error or a hang-up;
// write the count, negative on an error (a write waits at most 2 s for the port).
class _Serial_Helper : public _Icom_helper
{
public:
    explicit _Serial_Helper(std::string name);
    ~_Serial_Helper() override;

    std::string endpointText() override;
    bool isOpen() override;
    bool isConnected() override;
    void open(IoResult& result) override;
    void close() override;
    void read(std::string& out, IoResult& result) override;
    void write(const std::string& data, IoResult& result) override;

    bool waitReadable(int ms) override;

private:
    std::string m_name;
    platform::SerialTty m_tty;
};

} // namespace qimo
