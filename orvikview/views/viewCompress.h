// Compressor and limiter editor of one block: a transfer curve coupled to threshold and ratio boxes.
#pragma once

#include "orvikview/controls/vwData.h"
#include "orvikview/views/DynamicsView.h"

namespace Ui {
class viewCompress;
}
class q_limiter;

class viewCompress : public DynamicsView
{
    Q_OBJECT

public:
    explicit viewCompress(QWidget* parent = nullptr);
    ~viewCompress() override;

    // Modes, chosen once by the page; until then the view is a compressor.
    void setCompressorMode();
    void setLimiterMode(bool showRelease);

    q_limiter* curve() const;

signals:
    void onSigData(int chaidx, vwData::drc data, bool isPressed);

protected:
    void changeEvent(QEvent* event) override;

private:
    Ui::viewCompress* m_ui;
};
