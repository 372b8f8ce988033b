// Value <-> pixel mapping of the channel fader, its level meter and its dB scale.
#include "orvikview/controls/FaderMapping.h"

#include <algorithm>
#include <cmath>

namespace FaderMapping {

namespace {

// Converts between levels and pixels for the fader and meter, chooses the scale marks and formats
// their texts. The functions keep no state; this check guards the divisions by the range in the
// drawing functions, which fall back to the bottom pixel. dbToY and yToDb must change together, or
// a dragged knob would jump away from the pointer.
bool usableRange(double lo, double hi)
{
    return std::isfinite(lo) && std::isfinite(hi) && lo != hi;
}

bool near(double a, double b)
{
    return std::fabs(a - b) < 1e-6;
}

} // namespace

double dbToY(double db, double dbMin, double dbMax, double top, double bottom)
{
    if (!usableRange(dbMin, dbMax))
        return bottom;
    const double t = (db - dbMin) / (dbMax - dbMin);
    // Maps t in 0..1 to travel in 0..1. For -30 dB in -60..0, t is 0.5 and f is 0.24, so on a slot
    // from 0 to 100 the knob sits at y = 76.
    const double f = (std::pow(10.0, t) - 1.0) / 9.0;
    const double y = top + (1.0 - f) * (bottom - top);
    return std::isfinite(y) ? y : bottom;
}

double yToDb(double y, double top, double bottom, double dbMin, double dbMax)
{
    const double frac = (y - top) / (bottom - top);
    const double v = dbMin + (dbMax - dbMin) * std::log10(10.0 - 9.0 * frac);
    // std::min/std::max would let NaN through (or turn it into dbMax): test it first.
    if (!std::isfinite(v))
        return std::isinf(v) && v > 0 ? dbMax : dbMin;
    return std::max(std::min(v, dbMax), dbMin);
}

double meterY(double vol, double volMin, double volMax, double top, double bottom)
{
    if (!usableRange(volMin, volMax) || !std::isfinite(vol))
        return bottom;
    const double y = top + (1.0 - (vol - volMin) / (volMax - volMin)) * (bottom - top);
    // std::clamp needs its lower bound first, hence the min and max for a slot given upside down.
    return std::clamp(y, std::min(top, bottom), std::max(top, bottom));
}

bool meterTextShown(double vol, double volMin, double volMax)
{
    return usableRange(volMin, volMax) && std::isfinite(vol) && std::fabs(vol - volMin) > 1e-6 &&
           std::fabs(vol - volMax) > 1e-6;
}

std::vector<double> scaleMarks(double dbMin, double dbMax, int widgetHeight)
{
    std::vector<double> marks;
    if (!std::isfinite(dbMin) || !std::isfinite(dbMax) || dbMin > dbMax)
        return marks;
    // Bounds the loop below for very wide ranges.
    if (dbMax - dbMin > kMaxScaleSteps) {
        marks = {dbMin, dbMax};
        return marks;
    }
    const bool full = widgetHeight >= kFullScaleHeight;
    const int steps = int(std::floor(dbMax - dbMin));
    for (int i = 0; i <= steps; ++i) {
        const double v = dbMin + i;
        bool shown = false;
        if (full) {
            for (double at : {dbMin, dbMax, 0.0, -10.0, -25.0, -40.0, -60.0})
                shown = shown || near(v, at);
        } else {
            // The last test picks the final 1 dB step: for -60..12 the marks are -60, 0 and 12.
            shown = i == 0 || near(v, 0.0) || v + 1.0 > dbMax;
        }
        if (shown)
            marks.push_back(v);
    }
    return marks;
}

QString numberText(double v)
{
    return QString::number(v, 'g', 6);
}

bool markIsMinusInfinity(double db)
{
    return near(db, -90.0);
}

QString markText(double db)
{
    if (markIsMinusInfinity(db))
        return QStringLiteral("-∞");
    return (db >= 0 ? QStringLiteral("+") : QString()) + numberText(db);
}

QString valueText(double db)
{
    QString text = QString::number(db, 'f', 1);
    // A value such as -0.04 rounds to "-0.0", so the sign is removed after formatting.
    if (text == QLatin1String("-0.0"))
        text = QStringLiteral("0.0");
    return text;
}

} // namespace FaderMapping
