// Fader strip of a device page: twelve faders (viewPusherItem) whose signals carry the channel index.
#pragma once

#include "orvikview/views/viewPusherItem.h"

#include <QColor>
#include <QWidget>

#include <cstdint>
#include <map>

namespace Ui {
class viewPushers;
}
class q_push_finger;

class viewPushers : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kFaders = 12;
    static constexpr int kWheelStep = 25; // px per wheel notch

    explicit viewPushers(QWidget* parent = nullptr);
    ~viewPushers() override;

    // Strip setup. Input faders are titled "A".."L", output faders "OUT1".."OUT12".
    void setInMode(bool isin);
    bool inMode() const { return m_inMode; }
    void setDbRange(double min, double max);
    void setVolumeRange(double min, double max);
    // Faders below count work; the others stay in the row, shaded. Nothing is hidden.
    void setChannelCount(int count);

    // Device state, shown without a signal; an index outside 0..11 is ignored.
    void setDb(int chaidx, double db);
    void setMute(int chaidx, bool flag);
    void setInvert(int chaidx, bool flag);
    void setSolo(int chaidx, bool flag);
    void setDrc(int chaidx, bool flag);
    // The meter shows the range top minus |value|.
    void setVolume(int chaidx, int value);
    void setGroupColor(int chaidx, const QColor& color);
    void setSelected(int chaidx, bool silent);
    void clearSelection();

    // Getters: false or 0 for an index outside 0..11.
    bool isMute(int chaidx) const;
    bool isInvert(int chaidx) const;
    double db(int chaidx) const;
    int volume(int chaidx) const;

    viewPusherItem* item(int chaidx) const;
    viewPusherItem* selectedItem() const { return m_selected; }

signals:
    void onSigInverse(int32_t chaidx, bool flag);
    void onSigSolo(int32_t chaidx, bool flag);
    void onSigMute(int32_t chaidx, bool flag);
    void onSigDb(int32_t chaidx, double db, bool isPressed);
    void onSigItemSelectted(int32_t chaidx, bool isleftButton);
    void onSigGroupPressed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    q_push_finger* finger(int chaidx) const;
    QString faderTitle(int chaidx) const;
    void select(viewPusherItem* item, const QColor& previousColor);

    // State
    Ui::viewPushers* m_ui;
    bool m_inMode = false; // output faders until the page says otherwise
    viewPusherItem* m_selected = nullptr;
    std::map<int, viewPusherItem*> m_items;
};
