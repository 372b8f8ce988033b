// Downward-expander editor of one block: a transfer curve coupled to threshold and ratio boxes.
#pragma once

#include "orvikview/controls/viewDataMans.h"
#include "orvikview/controls/vwData.h"

#include <QString>
#include <QWidget>

#include <memory>

namespace Ui {
class viewExpand;
}
template <class Curve>
class DynamicsPanel;
class blockFrame;
class q_expander;

class viewExpand : public QWidget, public viewDataMans<vwData::drc>
{
    Q_OBJECT

public:
    explicit viewExpand(QWidget* parent = nullptr);
    ~viewExpand() override;

    // Ranges and texts
    // Refused with a log line when min is not below 0 dB or gridStep not above 0 (both finite).
    void setThresholdRange(double min, double gridStep);
    void setAttackRange(double min, double max, double step);
    void setReleaseRange(double min, double max, double step);
    void setUnit(const QString& unit);
    void setTitle(const QString& title);
    void setBypass(bool bypass);
    bool bypass() const;
    void setEnglishText();
    void setChineseText();

    // Loads the channel's record into the controls, emitting nothing; an index past the
    // records changes nothing and writes one log line.
    void setIndex(int chaidx) override;

    q_expander* curve() const;

signals:
    void onSigData(int chaidx, vwData::drc data, bool isPressed);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    Ui::viewExpand* m_ui;
    blockFrame* m_frame;
    std::unique_ptr<DynamicsPanel<q_expander>> m_panel;
};
