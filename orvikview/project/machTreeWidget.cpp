// Device-type tree with drags of model items.
#include "orvikview/project/machTreeWidget.h"

#include "orvikview/app/kit/GuiTables.h"
#include "orvikview/project/GuiKey.h"
#include "orvikview/project/ProjectResources.h"

#include <QBrush>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QIcon>
#include <QMimeData>

// Shows families with their models and lets a model be dragged out as encoded text. m_types
// mirrors the tree: it finds an item by its words, and addTypePair and removeTypePair change both
// together. The data stored on an item decides what a drag may carry, since a family holds a plain
// string and a model holds a type pair. Drags of plain text are accepted while they hover over the
// tree, but a drop is refused.
machTreeWidget::machTreeWidget(QWidget* parent) : QTreeWidget(parent)
{
    initProjectResources();
    GuiKey::registerMetaTypes();
    setObjectName(QStringLiteral("machTreeWidget"));
    setHeaderHidden(true);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
}

machTreeWidget::~machTreeWidget() = default;

void machTreeWidget::addTypePair(const QString& ty1, const QString& ty2)
{
    // The pair, not the model alone: one model may be served under two families.
    if (hasTypePair(ty1, ty2))
        return;
    // The lookup creates an empty entry for an unknown family; its null typeItem shows that the
    // tree item is still to be made. Later models of the family skip that step.
    TypeEntry& entry = m_types[ty1];
    if (entry.typeItem == nullptr) {
        entry.typeItem = new QTreeWidgetItem();
        entry.typeItem->setText(0, ty1);
        entry.typeItem->setForeground(0, QBrush(m_textColor, Qt::SolidPattern));
        entry.typeItem->setIcon(0, QIcon(iconDeviceList));
        entry.typeItem->setData(0, GuiKey::dataRole, ty1);
        addTopLevelItem(entry.typeItem);
    }
    auto* model = new QTreeWidgetItem();
    model->setText(0, ty2);
    model->setForeground(0, QBrush(m_textColor, Qt::SolidPattern));
    model->setData(0, GuiKey::dataRole, QVariant::fromValue(GuiKey::mtypePair{ty1, ty2}));
    entry.typeItem->addChild(model);
    entry.models[ty2] = model;
    expandAll();
}

bool machTreeWidget::hasModel(const QString& ty2) const
{
    for (const TypeEntry& entry : m_types)
        if (entry.models.contains(ty2))
            return true;
    return false;
}

bool machTreeWidget::hasTypePair(const QString& ty1, const QString& ty2) const
{
    const auto found = m_types.find(ty1);
    return found != m_types.end() && found->models.contains(ty2);
}

void machTreeWidget::removeTypePair(const QString& ty1, const QString& ty2)
{
    const auto found = m_types.find(ty1);
    if (found == m_types.end())
        return;
    TypeEntry& entry = found.value();
    // take gives null for a model that is not listed, and then nothing is deleted. Otherwise the
    // map entry is gone before the item is, so no dead pointer stays behind.
    if (QTreeWidgetItem* model = entry.models.take(ty2); model != nullptr) {
        if (entry.typeItem != nullptr)
            entry.typeItem->removeChild(model);
        delete model;
    }
    // The family stays as long as another model is left under it.
    if (!entry.models.isEmpty())
        return;
    if (entry.typeItem != nullptr) {
        const int top = indexOfTopLevelItem(entry.typeItem);
        if (top >= 0)
            takeTopLevelItem(top);
        delete entry.typeItem;
    }
    // This comes last, because entry refers to the value that is erased here.
    m_types.erase(found);
}

void machTreeWidget::startDrag(Qt::DropActions supportedActions)
{
    (void)supportedActions;
    QTreeWidgetItem* item = currentItem();
    if (item == nullptr)
        return; // no model under the press: nothing to carry
    const QVariant data = item->data(0, GuiKey::dataRole);
    // The check is on the stored type, so the text of an item plays no part in it.
    if (data.userType() != qMetaTypeId<GuiKey::mtypePair>())
        return; // family items are not dragged
    auto* mime = new QMimeData();
    // The drag takes over the mime data, and Qt disposes of the drag object once it has run.
    mime->setData(QStringLiteral("text/plain"), GuiKey::encodeTypePair(data.value<GuiKey::mtypePair>()));
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    execDrag(drag);
}

void machTreeWidget::execDrag(QDrag* drag)
{
    // The result is not looked at. The stock startDrag removes the dragged rows after a completed
    // move; here the model stays in the tree and can be dragged again.
    drag->exec(Qt::MoveAction);
}

void machTreeWidget::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasFormat(QStringLiteral("text/plain")))
        event->accept();
    else
        event->ignore();
}

void machTreeWidget::dragMoveEvent(QDragMoveEvent* event)
{
    if (event->mimeData()->hasFormat(QStringLiteral("text/plain"))) {
        // The action is set before accept, which keeps the action chosen here;
        // acceptProposedAction would take the proposed one instead.
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void machTreeWidget::dropEvent(QDropEvent* event)
{
    event->ignore(); // nothing is ever dropped into the tree
}
