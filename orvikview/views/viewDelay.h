// Delay block of a device page: a titled panel of twelve channel rows (viewDelayItem).
#pragma once

#include "orvikview/controls/vwData.h"
#include "orvikview/views/viewDelayItem.h"

#include <QString>
#include <QWidget>

#include <map>

namespace Ui {
class viewDelay;
}

class viewDelay : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kRows = 12;

    explicit viewDelay(QWidget* parent = nullptr);
    ~viewDelay() override;

    // Channel setters ignore an index outside 0..11; delayMs gives 0 for one.
    void setMaxMs(double ms);
    void setDelayMs(int chaidx, double ms);
    double delayMs(int chaidx) const;
    void setBypass(int chaidx, bool flag);
    // Input rows are titled "A".."L", output rows "OUT1".."OUT12".
    void setInMode(bool isin);
    bool inMode() const { return m_inMode; }
    void setTitle(const QString& text);
    void setEnglishUnits();
    void setChineseUnits();
    // Rows below count are shown, the others hidden (they keep their values).
    void setChannelCount(int count);

    viewDelayItem* row(int chaidx) const;

signals:
    void onSigDelay(int chaidx, vwData::delay delay, bool ispress); // part of the interface, never emitted
    void onSigDelayMs(int chaidx, double ms, bool ispress);

private:
    QString rowTitle(int chaidx) const;

    // State
    Ui::viewDelay* m_ui;
    bool m_inMode = false; // output rows until the page says otherwise
    std::map<int, viewDelayItem*> m_rows;
};
