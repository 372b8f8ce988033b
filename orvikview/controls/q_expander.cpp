// Painted downward-expander transfer curve with draggable threshold and ratio handles.
#include "orvikview/controls/q_expander.h"

#include "orvikview/app/kit/GuiLog.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

using namespace TransferCurve;

q_expander::q_expander(QWidget* parent) : QWidget(parent)
{
    setMouseTracking(true);
}

void q_expander::setThreshold(double db)
{
    m_threshold = db;
    update();
}

void q_expander::setRatio(double ratio)
{
    if (!ratioUsable(ratio))
        GuiLog::warn(QStringLiteral("q_expander: ratio %1 is drawn limited to 1..%2").arg(ratio).arg(m_maxRatio));
    m_ratio = ratio;
    update();
}

void q_expander::setMinDb(double db)
{
    if (!std::isfinite(db) || !(db < 0)) {
        GuiLog::warn(QStringLiteral("q_expander: axis bottom %1 dB refused, kept %2 dB").arg(db).arg(m_minDb));
        return;
    }
    m_minDb = db;
    update();
}

void q_expander::setGridStep(double db)
{
    if (!std::isfinite(db) || !(db > 0)) {
        GuiLog::warn(QStringLiteral("q_expander: grid step %1 dB refused, kept %2 dB").arg(db).arg(m_gridStep));
        return;
    }
    m_gridStep = db;
    update();
}

void q_expander::setBackgroundColor(const QColor& c)
{
    m_backgroundColor = c;
    update();
}
void q_expander::setGridColor(const QColor& c)
{
    m_gridColor = c;
    update();
}
void q_expander::setCurveColor(const QColor& c)
{
    m_curveColor = c;
    update();
}

int q_expander::gridCells(double minDb, double step)
{
    const double n = std::fabs(minDb) / step;
    if (!(n >= 1))
        return 1;
    return int(std::min(n, double(kMaxGridLines)));
}

double q_expander::bottomInput() const
{
    return expanderBottomInput(m_threshold, m_ratio, m_minDb, m_maxRatio);
}

void q_expander::layout()
{
    const QRect r = rect();
    m_plot =
        QRect(QPoint(r.left() + m_margin, r.top() + m_margin), QPoint(r.right() - m_margin, r.bottom() - m_margin));
    const Plot pl = plot();
    m_thHandle = handleRect(QPointF(xOf(m_threshold, pl, m_minDb), yOf(m_threshold, pl, m_minDb)), m_margin);
    m_ratioHandle = handleRect(QPointF(xOf(bottomInput(), pl, m_minDb), pl.bottom), m_margin);
}

void q_expander::paintEvent(QPaintEvent*)
{
    m_canvas = QPixmap(size());
    m_canvas.fill(Qt::transparent);
    {
        QPainter p(&m_canvas);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_backgroundColor);
        p.drawRect(rect());
        layout();
        paintGrid(p);

        const Plot pl = plot();
        const QPointF points[] = {
            QPointF(pl.right, pl.top),
            QPointF(xOf(m_threshold, pl, m_minDb), yOf(m_threshold, pl, m_minDb)),
            QPointF(xOf(bottomInput(), pl, m_minDb), pl.bottom),
        };
        p.setPen(QPen(m_curveColor, 2.0));
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(points, 3);
        paintHandle(p, m_thHandle, kThresholdPen);
        paintHandle(p, m_ratioHandle, Qt::red);
    }
    QPainter w(this);
    w.drawPixmap(0, 0, m_canvas);
}

void q_expander::paintGrid(QPainter& p)
{
    const Plot pl = plot();
    const int n = gridCells(m_minDb, m_gridStep);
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

void q_expander::mousePressEvent(QMouseEvent* event)
{
    const QPointF at = event->localPos();
    if (m_ratioHandle.contains(at)) {
        // Where the two handles coincide the threshold is the one taken.
        if (m_ratioHandle == m_thHandle)
            m_thDragging = true;
        else
            m_ratioDragging = true;
    } else if (m_thHandle.contains(at)) {
        m_thDragging = true;
    }
    if (m_thDragging || m_ratioDragging) {
        m_lastMouseX = at.x();
        m_lastMouseY = at.y();
    }
    QWidget::mousePressEvent(event);
}

void q_expander::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF at = event->localPos();
    const Plot pl = plot();
    if (m_thDragging) {
        const double y = at.y() + m_thHandle.center().y() - m_lastMouseY;
        m_lastMouseX = at.x();
        m_lastMouseY = at.y();
        m_threshold = thresholdAtY(y, pl, m_minDb);
        layout(); // the next move starts from the handle's new place even before a repaint
        update();
        emit sig_th_changed(m_threshold, true);
    } else if (m_ratioDragging) {
        const double x = at.x() + m_ratioHandle.center().x() - m_lastMouseX;
        const std::optional<double> r = expanderRatio(m_threshold, levelAtX(x, pl, m_minDb), m_minDb, m_maxRatio);
        if (!r)
            return;
        m_lastMouseX = at.x();
        m_lastMouseY = at.y();
        m_ratio = *r;
        layout();
        emit sig_ratio_changed(m_ratio, true);
        update();
    }
    updateCursor(at);
}

void q_expander::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_thDragging)
        emit sig_th_changed(m_threshold, false);
    if (m_ratioDragging)
        emit sig_ratio_changed(m_ratio, false);
    m_thDragging = false;
    m_ratioDragging = false;
    setCursor(Qt::ArrowCursor);
    QWidget::mouseReleaseEvent(event);
}

void q_expander::updateCursor(const QPointF& at)
{
    const bool over = m_thHandle.contains(at) || m_ratioHandle.contains(at);
    setCursor(over ? Qt::SizeAllCursor : Qt::ArrowCursor);
}
