// One channel row of the delay view: a slider and three linked boxes in ms, metres and feet.
#pragma once

#include "orvikview/app/kit/BilingualText.h"

#include <QString>
#include <QWidget>

namespace Ui {
class viewDelayItem;
}
class blockFrame;

class viewDelayItem : public QWidget
{
    Q_OBJECT

public:
    // Metres and feet per millisecond of delay (sound in air).
    static constexpr double kMetresPerMs = 0.34;
    static constexpr double kFeetPerMs = 1.13;

    explicit viewDelayItem(QWidget* parent = nullptr);
    ~viewDelayItem() override;

    // Shows a delay on the slider and the three boxes, emitting nothing.
    void setDelayMs(double ms);
    double delayMs() const;
    void setMaxMs(double ms);
    void setBypass(bool bypass);
    bool bypass() const;
    void setTitle(const QString& title);
    QString title() const;
    void setIndex(int index) { m_index = index; }
    int index() const { return m_index; }
    void setEnglishUnits();
    void setChineseUnits();

signals:
    void onSigDelayMsValue(double delayMs, bool ispressed);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void report(double ms, bool pressed);

    // State
    Ui::viewDelayItem* m_ui;
    blockFrame* m_frame;
    int m_index = 0;
    BilingualText m_units;
};
