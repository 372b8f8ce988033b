// Device page of a TQ61W unit: one input channel with nine blocks (PEQ with high-pass, delay,
// compressor, limiter, expander, FIR, feedback suppressor, noise gate, signal generator) and two
// output channels with four (delay, PEQ with high- and low-pass, compressor, limiter), the device
// LED and bypass tables that stay open beside the blocks, on the frame every first-line page shares.
#pragma once

#include "orvikview/controls/vwData.h"
#include "orvikview/pages/tqPageFrame.h"

#include <QMap>

#include <cstdint>
#include <vector>

namespace Ui {
class sSevraTQ61WView;
}
class viewBtnlist;
class viewCompress;
class viewDelay;
class viewExpand;
class viewFeedBack;
class viewFir;
class viewNoise;
class viewPeqHlpf;
class viewPushers;
class viewSignal;

class sSevraTQ61WView : public tqPageFrame
{
    Q_OBJECT

public:
    static constexpr int kInChannels = 1;
    static constexpr int kOutChannels = 2;
    static constexpr int kInBands = 16;
    static constexpr int kOutBands = 7;
    static constexpr qint64 kSceneBytes = 2709;

    // Block button ids, also the bypass table rows; the stacked page of each is in pageOf().
    enum Block : uint8_t {
        InPeq = 0,
        InDelay = 1,
        InComp = 2,
        InLimit = 3,
        InExpand = 4,
        InFir = 5,
        InFeedback = 6,
        InNoise = 7,
        InSigGen = 8,
        OutDelay = 9,
        OutPeq = 10,
        OutComp = 11,
        OutLimit = 12
    };

    explicit sSevraTQ61WView(QWidget* parent = nullptr);
    ~sSevraTQ61WView() override;

    // Device state set by the main window; only resetLed emits. A channel or band the page did
    // not build is ignored with a log line.
    void setInputChannelCount(int count);
    void setVoltage(bool enableDrc, int8_t vol, int chaidx, bool isin);
    void setDelay(double ms, int chaidx, bool isin);
    // A negative chaidx means the view's current channel; shown at the next channel load.
    void setCompress(const vwData::drc& drc, int chaidx, bool isin);
    void setLimit(const vwData::drc& drc, int chaidx, bool isin);
    void setExpand(const vwData::drc& drc, int chaidx);
    void setFeedback(int level, int chaidx);
    void setNoiseGate(const vwData::noiseGate& data, int chaidx);
    void setSigGen(const vwData::sigGen& data, int chaidx);
    void setFir(const vwData::firData& data, int chaidx);
    void setPeq(const vwData::peq* eq, int chaidx, int eqid, bool isin);
    void setHpf(const vwData::hlpf_pair* v, int chaidx, bool isin);
    void setLpf(const vwData::hlpf_pair* v, int chaidx, bool isin);
    void setPeqBypass(bool bypass, int chaidx, bool isin);
    void setDelayBypass(bool bypass, int chaidx, bool isin);
    void setCompBypass(bool bypass, int chaidx, bool isin);
    void setLimitBypass(bool bypass, int chaidx, bool isin);
    void setExpandBypass(bool bypass, int chaidx);
    void setFirBypass(bool bypass, int chaidx);
    void setFeedbackBypass(bool bypass, int chaidx);
    void setNoiseGateBypass(bool bypass, int chaidx);
    void setSigGenBypass(bool bypass, int chaidx);
    // Every build ends here: the unit's LED off and input channel 0 selected.
    void resetLed();

    // Runs on a strip's selection: the views' channel, titles, bypass overlays, the block shown.
    void selectChannel(int chaidx, bool isin);

    // The form's views, for the main window's builder and for tests.
    viewDelay* inDelay() const;
    viewDelay* outDelay() const;
    viewCompress* inComp() const;
    viewCompress* inLimit() const;
    viewExpand* inExpand() const;
    viewFir* inFir() const;
    viewFeedBack* inFeedback() const;
    viewNoise* inNoise() const;
    viewSignal* inSigGen() const;
    viewCompress* outComp() const;
    viewCompress* outLimit() const;
    viewBtnlist* blockButtons() const;
    QWidget* currentPage() const;
    bool ledOn() const { return m_ledOn; }
    int inIndex() const { return m_inIndex; }
    int outIndex() const { return m_outIndex; }

signals:
    void onsigLed(bool on);
    void onsigMute(int idx, bool isin, bool v);
    void onsigSolo(int idx, bool isin, bool v); // part of the interface; this page never emits it
    void onsigInverse(int idx, bool isin, bool v);
    void onsigDb(int idx, bool isin, double v);
    void onsigDelay(int idx, bool isin, vwData::delay delay);
    void onsigCompress(int idx, bool isin, vwData::drc drc);
    void onsigLimit(int idx, bool isin, vwData::drc drc);
    void onsigExpand(int idx, bool isin, vwData::drc drc);
    void onsigFeedback(int idx, bool isin, int level);
    void onsigNoiseGate(int idx, bool isin, vwData::noiseGate data);
    void onsigSigGen(int idx, bool isin, vwData::sigGen data);
    void onsigFir(int idx, bool isin, vwData::firData data);
    void onsigPeq(int idx, bool isin, int eqid, vwData::peq eq);
    void onsigHpf(int idx, bool isin, vwData::hlpf_pair hpf);
    void onsigLpf(int idx, bool isin, vwData::hlpf_pair lpf);
    void onsigPeqBypass(int idx, bool isin, bool bypass);
    void onsigDelayBypass(int idx, bool isin, bool bypass);
    void onsigCompBypass(int idx, bool isin, bool bypass);
    void onsigLimitBypass(int idx, bool isin, bool bypass);
    void onsigExpandBypass(int idx, bool isin, bool bypass);
    void onsigFeedbackBypass(int idx, bool isin, bool bypass);
    void onsigNoiseGateBypass(int idx, bool isin, bool bypass);
    void onsigSigGenBypass(int idx, bool isin, bool bypass);
    void onsigFirBypass(int idx, bool isin, bool bypass);

protected:
    void revealOutputSide() override;
    void applyPageTexts(BilingualText::Lang lang) override;
    void onHomeButton() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Setup
    void configureViews();
    void configureNavigation();
    void connectViews();
    void buildOutputs();

    // The side of a strip or PEQ view; false for a sender the page never wired (logged).
    bool sideOf(QObject* source, bool* isin) const;
    QWidget* pageOf(uint8_t id) const;
    void setInCell(const char* what, int row, bool bypass, int chaidx);
    void setOutCell(const char* what, int row, bool bypass, int chaidx);

    // Handlers of the views' signals
    void onMuteChanged(QObject* source, int32_t chaidx, bool flag);
    void onInverseChanged(QObject* source, int32_t chaidx, bool flag);
    void onDbChanged(QObject* source, int32_t chaidx, double db, bool pressed);
    void onDelayChanged(bool isin, int chaidx, double ms, bool pressed);
    void onCompressChanged(bool isin, int chaidx, vwData::drc drc, bool pressed);
    void onLimitChanged(bool isin, int chaidx, vwData::drc drc, bool pressed);
    void onExpandChanged(int chaidx, vwData::drc drc, bool pressed);
    void onFeedbackChanged(int32_t chaidx, int32_t level);
    void onNoiseGateChanged(int32_t chaidx, vwData::noiseGate data, bool pressed);
    void onSigGenChanged(int32_t chaidx, vwData::sigGen data, bool pressed);
    void onFirImported(int32_t chaidx, const std::vector<float>& coeff);
    void onPeqChanged(QObject* source, int chaidx, int eqid, vwData::peq eq, bool pressed);
    void onHpfChanged(bool isin, int chaidx, vwData::hlpf_pair v, bool pressed);
    void onLpfChanged(bool isin, int chaidx, vwData::hlpf_pair v, bool pressed);
    void onInBypassChanged(int32_t chaidx, int32_t fid, bool flag);
    void onOutBypassChanged(int32_t chaidx, int32_t fid, bool flag);
    void onButtonList(uint8_t id);
    void onLedButton();
    // The page timer alone: a pressed edit that finds it running is dropped.
    bool passTimer(bool pressed);

    Ui::sSevraTQ61WView* m_ui;
    bool m_ledOn = false;
    QMap<QObject*, bool> m_stripSides; // fader strip -> input side
    QMap<QObject*, bool> m_peqSides;   // PEQ view -> input side
    BilingualText m_pageTexts;
};
