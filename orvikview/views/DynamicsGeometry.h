// Where the compressor and expander views put their transfer curve: a square flush with the
// top-right corner of a container that takes 58 % of the view's width.
#pragma once

struct DynamicsGeometry {
    int containerWidth = 0;
    int side = 0; // the curve is side x side
    int x = 0;    // the curve's left edge inside the container; its top is the container's
};

// From the view's width and the container's height before its width is fixed.
DynamicsGeometry dynamicsGeometry(int viewWidth, int containerHeight);
