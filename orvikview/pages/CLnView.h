// Device page of an LN31, LN57 or LN93 unit: fader strips, seven block pages, channel groups
// behind one send gate and the channel copy, on the frame every device page shares (presets,
// rename, parameter files, navigation, header, texts).
//
// The page holds no link and asks the server for nothing: the main window pushes device state in
// through the setters (none emits) and turns every signal into one command for the page's device.
// An edit of a grouped channel is applied to every member here and leaves as one signal per
// member. GUI thread only.
#pragma once

#include "orvikview/app/kit/BilingualText.h"
#include "orvikview/controls/vwData.h"
#include "orvikview/pages/devicePageFrame.h"

#include <QList>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace Ui {
class CLnView;
}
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

class CLnView : public devicePageFrame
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
    void selectFirstChannel();
    void selectChannel(int chaidx, bool isin);
    void onButtonList(uint8_t id);

    // --- device state, set by the main window; none of these emits. A channel or band the page
    // did not build is ignored with a log line. The level, mute, polarity, presets, name, alarm,
    // font and languages are the frame's setters. ---
    void setInputCount(int n);
    void setOutputCount(int n);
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

    // --- the page's own operator flow; presets, rename and files are the frame's ---
    void copyChannel();

    // --- accessors, for the main window's loader and for tests ---
    Ui::CLnView* form() const { return ui; }
    int inputCount() const { return m_inCount; }
    int outputCount() const { return m_outCount; }
    bool selIsInput() const { return m_selIsInput; }
    int curIn() const { return m_curIn; }
    int curOut() const { return m_curOut; }
    int currentPreset() const { return m_currentPreset; }
    const QList<QString>& presetNames() const { return m_presetNames; }
    QTimer* groupTimer() { return &m_groupTimer; }
    dlgGroup* inGroupDialog() const { return m_inGroupDlg; }
    dlgGroup* outGroupDialog() const { return m_outGroupDlg; }
    dlgGlobal* globalDialog() const { return m_globalDlg; }
    dlgTovikLnCopy* copyDialog() const { return m_copyDlg; }
    viewDelay* delayView(bool isin) const;
    viewCompress* dynamicsView(bool isin) const;
    viewRoute* routeView() const;
    viewBtnlist* blockButtons() const;
    int currentBlock() const;

signals:
    // After the frame's onsigReturn .. onsigPresetRename.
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
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

    // The frame's questions to the page.
    int channelCount(bool isin) const override;
    int bandCount(bool isin) const override;
    QString presetNameRefusal(const QString& name) const override;
    // An LN file starts with the unit's code, inputs x 16 + outputs.
    bool acceptParameterFile(const QString& path) override;
    void applyPageTexts(BilingualText::Lang lang) override;
    // The overlay shows the outputs' levels too.
    void levelSet(double db, int chaidx, bool isin) override;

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
    static QString channelName(int chaidx, bool isin);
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
    // The LN page's names for the frame's preset state and dialogs (the device name, the preset
    // menu and its actions go by the same names in both).
    int& m_currentPreset = m_presetNo; // 0: no current preset set yet
    QList<QString>& m_presetNames = m_presets;
    dlgPresetTable*& m_presetTable = m_dlgPresetTable;
    dlgProgress*& m_progress = m_dlgProgress;
    dlgRename*& m_presetRenameDlg = m_dlgPresetRename;
    dlgRename*& m_deviceRenameDlg = m_dlgDeviceRename;
    dlgGlobal* m_globalDlg = nullptr;
    dlgTovikLnCopy* m_copyDlg = nullptr;
    // Send gate of the group-linked edits: only its running state is read, nothing is connected.
    QTimer m_groupTimer;
    BilingualText m_pageTexts;
};
