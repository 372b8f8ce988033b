// Noise-gate editor of one block: open time, close time and threshold, each a slider with its box.
#pragma once

#include "orvikview/app/kit/BilingualText.h"
#include "orvikview/controls/viewDataMans.h"
#include "orvikview/controls/vwData.h"
#include "orvikview/views/BlockView.h"

#include <QString>
#include <QWidget>

#include <cstdint>

namespace Ui {
class viewNoise;
}

class viewNoise : public BlockView, public viewDataMans<vwData::noiseGate>
{
    Q_OBJECT

public:
    explicit viewNoise(QWidget* parent = nullptr);
    ~viewNoise() override;

    void setEnglishText();
    void setChineseText();

    // Loads the channel's record into the controls, emitting nothing; an index past the
    // records changes nothing and writes one log line.
    void setIndex(int chaidx) override;

signals:
    void onSigData(int32_t chaidx, vwData::noiseGate data, bool ispress);

private:
    vwData::noiseGate* record();
    void onTime(int32_t vwData::noiseGate::*field, int ms, bool pressed, bool fromSlider);
    void onThreshold(float db, bool pressed, bool fromSlider);

    // State
    Ui::viewNoise* m_ui;
    QString m_unit = QStringLiteral("dBFS");
    BilingualText m_texts;
};
