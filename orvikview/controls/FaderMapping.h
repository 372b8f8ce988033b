// Value <-> pixel mapping of the channel fader, its level meter and its dB scale; pure functions.
#pragma once

#include <QString>

#include <vector>

namespace FaderMapping {

// Level in dB to a y between top (dbMax) and bottom (dbMin) on a logarithmic travel: half the
// range sits in the lowest 24 % of it. An empty or non-finite range, or a non-finite level,
// gives the bottom, so no NaN ever reaches the painter.
double dbToY(double db, double dbMin, double dbMax, double top, double bottom);

// The inverse, for dragging: y to a level limited to [dbMin, dbMax]. A position so far below
// the travel that the logarithm is undefined (and any other non-finite result) gives dbMin.
double yToDb(double y, double top, double bottom, double dbMin, double dbMax);

// Top edge of the meter fill in a slot from top to bottom (linear). Values outside the range
// are clipped to the slot; an empty or non-finite range gives the bottom (an empty meter).
double meterY(double vol, double volMin, double volMax, double top, double bottom);

// Whether the meter value is written beside the fill: not at either end of its range.
bool meterTextShown(double vol, double volMin, double volMax);

// Levels that get a scale mark on a strip of the given pixel height: 1 dB steps from dbMin,
// filtered by height (tall strips: the ends, 0, -10, -25, -40, -60; short ones: the ends and 0).
// A non-finite range gives none; a range of more than kMaxScaleSteps steps only its ends.
constexpr int kMaxScaleSteps = 2000;
constexpr int kFullScaleHeight = 286;
std::vector<double> scaleMarks(double dbMin, double dbMax, int widgetHeight);

// Texts: a number in the general format with up to 6 significant digits ("-12", "35", "0.5").
QString numberText(double v);
// A scale label: "+" in front of levels >= 0 ("+0", "+12"); -90 is written "-∞".
QString markText(double db);
bool markIsMinusInfinity(double db);
// The value band: one decimal, and "-0.0" is shown as "0.0".
QString valueText(double db);

} // namespace FaderMapping
