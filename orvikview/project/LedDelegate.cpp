// Project-tree rows with a device get a small round LED in the device's state colour.
#include "orvikview/project/LedDelegate.h"

#include "orvikview/project/GuiKey.h"

#include <QPainter>
#include <QRadialGradient>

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
    return QRect(row.right() - 20, row.top() + (row.height() - 12) / 2, 12, 12);
}

void LedDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyledItemDelegate::paint(painter, option, index);
    const QVariant data = index.data(GuiKey::dataRole);
    if (data.userType() != qMetaTypeId<GuiKey::treeNodeData>())
        return;
    const GuiKey::treeNodeData node = data.value<GuiKey::treeNodeData>();
    if (!node.header)
        return;

    const QRect led = ledRect(option.rect);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setBrush(QBrush(ledColor(node.header->stat, m_blink), Qt::SolidPattern));
    painter->setPen(QPen(Qt::black));
    painter->drawEllipse(led);
    QRadialGradient shine(QRectF(led).center(), 6);
    shine.setColorAt(0, QColor(255, 255, 255, 150));
    shine.setColorAt(1, QColor(Qt::transparent));
    painter->setBrush(shine);
    painter->drawEllipse(led.adjusted(2, 2, -2, -2));
    painter->restore();
}
