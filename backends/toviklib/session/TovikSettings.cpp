// Process-wide settings of tovik, read once by main from the settings store.
#include "backends/toviklib/session/TovikSettings.h"

namespace tovik {

bool g_volStart = true;
int g_volMs = 300;
int g_langIdx = 1;

void applySettings(int volStart, int volMs, int langIdx)
{
    g_volStart = volStart != 0;
    g_volMs = volMs >= 0 ? volMs : 300;
    g_langIdx = langIdx == 0 || langIdx == 1 ? langIdx : 1;
}

} // namespace tovik
