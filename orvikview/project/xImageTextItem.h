// A device icon on the project canvas: its picture with its label below, reporting its moves
// and releases.
#pragma once

#include <QGraphicsItem>
#include <QObject>
#include <QPixmap>
#include <QPointF>
#include <QRectF>
#include <QString>

class xImageTextItem : public QObject, public QGraphicsItem
{
    Q_OBJECT
    Q_INTERFACES(QGraphicsItem)

public:
    xImageTextItem(const QRectF& rect, const QPixmap& pixmap, const QString& text, QGraphicsItem* parent = nullptr);
    ~xImageTextItem() override;

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

    QString text() const { return m_text; }
    void setText(const QString& text);
    QPixmap pixmap() const { return m_pixmap; }
    // The band of the label: the lower 30 % of the rectangle.
    QRectF labelRect() const;

signals:
    void onsig_moving(xImageTextItem* item, QPointF pos);
    void onsig_mouse_release(xImageTextItem* item, QPointF pos);

protected:
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;

private:
    int m_flags = Qt::AlignHCenter | Qt::AlignVCenter;
    QString m_text;
    QPixmap m_pixmap;
    QRectF m_rect;
};
