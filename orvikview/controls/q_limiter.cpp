// Painted compressor and limiter transfer curve with draggable threshold and ratio handles.
#include "orvikview/controls/q_limiter.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

using namespace TransferCurve;

q_limiter::q_limiter(QWidget* parent) : TransferCurveEditor(parent, QColor(180, 180, 180, 180))
{
    m_focusOnPress = true;
}

void q_limiter::setMode(int mode)
{
    m_mode = mode;
    update();
}

double q_limiter::endOutput() const
{
    return limiterEndOutput(m_threshold, m_ratio, compressor(), m_maxRatio);
}

QPointF q_limiter::curveStart(const Plot& pl) const
{
    return QPointF(pl.left, pl.bottom);
}

QPointF q_limiter::curveEnd(const Plot& pl) const
{
    return QPointF(pl.right - 2, yOf(endOutput(), pl, m_minDb));
}

QPointF q_limiter::ratioAnchor(const Plot& pl) const
{
    return QPointF(pl.right, yOf(endOutput(), pl, m_minDb));
}

std::optional<double> q_limiter::ratioAt(const QPointF& at, const Plot& pl) const
{
    const double y = at.y() + m_ratioHandle.center().y() - m_lastMouseY;
    return limiterRatio(m_threshold, levelAtY(y, pl, m_minDb), m_maxRatio);
}

void q_limiter::paintGrid(QPainter& p)
{
    const Plot pl = plot();
    const double n = std::fabs(m_minDb) / m_gridStep;
    const int last = int(std::min(std::floor(n), double(kMaxGridLines)));
    const int labelDx = int(0.8 * m_margin);
    const int labelDy = int(0.1 * m_margin);
    const int xLabelDx = int(0.35 * m_margin);
    const int xLabelDy = int(0.5 * m_margin);
    p.setFont(font());
    for (int i = 0; i <= last; ++i) {
        const double x = pl.left + i * (m_plot.width() / n);
        p.setPen(QPen(m_gridColor, 1));
        p.drawLine(QPointF(x, pl.bottom), QPointF(x, pl.top));
        p.setPen(m_curveColor);
        p.drawText(QPointF(int(x) - xLabelDx, pl.bottom + xLabelDy), gridLabel(m_minDb + i * m_gridStep, true));
    }
    for (int i = 0; i <= last; ++i) {
        const double y = pl.top + i * (m_plot.height() / n);
        p.setPen(QPen(m_gridColor, 1));
        p.drawLine(QPointF(pl.left, y), QPointF(pl.right, y));
        p.setPen(m_curveColor);
        p.drawText(QPointF(pl.left - labelDx, int(y) + labelDy), gridLabel(-(i * m_gridStep), true));
    }
}
