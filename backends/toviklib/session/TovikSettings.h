// Process-wide settings of tovik, read once by main from the settings store.
#pragma once

namespace tovik {

// Level polling flag: logged only, polling runs either way.
extern bool g_volStart;
// Level poll period in milliseconds.
extern int g_volMs;
// Model-name form: 0 "LN31III", "LN57II", "LN93II"; 1 the "Σc" names.
extern int g_langIdx;

// Sets the three globals from the stored integers; a form other than 0 or 1 keeps 1 and a
// negative period keeps 300.
void applySettings(int volStart, int volMs, int langIdx);

} // namespace tovik
