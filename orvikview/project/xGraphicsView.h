// The project canvas: reports presses and double-clicks on items with their data, pans when
// dragged on empty space, zooms with Ctrl and the wheel, and reports dropped device types.
#pragma once

#include <QByteArray>
#include <QGraphicsView>
#include <QPointF>
#include <QVariant>

class QGraphicsItem;

class xGraphicsView : public QGraphicsView
{
    Q_OBJECT

public:
    // Bounds of the zoom; each Ctrl+wheel step scales by 1.02 or 0.98 within them.
    static constexpr double kMinScale = 0.1;
    static constexpr double kMaxScale = 10.0;

    explicit xGraphicsView(QWidget* parent = nullptr);
    ~xGraphicsView() override;

signals:
    void sigHasDropPlainData(QByteArray data, QPointF scenePos);
    void sigPressedItem(QGraphicsItem* item, QVariant data);
    void sigSelecttedItem(QVariant data);
    void sigRightPressedItem(QGraphicsItem* item);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QGraphicsItem* topItemAt(const QPoint& viewPos) const;

    // --- one gesture ---
    bool m_panning = false;     // a press on empty space is being dragged
    bool m_itemPressed = false; // the last left press hit an item
    QPointF m_panAnchor;        // scene point centred when the drag has not moved
    QPointF m_pressPos;         // view position of that press
};
