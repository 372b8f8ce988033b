// What a device page's binder needs of the program, and nothing more: the backend server, the
// settings, the project page, a status line and the way back to the project page.
#pragma once

#include <QString>

#include <functional>

class AppConfig;
class ProjectSeam;
class rtSvr;

struct DevicePageContext {
    rtSvr* server = nullptr;
    AppConfig* config = nullptr;
    // The project page in force when asked: the window may put another seam in its place.
    std::function<ProjectSeam&()> project;
    // Shows a status text at once (display time 0).
    std::function<void(const QString&)> status;
    // Shows the project page.
    std::function<void()> home;
};
