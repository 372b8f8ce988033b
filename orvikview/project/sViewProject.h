// The project page: the tree of reported devices, the canvas with their icons and the speaker line
// arrays, the device-type tree and a property table. It never talks to the backend server: it
// reports what the operator does as signals and answers the line-array questions of the pages.
#pragma once

#include "common/kyv/dev_headers.h"
#include "orvikview/app/kit/BilingualText.h"
#include "orvikview/app/kit/LinkMetaTypes.h"
#include "orvikview/app/kit/ProjectSeam.h"
#include "orvikview/project/GuiKey.h"
#include "orvikview/project/adb.h"

#include <QByteArray>
#include <QHash>
#include <QMetaType>
#include <QPixmap>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace Ui {
class sViewProject;
}

class LedDelegate;
class QGraphicsItem;
class QGraphicsScene;
class QTableWidget;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
class dlgCreateLineArray;
class dlgLoadArrays;
class machTreeWidget;
class xGraphicsView;
class xImageTextItem;
class xSpeakerLineArrayItem;

Q_DECLARE_METATYPE(std::set<std::string>)

class sViewProject : public QWidget, public ProjectSeam
{
    Q_OBJECT

public:
    // Layout of the device icons: margins, icon size, and the step from one column to the next.
    static constexpr int kMarginX = 20;
    static constexpr int kMarginY = 20;
    static constexpr int kIconWidth = 150;
    static constexpr int kIconHeight = 60;
    static constexpr int kColumnStep = 245; // int(150 * 0.5 + 150 + 20)
    static constexpr int kBlinkMs = 500;
    // Where a new line array is put on the canvas.
    static constexpr qreal kArrayX = 500;
    static constexpr qreal kArrayY = 50;

    // --- construction ---
    // Loads the store under adb::root(): set it before the page is built.
    explicit sViewProject(QWidget* parent = nullptr);
    ~sViewProject() override;

    // The picture of a device kind, as the family lookup in force gives it; empty for a kind the
    // GUI does not show.
    static QString pixmapPathOf(const std::string& ty1, const std::string& ty2);

    // --- texts ---
    void setEnglishText();
    void setChineseText();

    // --- line-array commands (from the main window's menu) ---
    void createArray();
    void loadArray();

    // --- line-array queries and setters (ProjectSeam) ---
    int unitIdOf(const std::string& composeAddr) const override;
    std::string arrayNameOf(const std::string& composeAddr) const override;
    std::set<std::string> groupFriendsOf(const std::string& composeAddr) const override;
    std::set<std::string> arrayFriendsOf(const std::string& composeAddr) const override;
    void saveArrayOf(const std::string& composeAddr) override;
    void setUnitMute(const std::string& composeAddr, bool mute) override;
    void setUnitLight(const std::string& composeAddr, bool on) override;

    // --- accessors, for the main window and tests ---
    adb::arrMap& store() { return *m_store; }
    QGraphicsScene* scene() const { return m_scene.get(); }
    QTreeWidgetItem* currentProjectItem() const { return m_currentProject; }
    const std::set<xImageTextItem*>& litIcons() const { return m_lit; }
    dlgCreateLineArray* createDialog() const { return m_createDlg; }
    dlgLoadArrays* loadDialog() const { return m_loadDlg; }
    LedDelegate* ledDelegate() const { return m_led; }
    QTimer* blinkTimer() const { return m_blinkTimer; }
    // The icon of a device; null when none has that key.
    xImageTextItem* iconOf(const std::string& composeAddr) const;
    // The arrays on the canvas in the order the view lists them (topmost, then newest, first).
    std::vector<xSpeakerLineArrayItem*> placedArrays() const;
    // Next address number of a demonstration device.
    int demoDeviceCounter() const { return m_demoDeviceCounter; }
    // One turn of the LED blink: the other phase, and a repaint of the rows in sight.
    void blinkTick();

    // The form's widgets.
    QTreeWidget* projectTree() const;
    xGraphicsView* canvas() const;
    machTreeWidget* typeTree() const;
    QTableWidget* propertyTable() const;

signals:
    void onsig_pressed_dev(QString ty1, QString ty2, QString addr);
    void onsig_has_text(QString text);
    void onsig_create_virdev(QString ty1, QString ty2, QString addr);
    void onsig_select_dev(QString ty1, QString ty2, QString addr);
    void onsigMute(QString composeAddr, bool on);
    void onsigLight(QString composeAddr, bool on);
    void onsigSaveFile(QString composeAddr, QString filepath);
    void onsigLoadFile(QString composeAddr, QString filepath);
    void onsig_sync_data_v2(std::string composeAddr, std::set<std::string> subset);

public slots:
    // --- device registry ---
    std::set<std::string> dev_disable_online_from_usecom(const std::string& com);
    void dev_disable_online(const std::string& composeAddr);
    void remove_dev_type(const QString& ty1, const QString& ty2);
    void add_dev_type(const QString& ty1, const QString& ty2) override;
    void add_new_device(const kyv::devheader_ptr& header) override;
    void add_project(const QString& name);
    void dev_rename(const QString& composeAddr, const QString& name) override;
    bool mach_isonline(const std::string& composeAddr) const;
    kyv::devheader_ptr has_machptr(const std::string& composeAddr) const;
    QTreeWidgetItem* has_treeitem_from_mach(const std::string& composeAddr) const;
    void onslot_item_moving(xImageTextItem* item, QPointF pos);
    // A speaker icon let go: bound to the line-array unit under it.
    void onslot_item_release(xImageTextItem* item, QPointF pos);

private:
    // Rows of the property table; the last one, the unit count, shows for a line array only.
    static constexpr int kPropertyRows = 5;
    static constexpr int kUnitsRow = 4;

    // --- construction ---
    void setupProjectTree();
    void setupCanvas();
    void setupPropertyTable();
    void setupTexts();

    // --- registry ---
    xImageTextItem* placeDeviceItem(const std::string& ty1, const std::string& ty2);
    QPixmap iconPixmap(const QString& path);
    void mergeReport(const kyv::devheader_ptr& stored, const kyv::devheader_ptr& report);
    // Makes item the current and only selected row of the project tree without the view's
    // synchronous layout; the view repaints and scrolls to it at the next event-loop turn.
    void makeCurrentQuietly(QTreeWidgetItem* item);
    void onTreeItemPressed(QTreeWidgetItem* item, int column);
    void onTreeItemDoubleClicked(QTreeWidgetItem* item, int column);
    void onCanvasItemSelected(const QVariant& data);
    void onCanvasItemPressed(QGraphicsItem* item, const QVariant& data);
    void toggleLight(QGraphicsItem* pressed, const kyv::devheader_ptr& header);
    void showDeviceProperties(const kyv::devheader_ptr& header);
    void showDeviceProperties(const GuiKey::treeNodeData& node) { showDeviceProperties(node.header); }
    void showDeviceProperties(const GuiKey::xitemData& data) { showDeviceProperties(data.header); }

    // --- line arrays ---
    void fillArrayList();
    void placeArray(const QString& name, int count);
    xSpeakerLineArrayItem* newArrayItem(const QString& name, int count);
    void finishArrayItem(xSpeakerLineArrayItem* item);
    void connectArrayItem(xSpeakerLineArrayItem* item);
    void onUnitBound(xSpeakerLineArrayItem* array, xImageTextItem* icon, int32_t slotId);
    void onUnitUnbound(xSpeakerLineArrayItem* array, int32_t slotId);
    void onUnitAdded(xSpeakerLineArrayItem* array, int32_t slotId);
    void onUnitRemoved(xSpeakerLineArrayItem* array, int32_t slotId);
    void onUnitGroupChanged(xSpeakerLineArrayItem* array, int32_t slotId, int32_t gid);
    void onUnitSync(xSpeakerLineArrayItem* array, int32_t baseSlotId, std::set<int32_t> friends);
    void saveArrayParams(xSpeakerLineArrayItem* array);
    void onUnitMute(xSpeakerLineArrayItem* array, xImageTextItem* icon, bool mute);
    void onUnitLight(xImageTextItem* icon, bool on);
    void onUnitSelected(xImageTextItem* icon);
    void showArrayProperties(xSpeakerLineArrayItem* array);
    void deleteArray(xSpeakerLineArrayItem* array);
    void matchSpeakers(xSpeakerLineArrayItem* array);
    void createDemoDevice(const QByteArray& data, QPointF scenePos);
    void saveDescOf(const std::string& name);
    // The placed array and unit that hold the device first; null array when none.
    struct UnitRef {
        xSpeakerLineArrayItem* array = nullptr;
        adb::slotPtr unit;
    };
    UnitRef findUnit(const std::string& composeAddr) const;
    // A critical box 200 ms later, once the gesture or dialog that caused it has returned.
    void showDeferred(const QString& title, const QString& text);

    // --- state ---
    Ui::sViewProject* m_ui = nullptr;
    QTreeWidgetItem* m_currentProject = nullptr;
    std::unique_ptr<adb::arrMap> m_store;
    dlgCreateLineArray* m_createDlg = nullptr;
    dlgLoadArrays* m_loadDlg = nullptr;
    std::set<xImageTextItem*> m_lit;
    LedDelegate* m_led = nullptr;
    QTimer* m_blinkTimer = nullptr;
    // Declared after the store: the scene goes first, its line-array items point into the store.
    std::unique_ptr<QGraphicsScene> m_scene;
    // The device icons by key, beside the scene: a report or a query finds its device without a scan.
    std::unordered_map<std::string, xImageTextItem*> m_icons;
    // The placed line arrays in the order they were added.
    std::vector<QPointer<xSpeakerLineArrayItem>> m_arrays;
    QHash<QString, QPixmap> m_pixmaps;
    BilingualText m_texts;
    // Placement cursor of the next device icon.
    int m_columnOffset = 0;
    int m_rowOffset = 0;
    int m_demoDeviceCounter = 1;
    bool m_treeSettlePending = false;
    QTreeWidgetItem* m_settleFrom = nullptr; // current row before the first quiet change of a turn
};
