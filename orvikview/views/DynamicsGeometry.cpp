// Where the compressor and expander views put their transfer curve.
#include "orvikview/views/DynamicsGeometry.h"

#include <algorithm>

DynamicsGeometry dynamicsGeometry(int viewWidth, int containerHeight)
{
    DynamicsGeometry g;
    g.containerWidth = std::max(0, static_cast<int>(viewWidth * 0.58));
    g.side = std::max(0, std::min(g.containerWidth, containerHeight));
    // The container's right edge is its width - 1, so the square ends on that column.
    g.x = (g.containerWidth - 1) - g.side;
    return g;
}
