// FIR block of a device page: draws the shown channel's coefficient response and imports a
// channel's coefficients from a text file (one number per line, at most 512).
#pragma once

#include "orvikview/controls/viewDataMans.h"
#include "orvikview/controls/vwData.h"
#include "orvikview/views/BlockView.h"

#include <QString>
#include <QWidget>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace Ui {
class viewFir;
}
class fir_curve;
class q_curve_share_view;

class viewFir : public BlockView, public viewDataMans<vwData::firData>
{
    Q_OBJECT

public:
    static constexpr int g_maxTaps = 512;

    explicit viewFir(QWidget* parent = nullptr);
    ~viewFir() override;

    void setImportOnly(bool on);
    // Refused with a log line unless the bounds are finite, min < max and the step positive.
    void setGainRange(double min, double max, double step);

    // Every channel gets a flat 512-tap unit impulse, whatever item holds.
    void setData(int count, const vwData::firData& item) override;
    // Draws the channel's coefficients; an index past the records changes nothing (one log line).
    void setIndex(int chaidx) override;

    // Reads the coefficients of a text file into out (up to 513 values: more than 512 is the
    // caller's "Taps > 512"). A file that cannot be opened, or whose line is not a number, shows
    // the "fir" box naming the path or the line and leaves out empty.
    static void readFirFile(const QString& path, std::vector<float>& out);

    q_curve_share_view* curveView() const;
    std::shared_ptr<fir_curve> curveOf(int chaidx) const;

signals:
    void sig_set_highpass();
    void sig_set_lowpass();
    void sig_set_bandpass();
    void sig_set_taps(int32_t taps);
    void sig_set_highfc(double fc);
    void sig_set_lowfc(double fc);
    void sig_import(int32_t chaidx, std::vector<float> coeff);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void importFile();

    Ui::viewFir* m_ui;
    std::map<int, std::shared_ptr<fir_curve>> m_curves;
};
