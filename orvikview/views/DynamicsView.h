// What the compressor/limiter and the expander views share: the bypass overlay, the panel of
// boxes coupled to the curve, and the setters and events that only pass through to them. A view
// derives from it, builds its form, then hands the form to initDynamics().
#pragma once

#include "orvikview/controls/viewDataMans.h"
#include "orvikview/controls/vwData.h"
#include "orvikview/views/BlockView.h"
#include "orvikview/views/DynamicsPanel.h"
#include "orvikview/views/blockFrame.h"

#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include <memory>

class DynamicsView : public BlockView, public viewDataMans<vwData::drc>
{
    Q_OBJECT

public:
    ~DynamicsView() override;

    // Ranges and texts
    // Refused with a log line when min is not below 0 dB or gridStep not above 0 (both finite).
    void setThresholdRange(double min, double gridStep);
    void setAttackRange(double min, double max, double step);
    void setReleaseRange(double min, double max, double step);
    void setUnit(const QString& unit);
    void setEnglishText();
    void setChineseText();

    // Loads the channel's record into the controls, emitting nothing; an index past the
    // records changes nothing and writes one log line.
    void setIndex(int chaidx) override;

protected:
    explicit DynamicsView(QWidget* parent);

    // Call once the form is built: the overlay goes above it, the panel couples the form's boxes
    // to `curve` in `container`, and the form's own bypass and copy buttons are hidden. `report`
    // emits the view's change signal.
    template <class Form, class Curve>
    void initDynamics(Form* ui, QWidget* container, Curve* curve, double curveThreshold, DynamicsPanel::Report report)
    {
        initBlock(ui->label_title);
        const DynamicsPanel::Controls c{ui->label_th,
                                        ui->label_ratio,
                                        ui->label_attack,
                                        ui->label_release,
                                        ui->doubleSpinBox_thdb,
                                        ui->doubleSpinBox_ratio,
                                        ui->doubleSpinBox_attack,
                                        ui->doubleSpinBox_release,
                                        container};
        m_panel = std::make_unique<DynamicsPanel>(this, m_frame, this, c, curve, curveThreshold, std::move(report));
        ui->pushButton_copyto->hide();
        ui->pushButton_bypass->hide();
    }

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    std::unique_ptr<DynamicsPanel> m_panel;
};
