// Registers the project view's Qt resources built into the GUI library.
#include "orvikview/project/ProjectResources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE must be used outside any namespace.
static void registerProject()
{
    Q_INIT_RESOURCE(project);
}

void initProjectResources()
{
    static const bool g_done = (registerProject(), true);
    (void)g_done;
}
