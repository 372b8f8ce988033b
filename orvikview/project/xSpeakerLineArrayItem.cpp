// Line-array item: layout, painting, clicks, menu and group changes of one array.
#include "orvikview/project/xSpeakerLineArrayItem.h"

#include "common/AppConfig.h"
#include "orvikview/app/kit/MsgBox.h"
#include "orvikview/controls/ColorPalette.h"
#include "orvikview/project/ProjectResources.h"
#include "orvikview/project/dlgCopyDir.h"
#include "orvikview/project/dlgLineArraySetting.h"
#include "orvikview/project/xImageTextItem.h"

#include <QAction>
#include <QApplication>
#include <QGraphicsScene>
#include <QGraphicsSceneContextMenuEvent>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPolygonF>
#include <QTimer>

#include <algorithm>

namespace {

// Draws one array as a header above a column of units and turns clicks and menu choices into
// signals. Each unit's record in m_units holds its rectangles, bound icon, light and mute state;
// layoutUnits sets the rectangles, and painting and hit tests both read them, so the two stay
// aligned. Groups and file marks are looked up in the store under the key from arrayName. Group
// edits arrive from the grid dialog in onGroupChanged, which either announces them or puts the
// grid back.
const QString kMuteIcon = QStringLiteral(":/resource/menuicon/mute.png");
const QString kSoundIcon = QStringLiteral(":/resource/menuicon/sound.png");
const QString kLedOnIcon = QStringLiteral(":/resource/menuicon/led-red.png");
const QString kLedOffIcon = QStringLiteral(":/resource/menuicon/led-gray.png");

const QColor kCyan150(0, 255, 255, 150);
const QColor kCyan180(0, 255, 255, 180);

// Solid pens with square caps and bevel joins, as every stroke of the item.
QPen itemPen(const QColor& colour, qreal width, Qt::PenStyle style = Qt::SolidLine)
{
    return QPen(QBrush(colour), width, style, Qt::SquareCap, Qt::BevelJoin);
}

// A row's index is also the index into m_actions and the number contextMenuEvent casts to Action,
// so rows cannot be reordered on their own. The texts are UTF-8 and must be decoded with fromUtf8.
struct ActionText {
    const char* english;
    const char* chinese;
};

// In menu order: Unbind, Group, Save Params, Delete Array, Match Speakers.
const ActionText g_actionTexts[] = {
    {"Unbind", "解除绑定"},         {"Group", "分组"}, {"Save Params", "参数保存"}, {"Delete Array", "删除阵列"},
    {"Match Speakers", "匹配音箱"},
};

} // namespace

// The order matters: the menu and both dialogs must exist before initFromStore fills the grid and
// before the language setters write to the actions and the copy dialog. The count is clamped first
// because the layout and a newly created store array both use it.
xSpeakerLineArrayItem::xSpeakerLineArrayItem(adb::arrMap* store, const QString& name, int count)
    : m_store(store), m_count(std::clamp(count, 0, adb::kMaxUnits)), m_name(name)
{
    initProjectResources();
    // Registration lets the set travel as a signal argument through queued connections.
    qRegisterMetaType<std::set<int32_t>>("std::set<int32_t>");
    buildMenu();

    m_copyDlg = new dlgCopyDir();
    m_groupDlg = new dlgLineArraySetting();
    // The grid has the maximum number of cells, not m_count, so it can name units this array does
    // not have; later code filters those out.
    m_groupDlg->setCount(adb::kMaxUnits);
    connect(m_groupDlg, &dlgLineArraySetting::onsig_group_changed, this, &xSpeakerLineArrayItem::onGroupChanged);

    layoutUnits(m_count);
    initFromStore();

    if (AppConfig::instance().lang() == 1)
        setEnglishText();
    else
        setChineseText();
}

// The dialogs are created without a parent, so they are released here. deleteLater waits for the
// event loop, so a dialog still on the call stack is not destroyed under its own code.
xSpeakerLineArrayItem::~xSpeakerLineArrayItem()
{
    m_groupDlg->deleteLater();
    m_copyDlg->deleteLater();
}

// --- construction ---

void xSpeakerLineArrayItem::buildMenu()
{
    m_menu.setObjectName(QStringLiteral("m_array_menu"));
    m_menu.setStyleSheet(QStringLiteral(
        "QMenu{background-color:rgb(35,35,35); color:#BDBDBD; font: bold 10pt Microsoft YaHei;}"
        "QMenu::item:selected{background-color:rgb(35,35,35); color:rgb(255,147,7); font: bold 10pt Microsoft YaHei;}"
        "QMenu::item{background-color:rgb(35,35,35); color:#BDBDBD; font: bold 10pt Microsoft YaHei;}"));
    for (int i = 0; i < 5; ++i) {
        m_actions[i] = m_menu.addAction(QString::fromUtf8(g_actionTexts[i].english));
        m_menu.addSeparator();
    }
}

void xSpeakerLineArrayItem::initFromStore()
{
    const std::string key = arrayName();
    // An array already in the store is kept with its groups; only a missing one is created.
    if (m_store->count(key) == 0)
        adb::createArray(*m_store, key, m_count);
    // Every group, not only 0 .. count-1: a unit may sit in a group above the unit count.
    for (int g = 0; g < adb::kMaxUnits; ++g) {
        const std::set<int> members = adb::groupMembers(*m_store, key, g);
        if (!members.empty())
            m_groupDlg->setGroup(g, members);
    }
}

// Existing records are reused, so a unit keeps its icon, light and mute state when the count
// changes. The bounding rectangle changes here too, so on an item already in a scene
// prepareGeometryChange must be called before this.
void xSpeakerLineArrayItem::layoutUnits(int count)
{
    const qreal s = 0.37 * m_headerHeight;
    m_header = QRectF(0, 0, m_width, m_headerHeight);
    m_plus = QRectF(0, 0, s, s);
    m_minus = QRectF(0, m_headerHeight - s, s, s);
    m_muteAll = QRectF(m_width - s, 0, s, s);
    for (int i = 0; i < count; ++i) {
        auto& record = m_units[i];
        if (!record)
            record = std::make_shared<uiSlotData>();
        const QRectF box(0, m_headerHeight + m_gap + i * m_unitHeight, m_width, m_unitHeight);
        record->box = box;
        // In a 100 x 50 box at the origin the light covers x 0 to 18 and y 15 to 35, and the mute
        // icon x 82 to 100 and y 25 to 50. The two do not overlap, so a click hits at most one.
        record->ledRect = QRectF(QPointF(box.x(), box.y() + 0.3 * box.height()),
                                 QPointF(box.x() + 0.18 * box.width(), box.bottom() - 0.3 * box.height()));
        record->muteRect = QRectF(QPointF(box.center().x() + 0.32 * box.width(), box.center().y()), box.bottomRight());
    }
    m_bounds = QRectF(0, 0, m_width, m_headerHeight + m_gap + count * m_unitHeight);
}

void xSpeakerLineArrayItem::setEnglishText()
{
    for (int i = 0; i < 5; ++i)
        m_actions[i]->setText(QString::fromUtf8(g_actionTexts[i].english));
    m_copyDlg->setEnglishText();
}

void xSpeakerLineArrayItem::setChineseText()
{
    for (int i = 0; i < 5; ++i)
        m_actions[i]->setText(QString::fromUtf8(g_actionTexts[i].chinese));
    m_copyDlg->setChineseText();
}

// --- accessors ---

QRectF xSpeakerLineArrayItem::boundingRect() const
{
    return m_bounds;
}

// Returns null for an index without a record. The pointer is borrowed and lasts only while the
// record stays alive.
const xSpeakerLineArrayItem::uiSlotData* xSpeakerLineArrayItem::unit(int unit) const
{
    const auto found = m_units.find(unit);
    return found == m_units.end() ? nullptr : found.value().get();
}

bool xSpeakerLineArrayItem::hasItem(int unit) const
{
    const uiSlotData* u = this->unit(unit);
    return u != nullptr && u->item != nullptr;
}

// Edges count as inside, so a point on the border shared by two units goes to the upper one. The
// header and the gap below it give -1.
int xSpeakerLineArrayItem::unitAt(const QPointF& pos) const
{
    for (int i = 0; i < m_count; ++i)
        if (m_units.value(i) && m_units.value(i)->box.contains(pos))
            return i;
    return -1;
}

// Store lookups go through this key, in the local 8-bit encoding; a key built with another
// encoding would miss arrays with non-ASCII names.
std::string xSpeakerLineArrayItem::arrayName() const
{
    return m_name.toLocal8Bit().toStdString();
}

QPoint xSpeakerLineArrayItem::filePoint(int unit) const
{
    const uiSlotData* u = this->unit(unit);
    if (u == nullptr)
        return {};
    // The mark sits at the centre of the box's upper right quarter, moved 25 to the right. For a
    // 200 x 40 box at the origin the quarter is centred at (150, 10), which gives (175, 10).
    const QRectF corner(QPointF(u->box.center().x(), u->box.top()), QPointF(u->box.right(), u->box.center().y()));
    const QPointF c = corner.center();
    return QPoint(static_cast<int>(c.x() + 25), static_cast<int>(c.y()));
}

QAction* xSpeakerLineArrayItem::action(Action action) const
{
    return m_actions[static_cast<int>(action)];
}

// Asks the store, not the grid dialog, so a grid edit that has not been stored does not count.
// Fewer than two members means ungrouped; removeLastUnit and unbind rely on this to refuse.
bool xSpeakerLineArrayItem::groupedInStore(int unit) const
{
    return adb::sameGroupMembers(*m_store, arrayName(), unit).size() >= 2;
}

// --- painting ---

void xSpeakerLineArrayItem::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget)
{
    (void)option;
    (void)widget;
    painter->setRenderHint(QPainter::Antialiasing, true);
    paintHeader(painter);
    paintUnits(painter);
    // An empty array has no last unit to aim the line at: index -1 would yield a null record.
    if (m_count > 0) {
        painter->save();
        painter->setPen(itemPen(QColor(165, 165, 165), 1, Qt::DashLine));
        painter->drawLine(m_header.center(), m_units.value(m_count - 1)->box.center());
        painter->restore();
    }
}

void xSpeakerLineArrayItem::paintHeader(QPainter* painter)
{
    painter->save();
    painter->setPen(itemPen(QColor(200, 200, 200, 150), 1));
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(m_header);
    painter->restore();

    painter->save();
    painter->setPen(itemPen(kCyan150, 1));
    painter->drawText(m_header, Qt::AlignHCenter | Qt::AlignVCenter, QStringLiteral("[%1]").arg(m_name));
    painter->restore();

    // The application font stays set for the unit numbers and labels below.
    const QFont appFont = QApplication::font();
    painter->setFont(appFont);
    QFont plusFont = appFont;
    // pointSizeF is -1 for a font sized in pixels, and the lower limit of 1 keeps the sum
    // sensible. A 9 point font gives 25 for the plus and 40 for the minus; a pixel-sized one gives
    // 17 and 32.
    plusFont.setPointSizeF(std::max<qreal>(appFont.pointSizeF(), 1) + 16);
    painter->save();
    painter->setPen(itemPen(kCyan150, 1));
    painter->setFont(plusFont);
    painter->drawText(m_plus, Qt::AlignHCenter | Qt::AlignVCenter, QStringLiteral("+"));
    painter->restore();

    QFont minusFont = plusFont;
    minusFont.setPointSizeF(plusFont.pointSizeF() + 15);
    painter->save();
    painter->setPen(itemPen(kCyan150, 1));
    painter->setFont(minusFont);
    // This overload takes the baseline's left end, not a rectangle; centre plus half the height
    // puts the baseline on the bottom edge of the minus box.
    painter->drawText(QPointF(m_minus.x() + 1, m_minus.center().y() + 0.5 * m_minus.height()), QStringLiteral("-"));
    painter->restore();

    painter->save();
    painter->setPen(itemPen(kCyan150, 1));
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(m_muteAll);
    // An empty source rectangle means the whole pixmap, scaled into the target.
    painter->drawPixmap(m_muteAll, QPixmap(m_allMuted ? kMuteIcon : kSoundIcon), QRectF());
    painter->restore();
}

void xSpeakerLineArrayItem::paintUnits(QPainter* painter)
{
    const std::string key = arrayName();
    for (int i = 0; i < m_count; ++i) {
        const std::shared_ptr<uiSlotData> u = m_units.value(i);
        if (!u)
            continue;
        const QRectF& box = u->box;

        // Units of the array grouped together on the grid share the group's colour.
        QPen outline = itemPen(kCyan180, 2);
        const int gid = m_groupDlg->groupOf(i);
        std::set<int> members = m_groupDlg->membersOf(gid);
        // Works on a copy, so the dialog keeps its members. With 4 units, a group {2, 5} shrinks
        // to {2} and unit 2 stays cyan, while {1, 2, 5} leaves {1, 2} and both take the palette
        // colour.
        for (auto it = members.begin(); it != members.end();)
            it = *it >= m_count ? members.erase(it) : std::next(it);
        if (members.size() >= 2 && members.count(i) != 0)
            outline = itemPen(paletteColor(gid), 2);
        painter->save();
        painter->setPen(outline);
        painter->setBrush(Qt::NoBrush);
        // The right side has the full height and the left side is shortened by m_inset at both
        // ends, giving a wedge.
        const QPolygonF cabinet({box.topRight(), QPointF(box.left(), box.top() + m_inset),
                                 QPointF(box.left(), box.bottom() - m_inset), box.bottomRight()});
        painter->drawPolygon(cabinet, Qt::OddEvenFill);
        painter->restore();

        painter->save();
        painter->drawPixmap(u->ledRect, QPixmap(u->light ? kLedOnIcon : kLedOffIcon), QRectF());
        painter->drawPixmap(u->muteRect, QPixmap(u->muted ? kMuteIcon : kSoundIcon), QRectF());
        painter->restore();

        painter->save();
        painter->setPen(itemPen(kCyan180, 1));
        painter->drawText(QRectF(box.center(), box.bottomRight()), Qt::AlignHCenter | Qt::AlignVCenter,
                          QString::number(i + 1));
        if (u->item != nullptr)
            painter->drawText(box, Qt::AlignHCenter | Qt::AlignVCenter, u->item->text());
        painter->restore();

        const adb::slotPtr stored = adb::slotOf(*m_store, key, i);
        // Looked up at each repaint, so the mark follows the store without a copy of its state
        // here: green when the slot's flink is filled, red when it is empty or there is no slot.
        const bool saved = stored && !stored->flink.empty();
        painter->save();
        painter->setPen(itemPen(saved ? QColor(0, 255, 0) : QColor(255, 0, 0), 9));
        painter->drawPoint(filePoint(i));
        painter->restore();
    }
}

// --- mouse ---

void xSpeakerLineArrayItem::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    QGraphicsItem::mousePressEvent(event);
    // The right button is left to contextMenuEvent; acting on it here would toggle or select
    // before the menu opens.
    if (event->button() == Qt::RightButton)
        return;
    onPressAt(event->pos(), unitAt(event->pos()));
}

void xSpeakerLineArrayItem::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    QGraphicsItem::mouseReleaseEvent(event);
}

void xSpeakerLineArrayItem::mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event)
{
    // The base handler calls the virtual mousePressEvent, so the second click also runs onPressAt:
    // a double click on the plus adds two units. The unit is therefore looked up afterwards, in
    // the layout that press may have changed.
    QGraphicsItem::mouseDoubleClickEvent(event);
    if (event->button() == Qt::RightButton)
        return;
    const int u = unitAt(event->pos());
    if (u < 0)
        return;
    emit sig_pressed();
    const uiSlotData* record = unit(u);
    // The indicators have already reacted to the presses, so a double click on them does not also
    // count as one on the device.
    if (record->muteRect.contains(event->pos()) || record->ledRect.contains(event->pos()))
        return;
    if (record->item != nullptr)
        emit sig_doublePress_device(record->item);
}

// The header controls are tested before the units, and each of them ends the handling, so they
// work with any unit index, including -1. State is changed before the matching mute or light
// signal, so receivers see the new value.
void xSpeakerLineArrayItem::onPressAt(const QPointF& pos, int unitIndex)
{
    emit sig_pressed();
    if (m_plus.contains(pos)) {
        addUnit();
        return;
    }
    if (m_minus.contains(pos)) {
        removeLastUnit();
        return;
    }
    if (m_muteAll.contains(pos)) {
        m_allMuted = !m_allMuted;
        // Units without an icon keep their own flag, as recomputeAllMuted does not count them
        // either.
        for (int i = 0; i < m_count; ++i)
            if (m_units.value(i)->item != nullptr)
                m_units.value(i)->muted = m_allMuted;
        update();
        // One command per stored group: the page mutes the whole group of the unit it is given.
        std::set<int> groupsDone;
        const std::string key = arrayName();
        for (int i = 0; i < m_count; ++i) {
            xImageTextItem* icon = m_units.value(i)->item;
            if (icon == nullptr)
                continue;
            const adb::slotPtr stored = adb::slotOf(*m_store, key, i);
            // A unit without a stored slot gets a number past the grid's groups, so it shares none
            // of them and gets its own command. With units 0 and 1 in group 3 and unit 2 without a
            // slot, signals go out for units 0 and 2. Empty units are skipped before this, so the
            // first bound unit speaks for its group.
            const int group = stored ? stored->gid : adb::kMaxUnits + i;
            if (groupsDone.insert(group).second)
                emit sig_mute(this, icon, m_allMuted);
        }
        return;
    }
    if (unitIndex < 0 || m_units.value(unitIndex)->item == nullptr)
        return;
    // The shared pointer keeps the record alive even if a receiver of the selection signal removes
    // the unit.
    const std::shared_ptr<uiSlotData> u = m_units.value(unitIndex);
    xImageTextItem* icon = u->item;
    emit sig_select_device(icon);
    if (u->muteRect.contains(pos)) {
        u->muted = !u->muted;
        recomputeAllMuted();
        update();
        emit sig_mute(this, icon, u->muted);
    } else if (u->ledRect.contains(pos)) {
        u->light = !u->light;
        update();
        emit sig_light(icon, u->light);
    }
}

void xSpeakerLineArrayItem::addUnit()
{
    if (m_count >= adb::kMaxUnits)
        return;
    const int added = m_count;
    // Emitted before the array grows, so a directly connected receiver can create the slot that is
    // looked up below. It still sees the old count, which is the new unit's index.
    emit sig_addSlot(added);
    // The scene must learn of the change while boundingRect still returns the old area, or its
    // index and repaints go stale.
    prepareGeometryChange();
    m_units[added] = std::make_shared<uiSlotData>();
    ++m_count;
    layoutUnits(m_count);
    // The new unit starts alone: in its own group unless another unit holds that one.
    const int group = adb::newUnitGroup(adb::copySlots(*m_store, arrayName()), added);
    m_groupDlg->setGroup(group, {added});
    const adb::slotPtr stored = adb::slotOf(*m_store, arrayName(), added);
    // The signal is needed only when the stored slot disagrees with the group chosen for the grid;
    // without a slot there is nothing to correct.
    if (stored && stored->gid != group)
        emit sig_slot_group_changed(added, group);
    update();
}

void xSpeakerLineArrayItem::removeLastUnit()
{
    if (m_count == 0)
        return;
    const int last = m_count - 1;
    // This is also the only reason unbind refuses, so its result needs no check below.
    if (groupedInStore(last)) {
        showDeferred(QStringLiteral("Del Unit"), QStringLiteral("In the Group, Do not delete!!!"));
        return;
    }
    if (hasItem(last))
        unbind(last);
    prepareGeometryChange();
    m_units.remove(last);
    --m_count;
    layoutUnits(m_count);
    update();
    // After the decrement m_count equals the removed index: removing the last of 5 units emits 4.
    // Unlike in addUnit, receivers see the array already changed.
    emit sig_removeSlot(m_count);
}

// One bound unit that is not muted is enough to clear the flag. Empty units do not count, so with
// no bound unit the flag ends up true.
void xSpeakerLineArrayItem::recomputeAllMuted()
{
    m_allMuted = true;
    for (int i = 0; i < m_count; ++i) {
        const std::shared_ptr<uiSlotData> u = m_units.value(i);
        if (u->item != nullptr && !u->muted)
            m_allMuted = false;
    }
}

// --- menu ---

QAction* xSpeakerLineArrayItem::execMenu(const QPoint& screenPos)
{
    return m_menu.exec(screenPos);
}

void xSpeakerLineArrayItem::contextMenuEvent(QGraphicsSceneContextMenuEvent* event)
{
    QGraphicsItem::contextMenuEvent(event);
    event->accept(); // no other item gets this menu request
    // Blocks in the menu's own event loop and returns null when the menu is dismissed. The unit is
    // the one under the point where the menu was requested, not where the choice was clicked; off
    // the units a choice is dropped, even one that concerns the whole array.
    QAction* chosen = execMenu(event->screenPos());
    const int u = unitAt(event->pos());
    if (u < 0 || chosen == nullptr)
        return;
    for (int i = 0; i < 5; ++i)
        if (chosen == m_actions[i]) {
            onMenuAction(static_cast<Action>(i), u);
            return;
        }
}

// Returns -1 only when a unit's group forbids unbinding it, otherwise 0.
int xSpeakerLineArrayItem::onMenuAction(Action action, int unitIndex)
{
    switch (action) {
        case Action::Unbind: return unbind(unitIndex);
        case Action::Group: m_groupDlg->exec(); return 0;
        case Action::DeleteArray:
            // Icons go back to the canvas before the array is given up. A grouped unit with an
            // icon stops the deletion, and unbind has then already queued its message.
            for (int i = 0; i < m_count; ++i)
                if (unbind(i) < 0)
                    return -1;
            emit sig_delete_array(this); // the page may delete this item: nothing after it
            return 0;
        case Action::SaveParams:
            emit sig_save(this);
            MsgBox::information(nullptr, QString(), QStringLiteral("Save Success"));
            return 0;
        case Action::MatchSpeakers: emit sig_automach(this); return 0;
    }
    return 0;
}

int xSpeakerLineArrayItem::unbind(int unitIndex)
{
    const std::shared_ptr<uiSlotData> u = m_units.value(unitIndex);
    // Tested before the group, so an empty unit counts as done and does not block Delete Array
    // even when it is grouped.
    if (!u || u->item == nullptr)
        return 0;
    if (groupedInStore(unitIndex)) {
        showDeferred(QStringLiteral("UnBind Error"), QStringLiteral("In the Group, Do not unbind!!!"));
        return -1;
    }
    xImageTextItem* icon = u->item;
    QPointF to = icon->pos() - QPointF(1.5 * m_width, 20);
    // Left and up of where it was dropped, but never off the canvas.
    if (QGraphicsScene* canvas = icon->scene(); canvas != nullptr) {
        const QRectF area = canvas->sceneRect();
        const QRectF size = icon->boundingRect();
        // The upper limit is raised to the lower one when the canvas is narrower than the icon,
        // because std::clamp needs ordered bounds. With a canvas from 0 to 1000 and an icon from 0
        // to 80, x may run from 0 to 920: an icon at 250 with m_width 200 would go to -50 and
        // lands at 0.
        to.setX(std::clamp(to.x(), area.left() - size.left(),
                           std::max(area.left() - size.left(), area.right() - size.right())));
        to.setY(std::clamp(to.y(), area.top() - size.top(),
                           std::max(area.top() - size.top(), area.bottom() - size.bottom())));
    }
    icon->setPos(to);
    icon->setVisible(true);
    // Cleared before the signal so that receivers find the unit empty. The icon itself is not
    // deleted, only shown again.
    u->item = nullptr;
    update();
    emit sig_unloadXitem(icon, unitIndex);
    return 0;
}

// --- binding and state from outside ---

void xSpeakerLineArrayItem::loadItem(xImageTextItem* icon, int unitIndex)
{
    if (icon == nullptr || unitIndex < 0 || unitIndex >= m_count)
        return;
    // layoutUnits gives every index below m_count a record, so the range check is enough before
    // dereferencing.
    m_units.value(unitIndex)->item = icon;
    // While bound, the icon stays hidden and the unit paints its text instead; unbind makes it
    // visible again.
    icon->setVisible(false);
    update();
    emit sig_loadXitem(icon, unitIndex);
}

// Sets the state without emitting sig_light, so a report from outside does not return as a new
// command. An index outside the array is ignored.
void xSpeakerLineArrayItem::setUnitLight(int unitIndex, bool on)
{
    if (unitIndex < 0 || unitIndex >= m_count)
        return;
    m_units.value(unitIndex)->light = on;
    update();
}

// Like setUnitLight it emits nothing, but it also refreshes the header's mute state, which depends
// on all bound units.
void xSpeakerLineArrayItem::setUnitMute(int unitIndex, bool muted)
{
    if (unitIndex < 0 || unitIndex >= m_count)
        return;
    m_units.value(unitIndex)->muted = muted;
    recomputeAllMuted();
    update();
}

// --- group changes ---

void xSpeakerLineArrayItem::onGroupChanged(int32_t chaidx, int32_t oldG, int32_t newG)
{
    if (oldG == newG)
        return; // nothing moved
    const int unitIndex = chaidx;
    // Both sets are taken before the copy dialog runs, so a later revert restores the grid as it
    // was at the time of the change.
    const std::set<int> oldMembers = m_groupDlg->membersOf(oldG);
    const std::set<int> newMembers = m_groupDlg->membersOf(newG);

    m_copyDlg->run();
    if (!m_copyDlg->confirmed) {
        revertGroupChange(unitIndex, oldG, newG, oldMembers, newMembers);
        return;
    }
    // The range is checked before the icon so that a cell past the last unit gets its own message
    // instead of being reported as empty.
    if (unitIndex >= m_count) {
        showDeferred(QStringLiteral("Out of Range"), QStringLiteral("Unit Counts is %1").arg(m_count));
        revertGroupChange(unitIndex, oldG, newG, oldMembers, newMembers);
        return;
    }
    if (!hasItem(unitIndex)) {
        showDeferred(QStringLiteral("Empty Box"), QStringLiteral("The device is empty"));
        revertGroupChange(unitIndex, oldG, newG, oldMembers, newMembers);
        return;
    }
    // Grid members past the array's units are no units: they never reach the page.
    std::set<int32_t> units{unitIndex};
    // The moved unit is in the set from the start, so it is never empty. With 4 units and unit 2
    // joining {1, 2, 6}, the result is {1, 2}.
    for (const int m : newMembers)
        if (m >= 0 && m < m_count)
            units.insert(m);
    if (m_copyDlg->isSpeakerToGroup()) {
        emit sig_sync_data_v2(unitIndex, units);
    } else {
        // In this direction the lowest unit of the group is the source and the moved unit the only
        // target: for {1, 2} with unit 2 moved, data goes from 1 to 2. In the other direction unit
        // 2 is the source for {1, 2}. The source needs an icon, which was checked above only for
        // the moved unit.
        const int base = *units.begin();
        if (!hasItem(base)) {
            showDeferred(QStringLiteral("Empty Box"), QStringLiteral("Unit-(%1) is a Empty Box!!!").arg(base + 1));
            revertGroupChange(unitIndex, oldG, newG, oldMembers, newMembers);
            return;
        }
        emit sig_sync_data_v2(base, std::set<int32_t>{unitIndex});
    }
    // Reached only after every check has passed, so a rejected change goes back on the grid
    // without being announced.
    emit sig_slot_group_changed(unitIndex, newG);
    update();
}

// Puts the unit back into its old group and takes it out of the new one. If unit 2 left {2, 3} for
// {1}, the grid holds {3} and {1, 2}, and this restores {2, 3} and {1}. The sets are passed by
// value, so the caller's copies stay as they were.
void xSpeakerLineArrayItem::revertGroupChange(int unitIndex, int oldG, int newG, std::set<int> oldMembers,
                                              std::set<int> newMembers)
{
    oldMembers.insert(unitIndex);
    newMembers.erase(unitIndex);
    m_groupDlg->setGroup(oldG, oldMembers);
    m_groupDlg->setGroup(newG, newMembers);
    update();
}

// Returns at once, so callers finish their work, such as reverting the grid, before the box opens.
// Title and text are captured by value because the caller's strings are gone by then; with the
// item as context, the message is dropped if the item is destroyed first.
void xSpeakerLineArrayItem::showDeferred(const QString& title, const QString& text)
{
    QTimer::singleShot(200, this, [title, text]() { MsgBox::critical(nullptr, title, text); });
}
