// Project-tree rows with a device get a small round LED in the device's state colour.
#include "orvikview/project/LedDelegate.h"

#include "orvikview/project/GuiKey.h"

#include <QApplication>
#include <QPaintEngine>
#include <QPainter>
#include <QRadialGradient>
#include <QStyle>
#include <QWidget>

LedDelegate::LedDelegate(QObject* parent) : QStyledItemDelegate(parent)
{
    GuiKey::registerMetaTypes();
}

QColor LedDelegate::ledColor(uint8_t stat, bool bright)
{
    switch (stat) {
        case 0: return bright ? QColor(Qt::red) : QColor(Qt::darkRed);
        case 1: return bright ? QColor(Qt::yellow) : QColor(Qt::darkYellow);
        case 2: return bright ? QColor(Qt::green) : QColor(Qt::darkGreen);
        default: return QColor(Qt::gray);
    }
}

QRect LedDelegate::ledRect(const QRect& row)
{
    // QRect::right() is left + width - 1. A row at 0,0 of 200 x 30 gives right 199, so the LED
    // starts at x 179, y 9 and ends at x 190.
    return QRect(row.right() - 20, row.top() + (row.height() - 12) / 2, 12, 12);
}

bool LedDelegate::onlyLedExposed(const QPainter* painter, const QRect& row, const QRect& ledColumn)
{
    const QPaintEngine* engine = painter->paintEngine();
    if (engine == nullptr)
        return false;
    // The system clip is in device coordinates, so the row and the column are mapped there before
    // comparing. An empty clip tells nothing about what is exposed, and the row is then painted in
    // full.
    const QRegion exposed = engine->systemClip();
    if (exposed.isEmpty())
        return false;
    const QTransform toDevice = painter->deviceTransform();
    // Cutting the clip down to this row first keeps other exposed parts of the tree from hiding
    // the fact that only the LED is due here.
    const QRect inRow = (exposed & toDevice.mapRect(row)).boundingRect();
    return !inRow.isEmpty() && toDevice.mapRect(ledColumn).contains(inRow);
}

void LedDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QVariant data = index.data(GuiKey::dataRole);
    // Rows whose data is of another type get an empty node; its null header means they are painted
    // without an LED.
    const bool device = data.userType() == qMetaTypeId<GuiKey::treeNodeData>();
    const GuiKey::treeNodeData node = device ? data.value<GuiKey::treeNodeData>() : GuiKey::treeNodeData{};
    const QRect led = ledRect(option.rect);
    const QRect ledColumn(led.left(), option.rect.top(), led.width(), option.rect.height());
    if (node.header && onlyLedExposed(painter, option.rect, ledColumn)) {
        // A blink repaints the LED column alone: the row's ground under it, not its text.
        const QWidget* widget = option.widget;
        QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &option, painter, widget);
        paintLed(painter, led, node.header->stat);
        return;
    }
    QStyledItemDelegate::paint(painter, option, index);
    if (node.header)
        paintLed(painter, led, node.header->stat);
}

void LedDelegate::paintLed(QPainter* painter, const QRect& led, uint8_t stat) const
{
    // The painter is used again after this row, so the pen, brush and render hint must not leak
    // out.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setBrush(QBrush(ledColor(stat, m_blink), Qt::SolidPattern));
    painter->setPen(QPen(Qt::black));
    painter->drawEllipse(led);
    // The QRectF centre is the true middle: for x 179 and width 12 it is 185, where
    // QRect::center() would round to 184.
    QRadialGradient shine(QRectF(led).center(), 6);
    shine.setColorAt(0, QColor(255, 255, 255, 150));
    shine.setColorAt(1, QColor(Qt::transparent));
    painter->setBrush(shine);
    painter->drawEllipse(led.adjusted(2, 2, -2, -2));
    painter->restore();
}
