// Registers the pages' Qt resources (the compiled Qt Quick pages, the page icons) built into the GUI library.
#include "orvikview/pages/PagesResources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE must be used outside any namespace.
static void registerPages()
{
    Q_INIT_RESOURCE(pages_qml);
    Q_INIT_RESOURCE(pages);
}

void initPagesResources()
{
    static const bool g_done = (registerPages(), true);
    (void)g_done;
}
