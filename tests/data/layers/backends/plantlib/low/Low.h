// Planted: a low folder reaching up.
#include "backends/plantlib/high/High.h"
