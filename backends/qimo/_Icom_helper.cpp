// Socket-helper interface: the port manager and its tasks treat TCP, UDP and serial ports alike.
#include "backends/qimo/_Icom_helper.h"

#include <chrono>
#include <thread>

namespace qimo {

_Icom_helper::~_Icom_helper() = default;

bool _Icom_helper::isConnected()
{
    return true;
}
void _Icom_helper::connect(IoResult&) {}
void _Icom_helper::read(std::string&, IoResult&) {}
void _Icom_helper::write(const std::string&, IoResult&) {}
void _Icom_helper::receiveFrom(std::string&, IoResult&, std::string&, uint16_t&) {}
void _Icom_helper::sendTo(const std::string&, IoResult&, const std::string&, int) {}

int _Icom_helper::pollHandle()
{
    return -1;
}

bool _Icom_helper::waitReadable(int ms)
{
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    return false;
}

} // namespace qimo
