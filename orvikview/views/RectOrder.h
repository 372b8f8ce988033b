// Strict order of cell rectangles for the painted tables' hit maps: by x, y, width, height.
#pragma once

#include <QRectF>

#include <tuple>

// Exact comparison: any tolerance would make the order intransitive, which a std::map cannot take.
struct RectOrder {
    bool operator()(const QRectF& a, const QRectF& b) const
    {
        return std::make_tuple(a.x(), a.y(), a.width(), a.height()) <
               std::make_tuple(b.x(), b.y(), b.width(), b.height());
    }
};
