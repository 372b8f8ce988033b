// Process-wide channel colours.
#include "orvikview/controls/ColorPalette.h"

#include <QRandomGenerator>

#include <array>

// Keeps one colour map for the whole process, which a fill rebuilds and lookups read with the key
// limited to the entries present. ColorPalette has no data of its own, so every instance works on
// this map.
QMap<int, QColor> channelPalette;

namespace {

// Keys 8 and 10 share a colour on purpose: the device pages have always shown them alike.
const std::array<QColor, 16> g_fixedColors = {{
    QColor(255, 0, 0),
    QColor(0, 255, 0),
    QColor(88, 188, 111),
    QColor(0, 128, 255),
    QColor(255, 128, 64),
    QColor(128, 128, 0),
    QColor(255, 128, 192),
    QColor(255, 0, 255),
    QColor(64, 128, 128),
    QColor(128, 0, 128),
    QColor(64, 128, 128),
    QColor(255, 255, 0),
    QColor(0, 0, 255),
    QColor(128, 128, 255),
    QColor(250, 61, 5),
    QColor(155, 100, 123),
}};

int randomByte()
{
    // The top 8 of 32 random bits give 0..255.
    return static_cast<int>(QRandomGenerator::global()->generate() >> 24);
}

} // namespace

ColorPalette& colorPaletteInstance()
{
    static ColorPalette g_palette;
    return g_palette;
}

void ColorPalette::fillColorPalette(int count)
{
    channelPalette.clear();
    for (int i = 0; i < count; ++i) {
        const int r = randomByte();
        const int g = randomByte();
        const int b = randomByte();
        channelPalette.insert(i, QColor(r, g, b, 255));
    }
    // Runs after the random fill so that the fixed colours win: a count of 20 leaves keys 16..19
    // random, and a count of 4 still yields 16 entries.
    for (int i = 0; i < static_cast<int>(g_fixedColors.size()); ++i)
        channelPalette.insert(i, g_fixedColors[static_cast<size_t>(i)]);
}

QColor ColorPalette::paletteColor(int key)
{
    if (channelPalette.isEmpty())
        return channelPalette[0];
    const int last = channelPalette.size() - 1;
    return channelPalette.value(qBound(0, key, last));
}
