// One band row of the PEQ view: number, on/off colour chip, type list, frequency, gain and Q.
#pragma once

#include "orvikview/controls/vwData.h"

#include <QColor>
#include <QWidget>

#include <cstdint>
#include <set>

namespace Ui {
class viewPeqItem;
}

// Display names of the PEQ type codes 0..5.
struct peqTypeName {
    const char* text;
    int length;
};
constexpr int g_peqTypeCount = 6;
extern const peqTypeName peqTypeNames[g_peqTypeCount];

class viewPeqItem : public QWidget
{
    Q_OBJECT

public:
    explicit viewPeqItem(QWidget* parent = nullptr);
    ~viewPeqItem() override;

    // Accessors
    vwData::peq data() const;
    // The current item's code; 0 without a current item.
    uint8_t type() const;
    // The band number shown (0 when the label holds no number).
    int id() const;
    uint8_t lastType() const { return m_lastType; }

    // Setters: none of them emits.
    void setId(int n);
    // Skips an unchanged colour: a new style sheet re-polishes the chip.
    void setColor(const QColor& c);
    void setFreq(double v);
    void setGain(double v);
    void setQ(double v);
    void setGainRange(double min, double max);
    void setTypes(const std::set<uint8_t>& codes);
    // A code outside 0..5 is ignored with a log line.
    void setType(uint8_t code);

signals:
    void onsigDataChanged(vwData::peq);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onValueChanged();
    void onTypeChosen();

    Ui::viewPeqItem* m_ui;
    uint8_t m_lastType = 0;
    QString m_colorSheet;
};
