// Registers the painted controls' Qt resources built into the GUI library.
#include "orvikview/controls/ControlsResources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE must be used outside any namespace.
static void registerControls()
{
    Q_INIT_RESOURCE(controls);
}

void initControlsResources()
{
    static const bool g_done = (registerControls(), true);
    (void)g_done;
}
