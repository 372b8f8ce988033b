// Project canvas gestures.
#include "orvikview/project/xGraphicsView.h"

#include "orvikview/project/GuiKey.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QMimeData>
#include <QMouseEvent>
#include <QWheelEvent>

#include <algorithm>

namespace {
// Turns mouse, wheel and drag events on the canvas into signals, panning and zoom. A press decides
// the gesture: over an item it is reported and, with the left button, later moves go to the base
// view; on empty space it fixes an anchor that mouseMoveEvent centres on until the release clears
// both flags. Drops pass two gates, on entering and on dropping, before their bytes are emitted
// with a scene position.
const QString kPlain = QStringLiteral("text/plain");
}

xGraphicsView::xGraphicsView(QWidget* parent) : QGraphicsView(parent)
{
    setRenderHint(QPainter::Antialiasing, false);
    setDragMode(QGraphicsView::RubberBandDrag);
    setAcceptDrops(true);
    // The view does not save the painter around each item, so whatever an item's paint leaves set
    // carries over to the items painted after it.
    setOptimizationFlag(QGraphicsView::DontSavePainterState);
    setViewportUpdateMode(QGraphicsView::SmartViewportUpdate);
    setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
}

xGraphicsView::~xGraphicsView() = default;

// The view's transform goes along because the scene needs it to hit items that ignore
// transformations; without a scene the answer is null.
QGraphicsItem* xGraphicsView::topItemAt(const QPoint& viewPos) const
{
    return scene() == nullptr ? nullptr : scene()->itemAt(mapToScene(viewPos), transform());
}

void xGraphicsView::mousePressEvent(QMouseEvent* event)
{
    // The base view runs first so that the scene can hand the mouse to the item; without that, the
    // moves forwarded later would not drag it.
    QGraphicsView::mousePressEvent(event);
    if (QGraphicsItem* item = topItemAt(event->pos()); item != nullptr) {
        if (event->button() == Qt::LeftButton) {
            m_itemPressed = true;
            emit sigPressedItem(item, item->data(GuiKey::dataRole));
        } else {
            emit sigRightPressedItem(item);
        }
        return;
    }
    // The anchor is the scene point at the viewport's centre (at scale 1), so a drag of d
    // pixels centres the view d pixels the other way.
    m_panning = true;
    m_itemPressed = false;
    m_panAnchor =
        mapToScene(event->pos()) - QPointF(event->pos()) + QPointF(viewport()->width() / 2, viewport()->height() / 2);
    m_pressPos = event->pos();
}

void xGraphicsView::mouseMoveEvent(QMouseEvent* event)
{
    if (m_itemPressed) {
        QGraphicsView::mouseMoveEvent(event);
        return;
    }
    // Moves without a press on empty space never reach the base view: no hover, no rubber band.
    if (!m_panning)
        return;
    setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
    const QPointF moved = QPointF(event->pos()) - m_pressPos;
    // Each position is computed from the press, not from the previous move, so rounding does not
    // add up. In an 800 x 600 viewport with the scene origin at its top left, a press at (100,
    // 100) gives the anchor (400, 300); moving to (130, 100) centres on (370, 300).
    centerOn(m_panAnchor.x() - moved.x(), m_panAnchor.y() - moved.y());
}

void xGraphicsView::mouseReleaseEvent(QMouseEvent* event)
{
    QGraphicsView::mouseReleaseEvent(event);
    m_panning = false;
    m_itemPressed = false;
}

// Sets neither gesture flag, so moves while the second click is held neither pan nor drag.
void xGraphicsView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (QGraphicsItem* item = topItemAt(event->pos()); item != nullptr && event->button() == Qt::LeftButton)
        emit sigSelecttedItem(item->data(GuiKey::dataRole));
    QGraphicsView::mouseDoubleClickEvent(event);
}

void xGraphicsView::wheelEvent(QWheelEvent* event)
{
    if (!(event->modifiers() & Qt::ControlModifier)) {
        QGraphicsView::wheelEvent(event);
        return;
    }
    event->accept();
    // Touchpads send horizontal-only events: those do not zoom.
    const int delta = event->angleDelta().y();
    if (delta == 0)
        return;
    const double current = transform().m11();
    // At 9.9 a step up wants 10.098 and is clamped to 10, so the factor becomes about 1.0101; at
    // 10 the wanted scale equals the current one and nothing happens.
    const double wanted = std::clamp(current * (delta > 0 ? 1.02 : 0.98), kMinScale, kMaxScale);
    if (current <= 0 || wanted == current)
        return;
    setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
    const double factor = wanted / current;
    scale(factor, factor);
}

void xGraphicsView::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasFormat(kPlain))
        event->acceptProposedAction();
    else
        event->ignore();
}

// Accepts without asking the scene, as the base handler would need an item that accepts drops
// under the cursor.
void xGraphicsView::dragMoveEvent(QDragMoveEvent* event)
{
    event->acceptProposedAction();
}

void xGraphicsView::dropEvent(QDropEvent* event)
{
    if (!event->mimeData()->hasFormat(kPlain)) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    emit sigHasDropPlainData(event->mimeData()->data(kPlain), mapToScene(event->pos()));
}
