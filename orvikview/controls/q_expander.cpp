// Painted downward-expander transfer curve with draggable threshold and ratio handles.
#include "orvikview/controls/q_expander.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

using namespace TransferCurve;

// Supplies the expander's part of the curve editor: where the curve starts and ends, where the
// ratio handle sits and which ratio a mouse position means. The curve starts in the top right
// corner and ends at the input level where it meets the bottom edge; that foot also carries the
// ratio handle. The grid has cells of whole pixels.
q_expander::q_expander(QWidget* parent) : TransferCurveEditor(parent, QColor(180, 180, 180, 150)) {}

int q_expander::gridCells(double minDb, double step)
{
    const double n = std::fabs(minDb) / step;
    // Written as a negation so that NaN (0 / 0) also gives 1, since paintGrid divides by the
    // result. For -50 and a step of 20, n is 2.5 and 2 cells are drawn.
    if (!(n >= 1))
        return 1;
    return int(std::min(n, double(kMaxGridLines)));
}

double q_expander::bottomInput() const
{
    return expanderBottomInput(m_threshold, m_ratio, m_minDb, m_maxRatio);
}

QPointF q_expander::curveStart(const Plot& pl) const
{
    return QPointF(pl.right, pl.top);
}

QPointF q_expander::curveEnd(const Plot& pl) const
{
    return QPointF(xOf(bottomInput(), pl, m_minDb), pl.bottom);
}

QPointF q_expander::ratioAnchor(const Plot& pl) const
{
    return curveEnd(pl);
}

std::optional<double> q_expander::ratioAt(const QPointF& at, const Plot& pl) const
{
    // Keeps the distance between handle and pointer, so the handle does not jump: centre 100, last
    // mouse 103 and now 110 give 107.
    const double x = at.x() + m_ratioHandle.center().x() - m_lastMouseX;
    return expanderRatio(m_threshold, levelAtX(x, pl, m_minDb), m_minDb, m_maxRatio);
}

void q_expander::paintGrid(QPainter& p)
{
    const Plot pl = plot();
    const int n = gridCells(m_minDb, m_gridStep);
    // Truncated: 4 cells over 301 pixels are 75 wide, and the last line falls at 300.
    const int dx = m_plot.width() / n;
    const int dy = m_plot.height() / n;
    const int labelDx = int(0.8 * m_margin);
    const int labelDy = int(0.1 * m_margin);
    const int xLabelDx = int(0.35 * m_margin);
    const int xLabelDy = int(0.5 * m_margin);
    const int rightInset = int(0.17 * m_margin) - 3;
    QFont f = p.font();
    f.setPixelSize(13);
    f.setBold(true);
    p.setFont(f);
    p.setPen(QPen(m_gridColor, 1));
    for (int i = 0; i <= n; ++i) {
        const double x = pl.left + i * dx;
        p.drawLine(QPointF(x, pl.top), QPointF(x, pl.bottom - 1));
        p.drawText(QPointF(x - xLabelDx, pl.bottom - 1 + xLabelDy), gridLabel(m_minDb + i * m_gridStep, false));
    }
    for (int i = 0; i <= n; ++i) {
        const double y = pl.top + i * dy;
        p.drawLine(QPointF(pl.left, y), QPointF(pl.right - rightInset, y));
        p.drawText(QPointF(pl.left - labelDx, y + labelDy), gridLabel(-(i * m_gridStep), true));
    }
}
