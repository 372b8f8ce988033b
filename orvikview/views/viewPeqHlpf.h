// Equaliser, high-pass and low-pass editor of one block: per channel, shared response curves drawn
// in the frequency-response view beside 32 band rows and the two filter lines.
//
// The curves are the stored settings: the rows, lists and signals read them, an edit writes one
// curve and repaints. A page configures the view (band count, gain range, offered types), builds
// the curves for its channels, writes device values and then selects a channel with setIndex;
// nothing enters the curve view before that. Every operator action emits one change signal.
#pragma once

#include "orvikview/controls/viewDataMans.h"
#include "orvikview/controls/vwData.h"
#include "orvikview/views/BlockView.h"

#include <QMap>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <set>
#include <vector>

namespace Ui {
class viewPeqHlpf;
}
class QColor;
class base_curve;
class hlpf_curve;
class peq_curve;
class q_curve_share_view;
class viewPeqItem;

class viewPeqHlpf : public BlockView, public viewDataMans<vwData::peqCurveVector>
{
    Q_OBJECT

public:
    static constexpr int g_rowCount = 32;

    explicit viewPeqHlpf(QWidget* parent = nullptr);
    ~viewPeqHlpf() override;

    // Configuration
    // Clamped to 0..32 (one log line when it had to be); rows at or past the count are hidden.
    void setBandCount(int count);
    int bandCount() const { return m_bandCount; }
    // Refused with a log line unless the bounds are finite, min < max and the step positive.
    void setGainRange(double minDb, double maxDb, double stepDb);
    void setHlpfTypes(const std::set<uint8_t>& codes);
    void setPeqTypes(const std::set<uint8_t>& codes);
    void setHpfVisible(bool visible);
    void setLpfVisible(bool visible);

    // Channels: a negative chaidx means the shown channel. Setters store without drawing or
    // emitting; setIndex loads a channel into the rows, lists and curve view, silently.
    void buildCurves(int channelCount);
    void setPeq(int chaidx, uint8_t eqid, const vwData::peq& eq);
    void setHpf(int chaidx, const vwData::hlpf_pair& v);
    void setLpf(int chaidx, const vwData::hlpf_pair& v);
    void setIndex(int chaidx) override;

    // Accessors: a missing channel or band logs one line and gives the default record or an
    // empty array.
    vwData::peq peq(int chaidx, int eqid) const;
    vwData::hlpf_pair hpf(int chaidx) const;
    vwData::hlpf_pair lpf(int chaidx) const;
    const std::vector<double>& peqGains(int chaidx, int eqid) const;
    const std::vector<double>& hpfGains(int chaidx) const;
    const std::vector<double>& lpfGains(int chaidx) const;

    q_curve_share_view* curveView() const;
    viewPeqItem* row(int band) const { return m_rows.value(band, nullptr); }

    // One high/low-pass pair per channel; its index moves with the view's own.
    viewDataMans<vwData::hlpfCurveObject> m_hlpf;

signals:
    void onsigBypass(bool);
    void onsigPeqChanged(int chaidx, int eqid, vwData::peq eq, bool ispressd);
    void onsigHpfChanged(int chaidx, vwData::hlpf_pair, bool ispressd);
    void onsigLpfChanged(int chaidx, vwData::hlpf_pair, bool ispressd);
    // The response arrays follow every repaint of the curve view and are only copied for a
    // connected receiver; connect directly (a queued copy per curve per repaint adds up).
    void onsigPeqGainChanged(int chaidx, int eqid, std::vector<double> gains);
    void onsigHpfGainChanged(int chaidx, std::vector<double> gains);
    void onsigLpfGainChanged(int chaidx, std::vector<double> gains);

private:
    // Lookups that log one line when the curve is missing.
    int channelOf(int chaidx) const;
    peq_curve* bandCurve(int chaidx, int eqid, const char* what) const;
    vwData::peqCurveObject* bandObject(int chaidx, int eqid, const char* what);
    const vwData::hlpfCurveObject* filterObject(int chaidx, const char* what) const;
    hlpf_curve* filterCurve(int chaidx, bool high, const char* what) const;
    // The channel's stored filter code, or the curve's own when the curve's function differs.
    uint8_t filterCode(int chaidx, bool high) const;
    void storeFilterCode(int chaidx, bool high, uint8_t code);
    vwData::hlpf_pair filterPair(int chaidx, bool high, const char* what) const;
    void loadFilter(bool high);
    void setFilter(int chaidx, bool high, const vwData::hlpf_pair& v);

    QColor bandColor(int band) const;
    void recolourRows(int edited);
    void showCurve(base_curve* c);
    static int bandOfCurve(const base_curve& c);

    // Edit paths
    void onRowChanged(viewPeqItem* row, const vwData::peq& eq);
    void onCurveDragged(base_curve* c, bool pressed);
    void onPeqMenuType(peq_curve* c);
    void onHlpfMenuType(hlpf_curve* c);
    void onFilterList(bool high);
    void onCutoff(bool high, double v);
    void onReset();
    void onCurveGains(base_curve* c);

    Ui::viewPeqHlpf* m_ui;
    bool m_hpfVisible = true;
    bool m_lpfVisible = true;
    int m_bandCount = 0;
    QMap<int, viewPeqItem*> m_rows;
};
