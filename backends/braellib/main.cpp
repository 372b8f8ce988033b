// brael: finds network-audio streams from session announcements and reports them to the GUI.
#include <memory>

#include "backends/braellib/aes67_service.h"
#include "backends/braellib/install_dump.h"
#include "backends/braellib/on_signal.h"

int main(int argc, char** argv)
{
    install_dump("aes67.dmp");
    install_on_signal();
    auto service = std::make_shared<aes67_service>();
    if (argc > 1)
        service->set_ip(argv[1]);
    const int code = service->run();
    // Stop the loop here, so the service's last reference never dies on the loop thread.
    service->stop_communicator();
    service.reset();
    return code;
}
