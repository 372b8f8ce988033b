// Device page of a TQ508RW unit: one input channel (4-band PEQ with high- and low-pass) and one
// output channel (delay, 6-band PEQ with high- and low-pass, compressor, limiter) around two fader
// strips, on the frame every first-line page shares. Continuous edits pass the page's throttle;
// each edit leaves the page as one signal with the side and the record.
#pragma once

#include "orvikview/controls/vwData.h"
#include "orvikview/pages/tqPageFrame.h"

#include <QMap>

#include <cstdint>

namespace Ui {
class sSevraTQ508RWView;
}
class viewBtnlist;
class viewCompress;
class viewDelay;
class viewPeqHlpf;
class viewPushers;

class sSevraTQ508RWView : public tqPageFrame
{
    Q_OBJECT

public:
    static constexpr int kInChannels = 1;
    static constexpr int kOutChannels = 1;
    static constexpr int kInBands = 4;
    static constexpr int kOutBands = 6;
    static constexpr qint64 kSceneBytes = 217;

    // Block button ids, also the pages of the stacked widget and the bypass table rows.
    enum Block : uint8_t { InPeq = 0, OutDelay = 1, OutPeq = 2, OutComp = 3, OutLimit = 4 };

    explicit sSevraTQ508RWView(QWidget* parent = nullptr);
    ~sSevraTQ508RWView() override;

    // Device state set by the main window; none of these emits. A channel or band the page did
    // not build is ignored with a log line.
    // level is the link's meter byte, which this unit fills with a signed value (236 is -20).
    void setVoltage(bool drcActive, uint8_t level, int chaidx, bool isin);
    void setPeq(const vwData::peq& eq, int chaidx, int eqid, bool isin);
    void setHpf(const vwData::hlpf_pair& v, int chaidx, bool isin);
    void setLpf(const vwData::hlpf_pair& v, int chaidx, bool isin);
    void setDelay(double ms, int chaidx);
    // A negative chaidx means the view's current channel; shown at the next channel load.
    void setCompress(const vwData::drc& drc, int chaidx);
    void setLimit(const vwData::drc& drc, int chaidx);
    void setPeqBypass(bool bypass, int chaidx, bool isin);
    void setDelayBypass(bool bypass, int chaidx);
    void setCompBypass(bool bypass, int chaidx);
    void setLimitBypass(bool bypass, int chaidx);
    void selectFirstChannel();

    // Runs on a strip's selection: titles, the views' channel, bypass overlays, the block shown.
    void selectChannel(int chaidx, bool isin);

    // The form's views, for the main window's builder and for tests.
    viewDelay* outDelay() const;
    viewCompress* outComp() const;
    viewCompress* outLimit() const;
    viewBtnlist* blockButtons() const;
    int currentBlock() const;
    int inIndex() const { return m_inIndex; }
    int outIndex() const { return m_outIndex; }

signals:
    void onsigMute(int idx, bool isin, bool v);
    void onsigSolo(int idx, bool isin, bool v); // part of the interface; this page never emits it
    void onsigInverse(int idx, bool isin, bool v);
    void onsigDb(int idx, bool isin, double v);
    void onsigDelay(int idx, bool isin, vwData::delay delay);
    void onsigCompress(int idx, bool isin, vwData::drc drc);
    void onsigLimit(int idx, bool isin, vwData::drc drc);
    void onsigPeq(int idx, bool isin, int eqid, vwData::peq eq);
    void onsigHpf(int idx, bool isin, vwData::hlpf_pair hpf);
    void onsigLpf(int idx, bool isin, vwData::hlpf_pair lpf);
    void onsigPeqBypass(int idx, bool isin, bool bypass);
    void onsigDelayBypass(int idx, bool isin, bool bypass);
    void onsigCompBypass(int idx, bool isin, bool bypass);
    void onsigLimitBypass(int idx, bool isin, bool bypass);

protected:
    void revealOutputSide() override;
    void applyPageTexts(BilingualText::Lang lang) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Setup
    void configureViews();
    void configureNavigation();
    void connectViews();
    void buildChannels();

    bool sideOf(QObject* source) const { return m_sides.value(source, true); }

    // Handlers of the views' signals
    void onDbChanged(QObject* source, int ch, double db, bool pressed);
    void onDelayChanged(int ch, double ms, bool pressed);
    void onCompressChanged(int ch, vwData::drc drc, bool pressed);
    void onLimitChanged(int ch, vwData::drc drc, bool pressed);
    void onPeqChanged(QObject* source, int ch, int eqid, vwData::peq eq, bool pressed);
    void onHpfChanged(QObject* source, int ch, vwData::hlpf_pair v, bool pressed);
    void onLpfChanged(QObject* source, int ch, vwData::hlpf_pair v, bool pressed);
    void onInBypassChanged(int ch, int block, bool flag);
    void onOutBypassChanged(int ch, int block, bool flag);
    void onBlockButton(uint8_t id);

    Ui::sSevraTQ508RWView* m_ui;
    QMap<QObject*, bool> m_sides; // strip or PEQ view -> input side
    BilingualText m_pageTexts;
};
