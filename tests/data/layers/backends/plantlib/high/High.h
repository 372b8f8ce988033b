// Allowed: down a layer, and the shared folder.
#include "backends/plantlib/low/Low.h"
#include "backends/qimo/Shared.h"
