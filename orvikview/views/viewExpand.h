// Downward-expander editor of one block: a transfer curve coupled to threshold and ratio boxes.
#pragma once

#include "orvikview/controls/vwData.h"
#include "orvikview/views/DynamicsView.h"

namespace Ui {
class viewExpand;
}
class q_expander;

class viewExpand : public DynamicsView
{
    Q_OBJECT

public:
    explicit viewExpand(QWidget* parent = nullptr);
    ~viewExpand() override;

    q_expander* curve() const;

signals:
    void onSigData(int chaidx, vwData::drc data, bool isPressed);

protected:
    void changeEvent(QEvent* event) override;

private:
    Ui::viewExpand* m_ui;
};
