// Signal-generator editor of one block: signal type, and frequency and level each a slider with its box.
#pragma once

#include "orvikview/app/kit/BilingualText.h"
#include "orvikview/controls/viewDataMans.h"
#include "orvikview/controls/vwData.h"
#include "orvikview/views/BlockView.h"

#include <QString>
#include <QWidget>

#include <cstdint>

namespace Ui {
class viewSignal;
}

class viewSignal : public BlockView, public viewDataMans<vwData::sigGen>
{
    Q_OBJECT

public:
    explicit viewSignal(QWidget* parent = nullptr);
    ~viewSignal() override;

    void setEnglishText();
    void setChineseText();

    // Loads the channel's record into the controls, emitting nothing; an index past the
    // records changes nothing and writes one log line. An unknown type shows no current item.
    void setIndex(int chaidx) override;

signals:
    void onSigData(int32_t chaidx, vwData::sigGen data, bool ispress);

private:
    vwData::sigGen* record();
    void onFreq(float hz, bool pressed, bool fromSlider);
    void onLevel(float db, bool pressed, bool fromSlider);
    void onType(int index);

    // State
    Ui::viewSignal* m_ui;
    QString m_unit = QStringLiteral("dBFS");
    BilingualText m_texts;
};
