// A speaker line array on the project canvas: a header with the array's name and three control
// squares above a stack of unit boxes, each of which may hold a device icon. It reads the store
// and reports every operator action as a signal; the page carries them out.
#pragma once

#include "orvikview/project/adb.h"

#include <QGraphicsItem>
#include <QMap>
#include <QMenu>
#include <QMetaType>
#include <QObject>
#include <QRectF>
#include <QString>

#include <cstdint>
#include <memory>
#include <set>
#include <string>

class QAction;
class dlgCopyDir;
class dlgLineArraySetting;
class xImageTextItem;

Q_DECLARE_METATYPE(std::set<int32_t>)

class xSpeakerLineArrayItem : public QObject, public QGraphicsItem
{
    Q_OBJECT
    Q_INTERFACES(QGraphicsItem)

public:
    // What the item shows of one unit.
    struct uiSlotData {
        bool muted = false;
        bool light = false;             // identify LED on
        xImageTextItem* item = nullptr; // bound icon, not owned; hidden while bound
        QRectF box;
        QRectF muteRect;
        QRectF ledRect;
    };

    // The menu's actions, in menu order.
    enum class Action { Unbind, Group, SaveParams, DeleteArray, MatchSpeakers };

    // --- construction ---
    // Creates the stored array when the store has none of that name.
    xSpeakerLineArrayItem(adb::arrMap* store, const QString& name, int count);
    ~xSpeakerLineArrayItem() override;

    // --- QGraphicsItem ---
    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

    // --- operations ---
    // Binds the icon to an existing unit and hides it.
    void loadItem(xImageTextItem* icon, int unit);
    void setUnitLight(int unit, bool on);
    void setUnitMute(int unit, bool muted);
    int unitCount() const { return m_count; }
    bool hasItem(int unit) const;
    // Lowest unit whose box holds the point (item coordinates); -1 for none.
    int unitAt(const QPointF& pos) const;
    // The name as the store's key (local 8-bit).
    std::string arrayName() const;
    QString name() const { return m_name; }
    void setChineseText();
    void setEnglishText();
    void removeLastUnit();
    // Runs one menu action for a unit; -1 when an unbind is refused.
    int onMenuAction(Action action, int unit);

    // --- state, for the page and for tests ---
    const uiSlotData* unit(int unit) const;
    bool allMuted() const { return m_allMuted; }
    QRectF headerRect() const { return m_header; }
    QRectF plusRect() const { return m_plus; }
    QRectF minusRect() const { return m_minus; }
    QRectF muteAllRect() const { return m_muteAll; }
    // Where the unit's parameter-file point is painted.
    QPoint filePoint(int unit) const;
    QMenu* menu() { return &m_menu; }
    QAction* action(Action action) const;
    dlgLineArraySetting* groupDialog() const { return m_groupDlg; }
    dlgCopyDir* copyDialog() const { return m_copyDlg; }

signals:
    void sig_doublePress_device(xImageTextItem* item);
    void sig_select_device(xImageTextItem* item);
    void sig_mute(xSpeakerLineArrayItem* array, xImageTextItem* item, bool muted);
    void sig_light(xImageTextItem* item, bool on);
    void sig_pressed();
    void sig_delete_array(xSpeakerLineArrayItem* item);
    void sig_save(xSpeakerLineArrayItem* item);
    void sig_loadXitem(xImageTextItem* item, int32_t slotId);
    void sig_unloadXitem(xImageTextItem* item, int32_t slotId);
    void sig_addSlot(int32_t slotid);
    void sig_removeSlot(int32_t slotid);
    void sig_automach(xSpeakerLineArrayItem* item);
    void sig_slot_group_changed(int32_t slotId, int32_t gid);
    void sig_sync_data_v2(int32_t baseSlotId, std::set<int32_t> friends);
    // Declared for the page's wiring; never emitted.
    void sig_sync_data();
    void sig_only_sync_friends();
    void sig_save_as();
    void sig_load_data_from_link();

public slots:
    // A unit moved on the group grid (its grid already shows the unit in newG).
    void onGroupChanged(int32_t chaidx, int32_t oldG, int32_t newG);

protected:
    void contextMenuEvent(QGraphicsSceneContextMenuEvent* event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) override;
    // Runs the context menu modally and returns the chosen action (null when none); tests choose here.
    virtual QAction* execMenu(const QPoint& screenPos);

private:
    void buildMenu();
    void layoutUnits(int count);
    void initFromStore();
    void paintHeader(QPainter* painter);
    void paintUnits(QPainter* painter);
    void onPressAt(const QPointF& pos, int unit);
    int unbind(int unit);
    void addUnit();
    void revertGroupChange(int unit, int oldG, int newG, std::set<int> oldMembers, std::set<int> newMembers);
    // A critical box 200 ms later, once the menu or dialog that caused it has returned.
    void showDeferred(const QString& title, const QString& text);
    void recomputeAllMuted();
    bool groupedInStore(int unit) const;

    // --- state ---
    adb::arrMap* m_store = nullptr;
    int m_count = 0;
    QString m_name;
    QMap<int, std::shared_ptr<uiSlotData>> m_units;
    int m_width = 160;
    int m_unitHeight = 65;
    int m_headerHeight = 60;
    int m_gap = 10;
    int m_inset = 6;
    QRectF m_header;
    QRectF m_plus;
    QRectF m_minus;
    QRectF m_muteAll;
    bool m_allMuted = false;
    QRectF m_bounds;
    QMenu m_menu;
    QAction* m_actions[5] = {};
    dlgLineArraySetting* m_groupDlg = nullptr;
    dlgCopyDir* m_copyDlg = nullptr;
};
