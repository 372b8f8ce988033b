// Project page: line arrays (create, load, bind, group, mute, save, match, delete), the questions
// the device pages ask about them, and demonstration devices dropped from the type tree.
#include "orvikview/project/sViewProject.h"

#include "ui_sViewProject.h"

#include "orvikview/app/kit/FamilyLookup.h"
#include "orvikview/app/kit/GuiLog.h"
#include "orvikview/app/kit/MsgBox.h"
#include "orvikview/app/kit/TextBytes.h"
#include "orvikview/project/dlgCreateLineArray.h"
#include "orvikview/project/dlgLoadArrays.h"
#include "orvikview/project/xImageTextItem.h"
#include "orvikview/project/xSpeakerLineArrayItem.h"

#include <QGraphicsScene>
#include <QTableWidgetItem>

#include <algorithm>

namespace {

QString keyText(const std::string& key)
{
    return qstringFromStd(key);
}

// The device key of an icon; empty when the icon carries no device record.
std::string keyOfIcon(const xImageTextItem* icon)
{
    if (icon == nullptr)
        return std::string();
    const QVariant data = icon->data(GuiKey::dataRole);
    // An icon that was never given a record yields an invalid variant, whose type does not match,
    // so it ends here instead of being read as a default-made record.
    if (data.userType() != qMetaTypeId<GuiKey::xitemData>())
        return std::string();
    const kyv::devheader_ptr header = data.value<GuiKey::xitemData>().header;
    return header ? header->composeAddr() : std::string();
}

// The first unit, in cid order, bound to that device.
adb::slotPtr unitOfDevice(const adb::slotMap& units, const std::string& key)
{
    // The key must not be empty: an unbound unit has an empty mac, so an empty key would match the
    // first unbound unit. onUnitMute turns an empty key away before it gets here.
    for (const auto& [cid, unit] : units)
        if (unit && unit->mac == key)
            return unit;
    return nullptr;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// create and load

void sViewProject::fillArrayList()
{
    // Store keys are local 8-bit bytes. They are decoded here and encoded back with toLocal8Bit in
    // loadArray; the two conversions must stay a pair, or a name picked in the dialog would not be
    // found again.
    std::set<QString> names;
    for (const auto& entry : *m_store)
        names.insert(QString::fromLocal8Bit(entry.first.data(), static_cast<int>(entry.first.size())));
    m_loadDlg->setArrays(names);
}

void sViewProject::createArray()
{
    // The dialog's fields are read as soon as reset() returns. Without a confirmation neither the
    // store nor the canvas has been touched.
    m_createDlg->reset();
    if (!m_createDlg->confirmed)
        return;
    const QString name = m_createDlg->arrayName();
    const int count = m_createDlg->speakerCount();
    if (name.isEmpty()) {
        emit onsig_has_text(QStringLiteral("Array Name is Empty"));
        return;
    }
    placeArray(name, count);
}

// Checks the name against the store, then makes the store entry, and only then the canvas item.
// Every refusal returns before an item exists, so a failed creation leaves nothing on the canvas.
void sViewProject::placeArray(const QString& name, int count)
{
    const QByteArray local = name.toLocal8Bit();
    const std::string key(local.constData(), static_cast<size_t>(local.size()));
    const QString title = QStringLiteral("Line Array Error");
    // The test is against the store, not the canvas: a name also counts as taken when its array is
    // stored but not placed, which is why the message sends the operator to loading.
    if (m_store->count(key) != 0) {
        MsgBox::critical(nullptr, title, QStringLiteral("Array(%1) is exist\nPlease Load Line Array").arg(name));
        return;
    }
    // The store refuses what cannot be a folder of its own; the operator hears why.
    if (const std::string problem = adb::nameProblem(key); !problem.empty()) {
        GUI_LOG_WARN(QStringLiteral("array name \"%1\" refused: %2").arg(name, qstringFromStd(problem)));
        MsgBox::critical(nullptr, title, QStringLiteral("Array Name (%1) is not allowed").arg(name));
        return;
    }
    const adb::opResult made = adb::createArray(*m_store, key, count);
    if (!made.ok) {
        GUI_LOG_ERROR(QStringLiteral("array \"%1\" not created: %2").arg(name, qstringFromStd(made.msg)));
        MsgBox::critical(nullptr, title, qstringFromStd(made.msg));
        return;
    }
    finishArrayItem(newArrayItem(name, count));
}

// The item has no scene yet, so nothing owns it until the caller passes it to finishArrayItem.
// Each new array starts at the same point, and a second one covers the first until one of them is
// moved.
xSpeakerLineArrayItem* sViewProject::newArrayItem(const QString& name, int count)
{
    auto* item = new xSpeakerLineArrayItem(m_store.get(), name, count);
    item->setPos(kArrayX, kArrayY);
    return item;
}

// Shared end of creating and loading: flags, scene, list, signals. ItemSendsScenePositionChanges
// is needed for the item to be told of scene position changes; Qt leaves those notifications off
// by default.
void sViewProject::finishArrayItem(xSpeakerLineArrayItem* item)
{
    item->setFlags(QGraphicsItem::ItemIsMovable | QGraphicsItem::ItemIsSelectable | QGraphicsItem::ItemIsFocusable |
                   QGraphicsItem::ItemSendsScenePositionChanges);
    item->setAcceptHoverEvents(true);
    m_scene->addItem(item);
    // Appending keeps m_arrays in order of arrival, which placedArrays relies on when it walks the
    // list backwards to get the newest first.
    m_arrays.emplace_back(item);
    // Connected last, so a signal the item emits in its constructor or while entering the scene
    // does not reach the page's handlers.
    connectArrayItem(item);
}

void sViewProject::loadArray()
{
    fillArrayList();
    m_loadDlg->run();
    if (!m_loadDlg->confirmed)
        return;
    const QString name = m_loadDlg->currentName();
    // One array may be on the canvas once: the handlers find their units by array name, so two
    // items of the same name would work on the same store entry.
    for (const xSpeakerLineArrayItem* placed : placedArrays())
        if (placed->name() == name) {
            MsgBox::critical(nullptr, QStringLiteral("Load Array Error"),
                             QStringLiteral("Array(%1) is Loaded...").arg(name));
            return;
        }
    const QByteArray local = name.toLocal8Bit();
    // find() rather than operator[], which would add an empty entry to the store for an unknown
    // name.
    const auto found = m_store->find(std::string(local.constData(), static_cast<size_t>(local.size())));
    if (found == m_store->end() || !found->second)
        return;
    // The number of units comes from the store entry, not from the operator: an entry with four
    // units gives an item of four.
    finishArrayItem(newArrayItem(name, static_cast<int>(found->second->units.size())));
}

std::vector<xSpeakerLineArrayItem*> sViewProject::placedArrays() const
{
    // As the view lists them: higher items first, and among equal ones the one added last.
    std::vector<xSpeakerLineArrayItem*> placed;
    // A guarded pointer turns null when its item is destroyed, and an item taken off the scene may
    // still be waiting for its deletion; both are passed over.
    for (auto it = m_arrays.rbegin(); it != m_arrays.rend(); ++it)
        if (!it->isNull() && (*it)->scene() == m_scene.get())
            placed.push_back(it->data());
    // The sort must be stable to keep the newest first among equal heights. With A (z 0), B (z 1)
    // and C (z 0) added in that order, the backward walk gives C, B, A and the sort gives B, C, A.
    std::stable_sort(placed.begin(), placed.end(), [](const xSpeakerLineArrayItem* a, const xSpeakerLineArrayItem* b) {
        return a->zValue() > b->zValue();
    });
    return placed;
}

// ---------------------------------------------------------------------------------------------
// the item's signals

void sViewProject::connectArrayItem(xSpeakerLineArrayItem* item)
{
    using Item = xSpeakerLineArrayItem;
    // The lambdas hold the bare item pointer. That holds because the item is also the sender: Qt
    // drops the connections when it is destroyed, so none can run with a dead pointer.
    connect(item, &Item::sig_loadXitem, this,
            [this, item](xImageTextItem* icon, int32_t slotId) { onUnitBound(item, icon, slotId); });
    connect(item, &Item::sig_unloadXitem, this,
            [this, item](xImageTextItem*, int32_t slotId) { onUnitUnbound(item, slotId); });
    connect(item, &Item::sig_addSlot, this, [this, item](int32_t slotId) { onUnitAdded(item, slotId); });
    connect(item, &Item::sig_removeSlot, this, [this, item](int32_t slotId) { onUnitRemoved(item, slotId); });
    connect(item, &Item::sig_slot_group_changed, this,
            [this, item](int32_t slotId, int32_t gid) { onUnitGroupChanged(item, slotId, gid); });
    connect(item, &Item::sig_sync_data_v2, this,
            [this, item](int32_t base, std::set<int32_t> friends) { onUnitSync(item, base, std::move(friends)); });
    connect(item, &Item::sig_save, this, [this](Item* array) { saveArrayParams(array); });
    connect(item, &Item::sig_mute, this,
            [this](Item* array, xImageTextItem* icon, bool mute) { onUnitMute(array, icon, mute); });
    connect(item, &Item::sig_light, this, [this](xImageTextItem* icon, bool on) { onUnitLight(icon, on); });
    connect(item, &Item::sig_select_device, this, [this](xImageTextItem* icon) { onUnitSelected(icon); });
    // Passes a double press on a bound icon on as the canvas's own selection signal, so whatever
    // listens to the canvas reacts without a separate connection to the array.
    connect(item, &Item::sig_doublePress_device, this, [this](xImageTextItem* icon) {
        if (icon != nullptr)
            emit m_ui->graphicsView_mach->sigSelecttedItem(icon->data(GuiKey::dataRole));
    });
    connect(item, &Item::sig_pressed, this, [this, item]() { showArrayProperties(item); });
    connect(item, &Item::sig_delete_array, this, [this](Item* array) { deleteArray(array); });
    connect(item, &Item::sig_automach, this, [this](Item* array) { matchSpeakers(array); });
}

// A failed save is logged and not passed back: callers go on, and the change they made in memory
// is not undone.
void sViewProject::saveDescOf(const std::string& name)
{
    const adb::opResult saved = adb::saveDesc(*m_store, name);
    if (!saved.ok)
        GUI_LOG_ERROR(QStringLiteral("array \"%1\": desc.txt not saved: %2")
                          .arg(QString::fromLocal8Bit(name.c_str()), qstringFromStd(saved.msg)));
}

// Runs when an icon has been put on a unit: notes the device in the store, saves the description,
// then asks for the unit's parameter file to be loaded into the device.
void sViewProject::onUnitBound(xSpeakerLineArrayItem* array, xImageTextItem* icon, int32_t slotId)
{
    const std::string key = keyOfIcon(icon);
    if (key.empty())
        return;
    const std::string name = array->arrayName();
    const adb::slotPtr unit = adb::slotOf(*m_store, name, slotId);
    if (!unit) {
        GUI_LOG_WARN(QStringLiteral("array \"%1\" has no unit %2 to bind").arg(array->name()).arg(slotId));
        return;
    }
    // Must come before saveDescOf, or the description would be written without the new binding.
    unit->mac = key;
    saveDescOf(name);
    // The load request goes out last, because its handling may take long and run an event loop;
    // the binding is saved by then. An empty flink means that there is no file to load.
    if (!unit->flink.empty())
        emit onsigLoadFile(keyText(key), qstringFromStd(unit->flink));
}

void sViewProject::onUnitUnbound(xSpeakerLineArrayItem* array, int32_t slotId)
{
    const std::string name = array->arrayName();
    // Only the device is cleared. The unit keeps its flink, so the next device bound here is asked
    // to load the same file.
    if (const adb::slotPtr unit = adb::slotOf(*m_store, name, slotId))
        unit->mac.clear();
    saveDescOf(name);
}

// Works on a copy of the unit map and hands the whole map back. If the id is already in use, the
// new unit takes its place, and the old one's device and file path go with it.
void sViewProject::onUnitAdded(xSpeakerLineArrayItem* array, int32_t slotId)
{
    const std::string name = array->arrayName();
    adb::slotMap units = adb::copySlots(*m_store, name);
    auto unit = std::make_shared<adb::slot>();
    unit->cid = slotId;
    // The group number starts equal to the unit's own number: unit 4 begins with gid 4, and
    // changes it through onUnitGroupChanged.
    unit->gid = slotId;
    units[slotId] = unit;
    adb::replaceSlots(*m_store, name, std::move(units));
    saveDescOf(name);
}

void sViewProject::onUnitRemoved(xSpeakerLineArrayItem* array, int32_t slotId)
{
    const std::string name = array->arrayName();
    adb::slotMap units = adb::copySlots(*m_store, name);
    // Erasing a number that is not in the map does nothing; the map is then put back as it was.
    units.erase(slotId);
    adb::replaceSlots(*m_store, name, std::move(units));
    saveDescOf(name);
}

void sViewProject::onUnitGroupChanged(xSpeakerLineArrayItem* array, int32_t slotId, int32_t gid)
{
    const std::string name = array->arrayName();
    if (const adb::slotPtr unit = adb::slotOf(*m_store, name, slotId))
        unit->gid = gid;
    saveDescOf(name);
}

// Translates unit numbers into device keys for the copy request. The set is taken by value so that
// the base can be struck from it: a device must not be its own target. Without a device on the
// base there is nothing to copy from, and no signal is sent.
void sViewProject::onUnitSync(xSpeakerLineArrayItem* array, int32_t baseSlotId, std::set<int32_t> friends)
{
    const std::string name = array->arrayName();
    friends.erase(baseSlotId);
    const adb::slotPtr base = adb::slotOf(*m_store, name, baseSlotId);
    if (!base || base->mac.empty())
        return;
    std::set<std::string> targets;
    // Example: base 0 with friends {0, 1, 2}, where unit 2 has no device, leaves the device of
    // unit 1 as the single target.
    for (const int32_t id : friends) {
        const adb::slotPtr unit = adb::slotOf(*m_store, name, id);
        // Only units of this array take part; a number past its units is no unit.
        if (!unit) {
            GUI_LOG_WARN(QStringLiteral("array \"%1\" has no unit %2 to copy to").arg(array->name()).arg(id));
            continue;
        }
        if (!unit->mac.empty())
            targets.insert(unit->mac);
    }
    emit onsig_sync_data_v2(base->mac, targets);
}

// Asks for one parameter file per bound and reported device, then writes the description once at
// the end, so that it takes in the file paths set in the loop. A skipped unit keeps the flink it
// had.
void sViewProject::saveArrayParams(xSpeakerLineArrayItem* array)
{
    const std::string name = array->arrayName();
    for (int i = 0; i < array->unitCount(); ++i) {
        const adb::slotPtr unit = adb::slotOf(*m_store, name, i);
        if (!unit || unit->mac.empty())
            continue;
        // A unit whose device is not here in this run writes no file: nothing would answer.
        if (!has_machptr(unit->mac)) {
            GUI_LOG_WARN(QStringLiteral("array \"%1\" unit %2: device %3 is not reported; its parameters are not saved")
                             .arg(array->name())
                             .arg(i)
                             .arg(keyText(unit->mac)));
            continue;
        }
        // The path depends on the array name and unit number, not on the device, so another device
        // on this unit later saves to the same file.
        unit->flink = adb::slotFilePath(name, i);
        emit onsigSaveFile(keyText(unit->mac), qstringFromStd(unit->flink));
    }
    saveDescOf(name);
}

// Muting one speaker mutes its group: the icon leads to its device key, the key to the unit, and
// the unit to the members of its group.
void sViewProject::onUnitMute(xSpeakerLineArrayItem* array, xImageTextItem* icon, bool mute)
{
    const std::string key = keyOfIcon(icon);
    if (key.empty())
        return;
    const std::string name = array->arrayName();
    const adb::slotPtr unit = unitOfDevice(adb::copySlots(*m_store, name), key);
    if (!unit)
        return;
    for (const int cid : adb::sameGroupMembers(*m_store, name, unit->cid)) {
        // The array item is told about every listed member, bound or not, while the signal goes
        // out only for members with a device.
        array->setUnitMute(cid, mute);
        const adb::slotPtr member = adb::slotOf(*m_store, name, cid);
        if (member && !member->mac.empty())
            emit onsigMute(keyText(member->mac), mute);
    }
}

// Unlike mute, the light concerns this one device and does not spread to the group.
void sViewProject::onUnitLight(xImageTextItem* icon, bool on)
{
    const std::string key = keyOfIcon(icon);
    if (!key.empty())
        emit onsigLight(keyText(key), on);
}

void sViewProject::onUnitSelected(xImageTextItem* icon)
{
    if (icon == nullptr)
        return;
    const QVariant data = icon->data(GuiKey::dataRole);
    if (data.userType() != qMetaTypeId<GuiKey::xitemData>())
        return;
    const GuiKey::xitemData record = data.value<GuiKey::xitemData>();
    // The record points to the device's row in the project tree; without that row there is nothing
    // to select.
    if (record.item == nullptr)
        return;
    m_ui->treeWidget_pro->setCurrentItem(record.item);
    // Climbs from the device's row to the top-level row above it, which becomes the current
    // project.
    QTreeWidgetItem* top = record.item;
    while (top->parent() != nullptr)
        top = top->parent();
    m_currentProject = top;
    showDeviceProperties(record);
}

// Expects the table's second column to be filled with items already, since QTableWidget::item()
// returns null for a cell that was never set. The unit row must be shown here because it is meant
// for arrays alone.
void sViewProject::showArrayProperties(xSpeakerLineArrayItem* array)
{
    QTableWidget* table = m_ui->tableWidget_mach;
    table->setRowHidden(kUnitsRow, false);
    table->item(0, 1)->setText(QStringLiteral("Line Array"));
    table->item(1, 1)->setText(QStringLiteral("Line Array"));
    table->item(2, 1)->setText(QString());
    table->item(3, 1)->setText(array->name());
    table->item(kUnitsRow, 1)->setText(QString::number(array->unitCount()));
}

// The item leaves the canvas even when the store reports a failure, which is only logged. The
// store goes first, while the item can still give its name.
void sViewProject::deleteArray(xSpeakerLineArrayItem* array)
{
    const adb::opResult removed = adb::removeArray(*m_store, array->arrayName());
    if (!removed.ok)
        GUI_LOG_ERROR(QStringLiteral("array \"%1\" not removed: %2").arg(array->name(), qstringFromStd(removed.msg)));
    // The item is still inside its own menu handler: it goes once that has returned.
    m_scene->removeItem(array);
    m_arrays.erase(std::remove(m_arrays.begin(), m_arrays.end(), QPointer<xSpeakerLineArrayItem>(array)),
                   m_arrays.end());
    // removeItem handed ownership back to the page, so the scene no longer frees the item; without
    // this call it would leak.
    array->deleteLater();
}

// Puts speaker icons back on the units that the store has them bound to. Icons of other device
// kinds, and speakers bound to no unit of this array, stay where they are.
void sViewProject::matchSpeakers(xSpeakerLineArrayItem* array)
{
    // A bind may load a file, and the main window then runs a modal progress: the canvas may
    // change meanwhile, so the walk holds guarded copies.
    QPointer<xSpeakerLineArrayItem> target(array);
    std::vector<QPointer<xImageTextItem>> icons;
    for (QGraphicsItem* item : m_ui->graphicsView_mach->items())
        if (auto* icon = dynamic_cast<xImageTextItem*>(item))
            icons.emplace_back(icon);
    for (const QPointer<xImageTextItem>& icon : icons) {
        // A null test alone is not enough: deleteArray takes the item off the scene at once but
        // destroys it later, so a deleted array can still be alive here.
        if (target.isNull() || target->scene() != m_scene.get())
            return;
        if (icon.isNull())
            continue;
        const QVariant data = icon->data(GuiKey::dataRole);
        if (data.userType() != qMetaTypeId<GuiKey::xitemData>())
            continue;
        const kyv::devheader_ptr header = data.value<GuiKey::xitemData>().header;
        if (!header || !FamilyLookup::current().isSpeaker(header->ty1))
            continue;
        // The units are read anew for each icon, since an earlier bind in this walk may have let
        // the array change.
        const adb::slotPtr unit = unitOfDevice(adb::copySlots(*m_store, target->arrayName()), header->composeAddr());
        // An occupied unit is left alone, so repeating the match does not load an icon onto it
        // again.
        if (unit && !target->hasItem(unit->cid))
            target->loadItem(icon.data(), unit->cid);
    }
}

// ---------------------------------------------------------------------------------------------
// queries from the device pages

sViewProject::UnitRef sViewProject::findUnit(const std::string& composeAddr) const
{
    // Searches only arrays on the canvas; a binding in a stored array that is not placed is not
    // found. If two placed arrays hold the same device, the topmost wins, then the newest.
    for (xSpeakerLineArrayItem* array : placedArrays())
        if (const adb::slotPtr unit = unitOfDevice(adb::copySlots(*m_store, array->arrayName()), composeAddr))
            return UnitRef{array, unit};
    return UnitRef{};
}

int sViewProject::unitIdOf(const std::string& composeAddr) const
{
    const UnitRef found = findUnit(composeAddr);
    // -1 stands for no unit, because 0 is a valid unit number.
    return found.array == nullptr ? -1 : found.unit->cid;
}

std::string sViewProject::arrayNameOf(const std::string& composeAddr) const
{
    const UnitRef found = findUnit(composeAddr);
    return found.array == nullptr ? std::string() : found.array->arrayName();
}

std::set<std::string> sViewProject::groupFriendsOf(const std::string& composeAddr) const
{
    // The device itself is in the answer from the start, so the set is never empty: a device
    // outside the placed arrays gets just its own key back.
    std::set<std::string> friends{composeAddr};
    const UnitRef found = findUnit(composeAddr);
    if (found.array == nullptr)
        return friends;
    const std::string name = found.array->arrayName();
    for (const int cid : adb::sameGroupMembers(*m_store, name, found.unit->cid))
        if (const adb::slotPtr member = adb::slotOf(*m_store, name, cid); member && !member->mac.empty())
            friends.insert(member->mac);
    return friends;
}

std::set<std::string> sViewProject::arrayFriendsOf(const std::string& composeAddr) const
{
    std::set<std::string> friends{composeAddr};
    const UnitRef found = findUnit(composeAddr);
    if (found.array == nullptr)
        return friends;
    // Takes in every bound unit of the array whatever its gid, where groupFriendsOf stops at the
    // group.
    for (const auto& [cid, unit] : adb::copySlots(*m_store, found.array->arrayName()))
        if (unit && !unit->mac.empty())
            friends.insert(unit->mac);
    return friends;
}

void sViewProject::saveArrayOf(const std::string& composeAddr)
{
    const UnitRef found = findUnit(composeAddr);
    // Emits the item's own save signal, so a request from a device page takes the same way as one
    // from the array, through saveArrayParams. It saves the whole array, not this device alone.
    if (found.array != nullptr)
        emit found.array->sig_save(found.array);
}

// Updates the one unit on the canvas. Unlike onUnitMute, it neither walks the group nor emits
// onsigMute itself.
void sViewProject::setUnitMute(const std::string& composeAddr, bool mute)
{
    const UnitRef found = findUnit(composeAddr);
    if (found.array != nullptr)
        found.array->setUnitMute(found.unit->cid, mute);
}

void sViewProject::setUnitLight(const std::string& composeAddr, bool on)
{
    const UnitRef found = findUnit(composeAddr);
    if (found.array != nullptr)
        found.array->setUnitLight(found.unit->cid, on);
}

// ---------------------------------------------------------------------------------------------
// demonstration devices

void sViewProject::onslot_item_release(xImageTextItem* item, QPointF pos)
{
    if (item == nullptr)
        return;
    const QList<QGraphicsItem*> under = item->collidingItems(Qt::IntersectsItemShape);
    // Exactly one item may lie under the icon. If it touches an array and another icon at once,
    // nothing is bound, even when the drop point is on a unit.
    if (under.size() != 1)
        return;
    auto* array = dynamic_cast<xSpeakerLineArrayItem*>(under.front());
    if (array == nullptr)
        return;
    // The position comes in the icon's own coordinates and has to be mapped into the array's
    // before a unit can be looked up. A negative result means that the point is on no unit.
    const int unit = array->unitAt(array->mapFromItem(item, pos));
    if (unit < 0)
        return;
    // An occupied unit keeps its icon and the newcomer is moved away. An unscaled top-level icon
    // at (300, 200), let go at its own point (75, 30), goes to (475, 230).
    if (array->hasItem(unit)) {
        // Put beside the drop point on the canvas, and told once the release has returned.
        item->setPos(item->mapToScene(pos) + QPointF(100, 0));
        showDeferred(QString(), QStringLiteral("Device already exists!!!"));
        return;
    }
    array->loadItem(item, unit);
}

// Checks the dropped bytes in two steps, first that they read as a type pair, then that the type
// is on offer, and only asks for the device by signal; no icon is placed here.
void sViewProject::createDemoDevice(const QByteArray& data, QPointF scenePos)
{
    (void)scenePos;
    GuiKey::mtypePair pair;
    if (!GuiKey::readTypePair(data, pair)) {
        GUI_LOG_WARN(QStringLiteral("a drop of %1 bytes that is no device type; ignored").arg(data.size()));
        return;
    }
    // Only what the type tree offers: a text dropped from another program asks for nothing.
    if (!m_ui->treeWidget_mach->hasTypePair(pair.ty1, pair.ty2)) {
        GUI_LOG_WARN(
            QStringLiteral("a drop of the type %1/%2, which no backend serves; ignored").arg(pair.ty1, pair.ty2));
        return;
    }
    // The counter moves on for accepted drops only and is shared by all types: a first drop of
    // type X gives "X-Demo1", and a following one of type Y gives "Y-Demo2".
    const int n = m_demoDeviceCounter++;
    emit onsig_create_virdev(pair.ty1, pair.ty2, pair.ty2 + QStringLiteral("-Demo") + QString::number(n));
}
