// Painted transfer curve of a dynamics block: what both editors share.
#include "orvikview/controls/TransferCurveEditor.h"

#include "orvikview/app/kit/GuiLog.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

using namespace TransferCurve;

// Draws a three-point level curve and turns mouse drags on its two handles into threshold and
// ratio values. Setters store a value and schedule a repaint; paintEvent() then has layout()
// derive the plot and handle rectangles that the mouse code tests against, so before the first
// paint there is nothing to grab. Each applied drag move emits its value with pressed true, and
// the release emits once more with false.
TransferCurveEditor::TransferCurveEditor(QWidget* parent, const QColor& gridColor)
    : QWidget(parent), m_gridColor(gridColor)
{
    setMouseTracking(true);
}

QString TransferCurveEditor::logName() const
{
    return QString::fromLatin1(metaObject()->className());
}

void TransferCurveEditor::setThreshold(double db)
{
    m_threshold = db;
    update();
}

void TransferCurveEditor::setRatio(double ratio)
{
    // An unusable ratio is reported but still stored, so ratio() returns it as given; setMinDb()
    // and setGridStep() refuse bad values instead.
    if (!ratioUsable(ratio))
        GuiLog::warn(
            QStringLiteral("%1: ratio %2 is drawn limited to 1..%3").arg(logName()).arg(ratio).arg(m_maxRatio));
    m_ratio = ratio;
    update();
}

void TransferCurveEditor::setMinDb(double db)
{
    if (!std::isfinite(db) || !(db < 0)) {
        GuiLog::warn(QStringLiteral("%1: axis bottom %2 dB refused, kept %3 dB").arg(logName()).arg(db).arg(m_minDb));
        return;
    }
    m_minDb = db;
    update();
}

void TransferCurveEditor::setGridStep(double db)
{
    if (!std::isfinite(db) || !(db > 0)) {
        GuiLog::warn(QStringLiteral("%1: grid step %2 dB refused, kept %3 dB").arg(logName()).arg(db).arg(m_gridStep));
        return;
    }
    m_gridStep = db;
    update();
}

void TransferCurveEditor::setBackgroundColor(const QColor& c)
{
    m_backgroundColor = c;
    update();
}
void TransferCurveEditor::setGridColor(const QColor& c)
{
    m_gridColor = c;
    update();
}
void TransferCurveEditor::setCurveColor(const QColor& c)
{
    m_curveColor = c;
    update();
}

void TransferCurveEditor::layout()
{
    const QRect r = rect();
    // QRect corners are inclusive: a 200 pixel wide widget with a margin of 10 has right() 199, so
    // the plot spans 10 to 189, 180 pixels.
    m_plot =
        QRect(QPoint(r.left() + m_margin, r.top() + m_margin), QPoint(r.right() - m_margin, r.bottom() - m_margin));
    const Plot pl = plot();
    // The same level gives both x and y, which keeps this handle where output equals input.
    m_thHandle = handleRect(QPointF(xOf(m_threshold, pl, m_minDb), yOf(m_threshold, pl, m_minDb)), m_margin);
    m_ratioHandle = handleRect(ratioAnchor(pl), m_margin);
}

void TransferCurveEditor::paintEvent(QPaintEvent*)
{
    m_canvas = QPixmap(size());
    m_canvas.fill(Qt::transparent);
    {
        // This painter sits in an inner block so that it has finished with the pixmap before the
        // widget's painter draws from it.
        QPainter p(&m_canvas);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_backgroundColor);
        p.drawRect(rect());
        layout();
        paintGrid(p);

        const Plot pl = plot();
        const QPointF points[] = {
            curveStart(pl),
            QPointF(xOf(m_threshold, pl, m_minDb), yOf(m_threshold, pl, m_minDb)),
            curveEnd(pl),
        };
        p.setPen(QPen(m_curveColor, 2.0));
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(points, 3);
        paintHandle(p, m_thHandle, kThresholdPen);
        if (ratioShown())
            paintHandle(p, m_ratioHandle, Qt::red);
    }
    QPainter w(this);
    w.drawPixmap(0, 0, m_canvas);
}

void TransferCurveEditor::mousePressEvent(QMouseEvent* event)
{
    if (m_focusOnPress)
        setFocus();
    const QPointF at = event->localPos();
    if (ratioShown() && m_ratioHandle.contains(at)) {
        // Where the two handles coincide the threshold is the one that can still move.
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

void TransferCurveEditor::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF at = event->localPos();
    const Plot pl = plot();
    if (m_thDragging) {
        // The move is added to the handle's centre, so grabbing it off centre causes no jump:
        // centre 100, press at 103, move to 105 gives 102.
        const double y = at.y() + m_thHandle.center().y() - m_lastMouseY;
        m_lastMouseX = at.x();
        m_lastMouseY = at.y();
        m_threshold = thresholdAtY(y, pl, m_minDb);
        layout(); // the next move starts from the handle's new place even before a repaint
        update();
        emitThreshold(m_threshold, true);
    } else if (m_ratioDragging) {
        // Unlike the threshold, the ratio comes from the absolute pointer position; without a
        // result the ratio, the drag origin and the cursor all stay as they are.
        const std::optional<double> r = ratioAt(at, pl);
        if (!r)
            return;
        m_lastMouseX = at.x();
        m_lastMouseY = at.y();
        m_ratio = *r;
        layout();
        update();
        emitRatio(m_ratio, true);
    }
    updateCursor(at);
}

void TransferCurveEditor::mouseReleaseEvent(QMouseEvent* event)
{
    // A press and release without a move also ends here, emitting the unchanged value with pressed
    // false.
    if (m_thDragging)
        emitThreshold(m_threshold, false);
    if (m_ratioDragging)
        emitRatio(m_ratio, false);
    m_thDragging = false;
    m_ratioDragging = false;
    setCursor(Qt::ArrowCursor);
    QWidget::mouseReleaseEvent(event);
}

void TransferCurveEditor::updateCursor(const QPointF& at)
{
    const bool over = m_thHandle.contains(at) || m_ratioHandle.contains(at);
    setCursor(over ? Qt::SizeAllCursor : Qt::ArrowCursor);
}
