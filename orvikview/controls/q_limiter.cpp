// Painted compressor and limiter transfer curve with draggable threshold and ratio handles.
#include "orvikview/controls/q_limiter.h"

#include "orvikview/app/kit/GuiLog.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

using namespace TransferCurve;

q_limiter::q_limiter(QWidget* parent) : QWidget(parent)
{
    setMouseTracking(true);
}

void q_limiter::setThreshold(double db)
{
    m_threshold = db;
    update();
}

void q_limiter::setRatio(double ratio)
{
    if (!ratioUsable(ratio))
        GuiLog::warn(QStringLiteral("q_limiter: ratio %1 is drawn limited to 1..%2").arg(ratio).arg(m_maxRatio));
    m_ratio = ratio;
    update();
}

void q_limiter::setMinDb(double db)
{
    if (!std::isfinite(db) || !(db < 0)) {
        GuiLog::warn(QStringLiteral("q_limiter: axis bottom %1 dB refused, kept %2 dB").arg(db).arg(m_minDb));
        return;
    }
    m_minDb = db;
    update();
}

void q_limiter::setGridStep(double db)
{
    if (!std::isfinite(db) || !(db > 0)) {
        GuiLog::warn(QStringLiteral("q_limiter: grid step %1 dB refused, kept %2 dB").arg(db).arg(m_gridStep));
        return;
    }
    m_gridStep = db;
    update();
}

void q_limiter::setBackgroundColor(const QColor& c)
{
    m_backgroundColor = c;
    update();
}
void q_limiter::setGridColor(const QColor& c)
{
    m_gridColor = c;
    update();
}
void q_limiter::setCurveColor(const QColor& c)
{
    m_curveColor = c;
    update();
}

void q_limiter::setMode(int mode)
{
    m_mode = mode;
    update();
}

bool q_limiter::eventFilter(QObject* watched, QEvent* event)
{
    return QWidget::eventFilter(watched, event);
}

double q_limiter::endOutput() const
{
    return limiterEndOutput(m_threshold, m_ratio, compressor(), m_maxRatio);
}

void q_limiter::layout()
{
    const QRect r = rect();
    m_plot =
        QRect(QPoint(r.left() + m_margin, r.top() + m_margin), QPoint(r.right() - m_margin, r.bottom() - m_margin));
    const Plot pl = plot();
    m_thHandle = handleRect(QPointF(xOf(m_threshold, pl, m_minDb), yOf(m_threshold, pl, m_minDb)), m_margin);
    m_ratioHandle = handleRect(QPointF(pl.right, yOf(endOutput(), pl, m_minDb)), m_margin);
}

void q_limiter::paintEvent(QPaintEvent*)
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
            QPointF(pl.left, pl.bottom),
            QPointF(xOf(m_threshold, pl, m_minDb), yOf(m_threshold, pl, m_minDb)),
            QPointF(pl.right - 2, yOf(endOutput(), pl, m_minDb)),
        };
        p.setPen(QPen(m_curveColor, 2.0));
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(points, 3);
        paintHandle(p, m_thHandle, kThresholdPen);
        if (compressor())
            paintHandle(p, m_ratioHandle, Qt::red);
    }
    QPainter w(this);
    w.drawPixmap(0, 0, m_canvas);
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

void q_limiter::mousePressEvent(QMouseEvent* event)
{
    setFocus();
    const QPointF at = event->localPos();
    if (compressor() && m_ratioHandle.contains(at)) {
        // At 0 dB the two handles coincide: the threshold is the one that can still move.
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

void q_limiter::mouseMoveEvent(QMouseEvent* event)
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
        const double y = at.y() + m_ratioHandle.center().y() - m_lastMouseY;
        const std::optional<double> r = limiterRatio(m_threshold, levelAtY(y, pl, m_minDb), m_maxRatio);
        if (!r)
            return;
        m_lastMouseX = at.x();
        m_lastMouseY = at.y();
        m_ratio = *r;
        layout();
        update();
        emit sig_ratio_changed(m_ratio, true);
    }
    updateCursor(at);
}

void q_limiter::mouseReleaseEvent(QMouseEvent* event)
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

void q_limiter::updateCursor(const QPointF& at)
{
    const bool over = m_thHandle.contains(at) || m_ratioHandle.contains(at);
    setCursor(over ? Qt::SizeAllCursor : Qt::ArrowCursor);
}
