// Process-wide channel colours that tint response curves, overlay curves and group cells.
#pragma once

#include <QColor>
#include <QMap>

// Key to colour; empty until the first fill. Read it through paletteColor.
extern QMap<int, QColor> channelPalette;

class ColorPalette
{
public:
    // Clears the map, gives keys 0..count-1 random opaque colours, then sets keys 0..15 to the fixed ones.
    void fillColorPalette(int count);
    // The colour of key, the key first limited to 0..(entries - 1). An empty map gains key 0
    // with an invalid colour, which is returned.
    QColor paletteColor(int key);
};

ColorPalette& colorPaletteInstance();

inline void fillColorPalette(int count)
{
    colorPaletteInstance().fillColorPalette(count);
}
inline QColor paletteColor(int key)
{
    return colorPaletteInstance().paletteColor(key);
}
