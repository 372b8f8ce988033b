// One fader of the fader strip: a q_push_finger with a one-line dB entry box under it.
#pragma once

#include <QString>
#include <QWidget>

namespace Ui {
class viewPusherItem;
}
class q_push_finger;

class viewPusherItem : public QWidget
{
    Q_OBJECT

public:
    explicit viewPusherItem(QWidget* parent = nullptr);
    ~viewPusherItem() override;

    q_push_finger* finger() const;
    void setDbRange(double min, double max);
    // Shows the level in the box and on the fader, emitting nothing.
    void setDb(double v);
    // On: the fader works and the entry box stands in its value band; off: shaded, no box.
    void setEnableFunc(bool on);

    // The box's text for a level: one decimal, "0.0" near zero, "-∞" at or below the bottom.
    static QString levelText(double v, double dbMin);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void entryFinished(bool onReturn);

    // State
    Ui::viewPusherItem* m_ui;
};
