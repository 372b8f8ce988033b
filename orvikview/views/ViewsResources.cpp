// Registers the block views' Qt resources built into the GUI's base library.
#include "orvikview/views/ViewsResources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE must be used outside any namespace.
static void registerViews()
{
    Q_INIT_RESOURCE(views);
}

void initViewsResources()
{
    static const bool g_done = (registerViews(), true);
    (void)g_done;
}
