// Device icon of the project canvas.
#include "orvikview/project/xImageTextItem.h"

#include <QGraphicsSceneMouseEvent>
#include <QPainter>

// Shows a picture with a text over the lower part of a fixed rectangle. The rectangle never
// changes after construction, so setText needs only a repaint. Mouse handlers let the base class
// act first, so receivers of the signals see the item already moved; the position they get is in
// item coordinates.
xImageTextItem::xImageTextItem(const QRectF& rect, const QPixmap& pixmap, const QString& text, QGraphicsItem* parent)
    : QGraphicsItem(parent), m_text(text), m_pixmap(pixmap), m_rect(rect)
{
}

xImageTextItem::~xImageTextItem() = default;

QRectF xImageTextItem::boundingRect() const
{
    return m_rect;
}

void xImageTextItem::setText(const QString& text)
{
    m_text = text;
    update();
}

QRectF xImageTextItem::labelRect() const
{
    // For a rectangle at (0, 0) of 100 x 100 the band runs from (0, 70) to (100, 100).
    return QRectF(QPointF(m_rect.x(), m_rect.y() + 0.7 * m_rect.height()), m_rect.bottomRight());
}

void xImageTextItem::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget)
{
    (void)option;
    (void)widget;
    painter->save();
    painter->drawPixmap(m_rect.topLeft(), m_pixmap);
    painter->restore();
    painter->save();
    painter->setPen(Qt::gray);
    painter->drawText(labelRect(), m_flags, m_text);
    painter->restore();
}

void xImageTextItem::mouseMoveEvent(QGraphicsSceneMouseEvent* event)
{
    QGraphicsItem::mouseMoveEvent(event);
    emit onsig_moving(this, event->pos());
}

void xImageTextItem::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    QGraphicsItem::mouseReleaseEvent(event);
    emit onsig_mouse_release(this, event->pos());
}
