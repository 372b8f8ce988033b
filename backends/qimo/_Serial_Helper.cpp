// Serial-port helper: one COM port of the system, raw 115200 8N1, beside the TCP and UDP helpers.
#include "backends/qimo/_Serial_Helper.h"

#include <cstdio>

namespace qimo {

_Serial_Helper::_Serial_Helper(std::string name) : m_name(std::move(name)) {}

_Serial_Helper::~_Serial_Helper()
{
    // m_tty is still alive here, since members are destroyed only after the destructor's body.
    close();
}

std::string _Serial_Helper::endpointText()
{
    return m_name;
}

bool _Serial_Helper::isOpen()
{
    return m_tty.isOpen();
}

bool _Serial_Helper::isConnected()
{
    // A serial line has no connect step, so open counts as connected; the inherited default would
    // say true even for a closed port.
    return m_tty.isOpen();
}

void _Serial_Helper::open(IoResult& result)
{
    std::string error;
    result.code = m_tty.open(m_name, error);
    result.text = error;
}

void _Serial_Helper::close()
{
    std::string error;
    // close() has no result to fill, so a failure is only printed, as one string in one call to
    // keep the line whole.
    if (m_tty.close(error) != 0) {
        std::string line = m_name + ", Close MSG=" + error + "\n";
        std::fputs(line.c_str(), stdout);
    }
}

void _Serial_Helper::read(std::string& out, IoResult& result)
{
    char buf[kReadChunk];
    std::string error;
    const long n = m_tty.read(buf, sizeof buf, error);
    result.code = static_cast<int32_t>(n);
    result.text = n < 0 ? error : std::string();
    // A read of nothing empties out, while a failed one leaves its old content, so callers check
    // the code first.
    if (n >= 0)
        out.assign(buf, static_cast<std::size_t>(n));
}

void _Serial_Helper::write(const std::string& data, IoResult& result)
{
    std::string error;
    const long n = m_tty.write(data.data(), data.size(), error);
    // A short count is passed on as it is; no remainder is kept for the next write.
    result.code = static_cast<int32_t>(n);
    result.text = n < 0 ? error : std::string();
}

bool _Serial_Helper::waitReadable(int ms)
{
    return m_tty.waitReadable(ms);
}

} // namespace qimo
