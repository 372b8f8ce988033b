// Device page of an LN31, LN57 or LN93 unit: fader strips, seven block pages, channel groups
// behind one send gate, presets, rename, parameter files and the channel copy.
//
// The page holds no link and asks the server for nothing: the main window pushes device state in
// through the setters (none emits) and turns every signal into one command for the page's device.
// An edit of a grouped channel is applied to every member here and leaves as one signal per
// member. GUI thread only.
#pragma once

#include "orvikview/app/kit/BilingualText.h"
#include "orvikview/controls/vwData.h"

#include <QList>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace Ui {
class CLnView;
}
class QAction;
class QMenu;
class dlgGlobal;
class dlgGroup;
class dlgPresetTable;
class dlgProgress;
class dlgRename;
class dlgTovikLnCopy;
class viewBtnlist;
class viewCompress;
class viewDelay;
class viewPeqHlpf;
class viewPushers;
class viewRoute;

class CLnView : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kMaxChannels = 8; // the largest unit, LN93
    static constexpr int kInBands = 7;
    static constexpr int kOutBands = 9;
    static constexpr int kGateMs = 50;
    static constexpr int kMeterTop = 66;

    // Block pages, by function-button id and stack index.
    enum Block : uint8_t { InPeq = 0, InDelay = 1, InComp = 2, Route = 3, OutPeq = 4, OutDelay = 5, OutLimit = 6 };

    explicit CLnView(QWidget* parent = nullptr);
    ~CLnView() override;

    // The groups a loader hands to setGroup: for each id 0..count-1 the channels whose device
    // group is that id. A channel with an id outside 0..count-1 is put alone into an id no
    // channel uses (one log line), so it is never linked by accident.
    static std::map<int, std::set<int>> groupSets(const std::vector<int>& groupOfChannel, int count);

    // --- binding and page control ---
    void resetPage();
    void stopProgress();
    void selectFirstChannel();
    void selectChannel(int chaidx, bool isin);
    void onButtonList(uint8_t id);

    // --- device state, set by the main window; none of these emits. A channel or band the page
    // did not build is ignored with a log line. ---
    void setInputCount(int n);
    void setOutputCount(int n);
    void setDb(double db, int chaidx, bool isin);
    void setMute(bool v, int chaidx, bool isin);
    void setInverse(bool v, int chaidx, bool isin);
    void setSolo(bool v, int chaidx);
    void setDelay(double ms, int chaidx, bool isin);
    // A negative chaidx stands for the view's current channel; shown when a channel is selected.
    void setCompress(const vwData::drc& drc, int chaidx);
    void setLimit(const vwData::drc& drc, int chaidx);
    void setPeq(const vwData::peq* eq, int chaidx, int eqid, bool isin);
    void setHpf(const vwData::hlpf_pair* p, int chaidx);
    void setLpf(const vwData::hlpf_pair* p, int chaidx);
    void setRoute(const std::vector<float>& row, int output);
    void setGroup(int gid, const std::set<int>& members, bool isin);
    void setPresetList(const QList<QString>& names);
    void setCurrentPreset(int no);
    void setDeviceName(const std::string& name);
    void showPresetAlarm();
    void clearPresetAlarm();
    void increaseFontSize();
    void setEnglishText();
    void setChineseText();

    // --- operator flows behind the buttons and the preset menu ---
    void storePreset();
    void recallPreset();
    void deletePreset();
    void saveAsPreset();
    void renamePreset();
    void renameDevice();
    void exportToPc();
    void importFromPc();
    void copyChannel();

    // --- accessors, for the main window's loader and for tests ---
    Ui::CLnView* form() const { return ui; }
    int inputCount() const { return m_inCount; }
    int outputCount() const { return m_outCount; }
    bool selIsInput() const { return m_selIsInput; }
    int curIn() const { return m_curIn; }
    int curOut() const { return m_curOut; }
    int currentPreset() const { return m_currentPreset; }
    const QString& deviceName() const { return m_deviceName; }
    const QList<QString>& presetNames() const { return m_presetNames; }
    QTimer* groupTimer() { return &m_groupTimer; }
    dlgGroup* inGroupDialog() const { return m_inGroupDlg; }
    dlgGroup* outGroupDialog() const { return m_outGroupDlg; }
    dlgGlobal* globalDialog() const { return m_globalDlg; }
    dlgTovikLnCopy* copyDialog() const { return m_copyDlg; }
    dlgPresetTable* presetTable() const { return m_presetTable; }
    dlgProgress* progress() const { return m_progress; }
    dlgRename* presetRenameDialog() const { return m_presetRenameDlg; }
    dlgRename* deviceRenameDialog() const { return m_deviceRenameDlg; }
    QMenu* presetMenu() const { return m_presetMenu; }
    QAction* storeAction() const { return m_actStore; }
    QAction* saveAsAction() const { return m_actSaveAs; }
    QAction* deleteAction() const { return m_actDelete; }
    QAction* renameAction() const { return m_actRename; }
    QAction* recallAction() const { return m_actRecall; }
    viewPushers* strip(bool isin) const;
    viewPeqHlpf* peqView(bool isin) const;
    viewDelay* delayView(bool isin) const;
    viewCompress* dynamicsView(bool isin) const;
    viewRoute* routeView() const;
    viewBtnlist* blockButtons() const;
    int currentBlock() const;

    // Device key of the shown unit; written by the main window's loader.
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
    void onsigGroup(int idx, bool isin, int oldG, int newG);
    void onsigMute(int idx, bool isin, bool v);
    void onsigSolo(int idx, bool isin, bool v);
    void onsigInverse(int idx, bool isin, bool v);
    void onsigDb(int idx, bool isin, double v);
    void onsigDelay(int idx, bool isin, vwData::delay delay);
    void onsigCompress(int idx, bool isin, vwData::drc drc);
    void onsigLimit(int idx, bool isin, vwData::drc drc);
    void onsigPeq(int idx, bool isin, int eqid, vwData::peq eq);
    void onsigHpf(int idx, bool isin, vwData::hlpf_pair hpf);
    void onsigLpf(int idx, bool isin, vwData::hlpf_pair lpf);
    void onsigRouteChanged(int32_t idx, std::vector<float> routetbl);

public slots:
    // Dynamics indicator and meter of one fader; level 0 fills the meter, 66 empties it.
    void setVoltage(bool enable_drc, uint8_t vol, int chaidx, bool isin);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // --- construction ---
    void configureViews();
    void configureNavigation();
    void buildDialogs();
    void connectViews();
    void buildTexts();

    // --- edit handlers: every member of the edited channel's group, one send gate ---
    void onDbChanged(int chaidx, double db, bool pressed, bool isin);
    void onDelayChanged(int chaidx, double ms, bool pressed, bool isin);
    void onPeqChanged(int chaidx, int eqid, const vwData::peq& eq, bool pressed, bool isin);
    void onCompressChanged(int chaidx, const vwData::drc& drc, bool pressed);
    void onLimitChanged(int chaidx, const vwData::drc& drc, bool pressed);
    void onHpfChanged(int chaidx, const vwData::hlpf_pair& f, bool pressed);
    void onLpfChanged(int chaidx, const vwData::hlpf_pair& f, bool pressed);
    void onGroupChanged(int chaidx, int oldG, int newG, bool isin);
    void resetRoute();

    // --- helpers ---
    // The edited channel and the channels sharing its group, ascending; never empty.
    std::set<int> membersOf(int chaidx, bool isin) const;
    // True when the signals of this edit go out now; restarts the gate when they do.
    bool passGate(bool pressed);
    QColor groupColour(int gid, size_t memberCount) const;
    bool builtChannel(const char* what, int chaidx, bool isin) const;
    bool builtBand(const char* what, int eqid, bool isin) const;
    static QString channelName(int chaidx, bool isin);
    // A refusal when no current preset is set; true when the flow may go on.
    bool needCurrentPreset();
    QString presetNameOf(int no) const;
    // The edited output curve, evaluated now, for the overlay.
    std::vector<double> outPeqCurve(int chaidx, int eqid) const;
    std::vector<double> outFilterCurve(int chaidx, bool high) const;
    void copyDynamics(viewCompress* view, int src, const std::set<int>& members) const;

    // --- state ---
    Ui::CLnView* ui;
    bool m_selIsInput = true;
    int m_curIn = 0;
    int m_curOut = 0;
    int m_inCount = 0;
    int m_outCount = 0;
    dlgGroup* m_inGroupDlg = nullptr;
    dlgGroup* m_outGroupDlg = nullptr;
    int m_currentPreset = 0; // 0: no current preset set yet
    QString m_deviceName;
    QAction* m_actStore = nullptr;
    QAction* m_actSaveAs = nullptr;
    QAction* m_actDelete = nullptr;
    QAction* m_actRename = nullptr;
    QAction* m_actRecall = nullptr;
    QMenu* m_presetMenu = nullptr;
    QList<QString> m_presetNames;
    dlgPresetTable* m_presetTable = nullptr;
    dlgProgress* m_progress = nullptr;
    dlgRename* m_presetRenameDlg = nullptr;
    dlgRename* m_deviceRenameDlg = nullptr;
    dlgGlobal* m_globalDlg = nullptr;
    dlgTovikLnCopy* m_copyDlg = nullptr;
    // Send gate of the group-linked edits: only its running state is read, nothing is connected.
    QTimer m_groupTimer;
    BilingualText m_texts;
};
