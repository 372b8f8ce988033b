// Registers the shell's Qt resources built into the GUI library.
#include "orvikview/app/kit/ShellResources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE must be used outside any namespace.
static void registerShell()
{
    Q_INIT_RESOURCE(shell);
}

void initShellResources()
{
    static const bool g_done = (registerShell(), true);
    (void)g_done;
}
