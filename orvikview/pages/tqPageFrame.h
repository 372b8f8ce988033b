// Frame shared by the first-line device pages (TQ508RW, TQ61W): the navigation column, the
// header, the preset menu and its flows, device rename, parameter files, the panel lock and the
// texts of both languages. A page derives from it, builds its form, then hands the form's
// navigation and header widgets to initFrame().
//
// Nothing here talks to a backend: every operator action leaves as one of the signals below,
// device state comes in through the setters, which never emit. GUI thread only.
#pragma once

#include "orvikview/app/kit/BilingualText.h"
#include "orvikview/controls/vwData.h"
#include "orvikview/pages/valueThrottle.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <set>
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
class viewBtnlist;
class viewPeqHlpf;
class viewPushers;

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
        QString name;            // in the refusal of a foreign parameter file and the log lines
        qint64 sceneBytes = 0;   // size of the unit's parameter file
        bool modalBypass = true; // the bypass tables open modally, or as plain windows
        // The channels and PEQ bands the page builds; a setter past them is ignored.
        int inChannels = 0;
        int outChannels = 0;
        int inBands = 0;
        int outBands = 0;
    };

    static constexpr int kSendPeriodMs = 200;

    // Delay in ms to samples at 48 kHz; every device page sends the delay through msToSamples.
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

    // The fader strips and PEQ views of both sides; none of these emits. A channel or band the page
    // did not build is ignored with a log line.
    void setMute(bool v, int chaidx, bool isin);
    void setInverse(bool v, int chaidx, bool isin);
    void setDb(double db, int chaidx, bool isin);
    // The progress bar closed and the first eight faders of both strips back to rest.
    void resetChannels();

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
    viewPushers* inStrip() const { return m_inStrip; }
    viewPushers* outStrip() const { return m_outStrip; }
    viewPeqHlpf* inPeq() const { return m_inPeq; }
    viewPeqHlpf* outPeq() const { return m_outPeq; }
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
    // The frame's widgets of a page form that uses the frame's object names.
    template <class Form>
    static Widgets widgetsOf(const Form* ui);
    // Fixed sizes of the navigation column: 50 x 50 buttons, one-line labels 50 x 15 and the
    // two-line ones 50 x tallLabelHeight; `buttons` and `labels` are the page's own additions.
    void sizeNavColumn(QWidget* column, int tallLabelHeight, std::initializer_list<QPushButton*> buttons = {},
                       std::initializer_list<QLabel*> labels = {});
    // Channel counts and block rows of the two bypass tables.
    void setBypassRows(const QMap<int, QString>& inRows, const QMap<int, QString>& outRows);
    // Text setters for a page's own bilingual texts: a block button's caption, a bypass row's name.
    static std::function<void(const QString&)> captionOf(viewBtnlist* buttons, uint8_t id);
    static std::function<void(const QString&)> rowNameOf(dlgBypassRouteTbl* table, int id);
    // A channel (and band) the page built; otherwise one log line naming the setter.
    bool builtChannel(const char* what, int chaidx, bool isin) const;
    bool builtBand(const char* what, int eqid, bool isin) const;

    // The form's fader strips (widget_in, widget_out) and PEQ views (page_in_peq, page_out_peq);
    // bound before any channel setter runs.
    template <class Form>
    void bindChannelViews(const Form* ui);
    // Their ranges, side modes, band counts and filter types, the same on both models.
    void configureChannelViews();
    viewPushers* strip(bool isin) const { return isin ? m_inStrip : m_outStrip; }
    viewPeqHlpf* peqView(bool isin) const { return isin ? m_inPeq : m_outPeq; }
    // A meter reading and the dynamics lamp of a strip channel.
    void showMeter(bool drcActive, int level, int chaidx, bool isin);
    void setPeqBand(const vwData::peq& eq, int chaidx, int eqid, bool isin);
    void setHighPass(const vwData::hlpf_pair& v, int chaidx, bool isin);
    void setLowPass(const vwData::hlpf_pair& v, int chaidx, bool isin);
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

    // The PEQ filter types both models offer.
    static const std::set<uint8_t> g_peqCodes;
    static const std::set<uint8_t> g_hlpfCodes;

    // The send timer (no parent) and the throttle bound to it at the end of the page's build
    QTimer m_timer;
    valueThrottle m_throttle;

private:
    struct NavIcons {
        QString rest;
        QString light;
    };

    bool builtIndex(const char* what, const char* kind, int index, int count, bool isin) const;
    bool hasCurrentPreset() const;
    // A refusal when no current preset was reported; true when the flow may go on.
    bool needCurrentPreset();
    QString presetNameOf(int no) const;
    void showBypassTable(dlgBypassRouteTbl* table);
    void applyTexts(BilingualText::Lang lang);

    Model m_model;
    Widgets m_w;
    viewPushers* m_inStrip = nullptr;
    viewPushers* m_outStrip = nullptr;
    viewPeqHlpf* m_inPeq = nullptr;
    viewPeqHlpf* m_outPeq = nullptr;
    QMap<QPushButton*, NavIcons> m_navIcons;
    BilingualText m_texts;
};

template <class Form>
tqPageFrame::Widgets tqPageFrame::widgetsOf(const Form* ui)
{
    Widgets w;
    w.home = ui->pushButton_return;
    w.homeLabel = ui->label_home;
    w.fileSave = ui->pushButton_file_save;
    w.exportLabel = ui->label_export;
    w.fileOpen = ui->pushButton_file_open;
    w.importLabel = ui->label_import;
    w.preset = ui->pushButton_preset;
    w.presetLabel = ui->label_preset;
    w.rename = ui->pushButton_rename;
    w.renameLabel = ui->label_rename;
    w.bypassIn = ui->pushButton_bypass_tbl_in;
    w.inBypassLabel = ui->label_inbypass;
    w.bypassOut = ui->pushButton_bypass_tbl_out;
    w.outBypassLabel = ui->label_outbypass_2;
    w.lock = ui->pushButton_password;
    w.lockLabel = ui->label_lock;
    w.header = ui->widget_presetroi;
    w.devName = ui->label_new_devname;
    w.presetId = ui->label_new_presetid;
    w.presetName = ui->label_new_presetname;
    w.arrayName = ui->label_new_array;
    w.unitId = ui->label_new_arraybox;
    return w;
}

template <class Form>
void tqPageFrame::bindChannelViews(const Form* ui)
{
    m_inStrip = ui->widget_in;
    m_outStrip = ui->widget_out;
    m_inPeq = ui->page_in_peq;
    m_outPeq = ui->page_out_peq;
}
