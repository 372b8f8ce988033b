// Value <-> pixel mapping of the frequency-response view.
#include "orvikview/controls/ResponseAxis.h"

#include <algorithm>
#include <cmath>

// The range is stored as given: minDb must not exceed maxDb, because std::clamp in clampDb and
// dragDb requires ordered bounds, and equal values leave yOfDb dividing by zero.
ResponseAxis::ResponseAxis(const QRectF& plot, double minDb, double maxDb)
    : m_plot(plot), m_minDb(minDb), m_maxDb(maxDb)
{
}

double ResponseAxis::xOfFreq(double f) const
{
    // The divisor 3 is log10(20000 / 20), the decades shown, so 200 Hz lands one third of the way
    // across.
    return m_plot.left() + m_plot.width() * std::log10(f / 20.0) / 3.0;
}

double ResponseAxis::yOfDb(double db) const
{
    return m_plot.top() + (m_plot.bottom() - m_plot.top()) * (1.0 - (db - m_minDb) / (m_maxDb - m_minDb));
}

double ResponseAxis::freqOfX(double x) const
{
    // Same as 20 * 10^(3t) for the fraction t across the plot; halfway gives about 632 Hz.
    return 2.0 * std::pow(10.0, 3.0 * (x - m_plot.left()) / m_plot.width() + 1.0);
}

double ResponseAxis::dbOfY(double y) const
{
    return m_minDb + (m_maxDb - m_minDb) * (1.0 - (y - m_plot.top()) / (m_plot.bottom() - m_plot.top()));
}

double ResponseAxis::shownFreq(double f)
{
    if (std::isfinite(f) && f > 0.0)
        return f;
    // NaN, zero, negatives and -inf all fail the equality and take the low edge.
    return f == HUGE_VAL ? kHighHz : kLowHz;
}

double ResponseAxis::clampDb(double v) const
{
    if (std::isnan(v))
        return m_minDb;
    return std::clamp(v, m_minDb, m_maxDb);
}

QPointF ResponseAxis::handleCentre(double freq, double gain) const
{
    return {xOfFreq(shownFreq(freq)), yOfDb(std::isfinite(gain) ? gain : m_minDb)};
}

double ResponseAxis::dragFreq(double x) const
{
    return std::clamp(freqOfX(x), kLowHz, kHighHz);
}

double ResponseAxis::dragDb(double y) const
{
    return std::clamp(dbOfY(y), m_minDb, m_maxDb);
}
