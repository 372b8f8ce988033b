// Value <-> pixel mapping of the frequency-response view: a pure value, no widget.
//
// Across: log frequency, 20 Hz at the plot's left edge to 20 kHz at its right edge. Up: linear
// dB, maxDb at the top edge to minDb at the bottom edge. The view takes one axis from the plot
// rectangle and the dB range when it paints and at each mouse event, so a picture and the
// handles under the mouse always agree.
#pragma once

#include <QPointF>
#include <QRectF>

class ResponseAxis
{
public:
    static constexpr double kLowHz = 20.0;
    static constexpr double kHighHz = 20000.0;

    ResponseAxis() = default;
    ResponseAxis(const QRectF& plot, double minDb, double maxDb);

    // The formulas as they stand: x(f) = left + width * log10(f / 20) / 3 and
    // y(dB) = top + (bottom - top) * (1 - (dB - minDb) / (maxDb - minDb)), and their inverses.
    // A frequency of 0 or below (or NaN) has no x (-inf or NaN), and an empty plot or range no
    // inverse; map such values through the edge rules below, and the mouse only on a plot of some
    // size with a usable range.
    double xOfFreq(double f) const;
    double yOfDb(double db) const;
    double freqOfX(double x) const;
    double dbOfY(double y) const;

    // Edge rules of the view.
    // The frequency a handle is drawn at: device data may hold 0, negative or non-finite values;
    // +inf sits at 20 kHz, every other one of them at 20 Hz. Finite positive values stay as they are.
    static double shownFreq(double f);
    // A drawn level limited to [minDb, maxDb]; NaN (which a clamp lets through) at minDb.
    double clampDb(double v) const;
    // Centre of a handle: x of shownFreq(freq); y of the gain, or of minDb when it is not finite
    // (a finite gain beyond the range is not limited: the handle leaves the plot).
    QPointF handleCentre(double freq, double gain) const;
    // Where a drag puts a band: the frequency under x limited to 20 Hz .. 20 kHz, the level under
    // y limited to [minDb, maxDb].
    double dragFreq(double x) const;
    double dragDb(double y) const;

    // Accessors
    const QRectF& plot() const { return m_plot; }
    double minDb() const { return m_minDb; }
    double maxDb() const { return m_maxDb; }

private:
    QRectF m_plot;
    double m_minDb = -16;
    double m_maxDb = 12;
};
