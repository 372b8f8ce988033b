// Frame shared by the first-line device pages (TQ508RW, TQ61W): the navigation column, the
// header, the preset menu and its flows, device rename, parameter files, the panel lock and the
// texts of both languages. A page derives from it, builds its form, then hands the form's
// navigation and header widgets to initFrame().
//
// Nothing here talks to a backend: every operator action leaves as one of the signals below,
// device state comes in through the setters, which never emit. GUI thread only.
#pragma once

#include "orvikview/app/kit/BilingualText.h"
#include "orvikview/pages/valueThrottle.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <string>

class QAction;
class QLabel;
class QMenu;
class QPushButton;
class dlgBypassRouteTbl;
class dlgPassword;
class dlgPresetTable;
class dlgProgress;
class dlgRename;

class tqPageFrame : public QWidget
{
    Q_OBJECT

public:
    // The form's widgets the frame drives; every pointer must be set.
    struct Widgets {
        QPushButton* home = nullptr;
        QLabel* homeLabel = nullptr;
        QPushButton* fileSave = nullptr;
        QLabel* exportLabel = nullptr;
        QPushButton* fileOpen = nullptr;
        QLabel* importLabel = nullptr;
        QPushButton* preset = nullptr;
        QLabel* presetLabel = nullptr;
        QPushButton* rename = nullptr;
        QLabel* renameLabel = nullptr;
        QPushButton* bypassIn = nullptr;
        QLabel* inBypassLabel = nullptr;
        QPushButton* bypassOut = nullptr;
        QLabel* outBypassLabel = nullptr;
        QPushButton* lock = nullptr;
        QLabel* lockLabel = nullptr;
        QWidget* header = nullptr;
        QLabel* devName = nullptr;
        QLabel* presetId = nullptr;
        QLabel* presetName = nullptr;
        QLabel* arrayName = nullptr;
        QLabel* unitId = nullptr;
    };

    // What the two models differ in.
    struct Model {
        QString name;            // in the refusal of a foreign parameter file
        qint64 sceneBytes = 0;   // size of the unit's parameter file
        bool modalBypass = true; // the bypass tables open modally, or as plain windows
    };

    static constexpr int kSendPeriodMs = 200;

    // Delay in ms to samples at 48 kHz, truncated toward zero; both pages send the delay this way.
    static int32_t delaySamples(double ms);

    ~tqPageFrame() override;

    // Device state set by the main window; none of these emits.
    void setPresetList(const QList<QString>& names);
    void setCurrentPreset(int no);
    void setDeviceName(const std::string& name);
    void setArrayName(const QString& name);
    void setUnitId(int id);
    void showPresetAlarm();
    void clearPresetAlarm();
    void showProgress(int ms);
    void stopProgress();
    void increaseFontSize();
    void setEnglishText();
    void setChineseText();

    // The operator's actions behind the buttons and the preset menu.
    void recallPreset();
    void storePreset();
    void saveAsPreset();
    void renamePreset();
    void deletePreset();
    void renameDevice();
    void exportToPc();
    void importFromPc();
    void unlockPanel();

    // Accessors
    int presetNo() const { return m_presetNo; }
    const QString& deviceName() const { return m_deviceName; }
    const QList<QString>& presets() const { return m_presets; }
    bool isIn() const { return m_isIn; }
    QMenu* presetMenu() const { return m_presetMenu; }
    QAction* storeAction() const { return m_actStore; }
    QAction* saveAsAction() const { return m_actSaveAs; }
    QAction* deleteAction() const { return m_actDelete; }
    QAction* renameAction() const { return m_actRename; }
    QAction* recallAction() const { return m_actRecall; }
    dlgPresetTable* presetTable() const { return m_dlgPresetTable; }
    dlgProgress* progress() const { return m_dlgProgress; }
    dlgRename* presetRenameDialog() const { return m_dlgPresetRename; }
    dlgRename* deviceRenameDialog() const { return m_dlgDeviceRename; }
    dlgPassword* passwordDialog() const { return m_dlgPassword; }
    dlgBypassRouteTbl* inBypassTable() const { return m_dlgInBypass; }
    dlgBypassRouteTbl* outBypassTable() const { return m_dlgOutBypass; }
    QTimer* sendTimer() { return &m_timer; }
    valueThrottle& throttle() { return m_throttle; }

    // Device address of the shown unit; written by the page builder, read by the hooker.
    std::string composeAddr;

signals:
    void onsigReturn();
    void onsigSaveToPc(QString filepath);
    void onsigLoadFromPc(QString filepath);
    void onsigDeviceRename(QString name);
    void onsigPresetSave(int no);
    void onsigPresetCall(int no);
    void onsigPresetRemove(int no);
    void onsigPresetSaveas(int src, int dest);
    void onsigPresetRename(int no, QString name);

protected:
    tqPageFrame(const Model& model, QWidget* parent);

    // Dialogs, preset menu, icons, event filters and connections; call once the form is built.
    void initFrame(const Widgets& w);
    // The page's own items of the output side, revealed after a successful unlock.
    virtual void revealOutputSide() = 0;
    // The page's own texts, after the common ones.
    virtual void applyPageTexts(BilingualText::Lang lang) = 0;
    // The Home button; a page with more to switch off before leaving does it here.
    virtual void onHomeButton() { emit onsigReturn(); }

    bool eventFilter(QObject* watched, QEvent* event) override;

    // Side and channel of the selection
    bool m_isIn = true;
    int m_inIndex = 0;
    int m_outIndex = 0;

    // Header and presets; m_presetNo 0 means no current preset reported yet
    int m_presetNo = 0;
    QString m_deviceName;
    QAction* m_actStore = nullptr;
    QAction* m_actSaveAs = nullptr;
    QAction* m_actDelete = nullptr;
    QAction* m_actRename = nullptr;
    QAction* m_actRecall = nullptr;
    QMenu* m_presetMenu = nullptr;
    QList<QString> m_presets;

    // Dialogs, children of the page
    dlgPresetTable* m_dlgPresetTable = nullptr;
    dlgProgress* m_dlgProgress = nullptr;
    dlgRename* m_dlgPresetRename = nullptr;
    dlgRename* m_dlgDeviceRename = nullptr;
    dlgPassword* m_dlgPassword = nullptr;
    dlgBypassRouteTbl* m_dlgInBypass = nullptr;
    dlgBypassRouteTbl* m_dlgOutBypass = nullptr;

    // The send timer (no parent) and the throttle bound to it at the end of the page's build
    QTimer m_timer;
    valueThrottle m_throttle;

private:
    struct NavIcons {
        QString rest;
        QString light;
    };

    bool hasCurrentPreset() const;
    // A refusal when no current preset was reported; true when the flow may go on.
    bool needCurrentPreset();
    QString presetNameOf(int no) const;
    void showBypassTable(dlgBypassRouteTbl* table);
    void applyTexts(BilingualText::Lang lang);

    Model m_model;
    Widgets m_w;
    QMap<QPushButton*, NavIcons> m_navIcons;
    BilingualText m_texts;
};
