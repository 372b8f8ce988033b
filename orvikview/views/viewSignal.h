// Signal-generator editor of one block: signal type, and frequency and level each a slider with its box.
#pragma once

#include "orvikview/app/kit/BilingualText.h"
#include "orvikview/controls/viewDataMans.h"
#include "orvikview/controls/vwData.h"

#include <QString>
#include <QWidget>

#include <cstdint>

namespace Ui {
class viewSignal;
}
class blockFrame;

class viewSignal : public QWidget, public viewDataMans<vwData::sigGen>
{
    Q_OBJECT

public:
    explicit viewSignal(QWidget* parent = nullptr);
    ~viewSignal() override;

    void setTitle(const QString& title);
    void setBypass(bool bypass);
    bool bypass() const;
    void setEnglishText();
    void setChineseText();

    // Loads the channel's record into the controls, emitting nothing; an index past the
    // records changes nothing and writes one log line. An unknown type shows no current item.
    void setIndex(int chaidx) override;

signals:
    void onSigData(int32_t chaidx, vwData::sigGen data, bool ispress);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    vwData::sigGen* record();
    void onFreq(float hz, bool pressed, bool fromSlider);
    void onLevel(float db, bool pressed, bool fromSlider);
    void onType(int index);

    // State
    Ui::viewSignal* m_ui;
    blockFrame* m_frame;
    QString m_unit = QStringLiteral("dBFS");
    BilingualText m_texts;
};
