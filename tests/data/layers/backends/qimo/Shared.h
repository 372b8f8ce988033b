// Planted: the shared folder reaching into a backend.
#include "backends/plantlib/low/Low.h"
