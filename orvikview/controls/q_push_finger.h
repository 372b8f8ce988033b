// Painted channel fader: title, push areas, dynamics lamp, level meter, dB scale and knob.
#pragma once

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <array>

class QPainter;

class q_push_finger : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(double db_value READ db_value WRITE set_db_value)
    Q_PROPERTY(double db_min READ db_min WRITE set_db_min)
    Q_PROPERTY(double db_max READ db_max WRITE set_db_max)
    Q_PROPERTY(double vol_value READ vol_value WRITE set_vol_value)
    Q_PROPERTY(double vol_min READ vol_min WRITE set_vol_min)
    Q_PROPERTY(double vol_max READ vol_max WRITE set_vol_max)
    Q_PROPERTY(bool inmode READ inmode WRITE set_inmode)
    Q_PROPERTY(bool enable_func READ enable_func WRITE set_enable_func)
    Q_PROPERTY(bool select READ select WRITE set_select)
    Q_PROPERTY(bool show_volume READ show_volume WRITE set_show_volume)
    Q_PROPERTY(bool drc READ drc WRITE set_drc)
    Q_PROPERTY(bool mute READ mute WRITE set_mute)
    Q_PROPERTY(bool solo READ solo WRITE set_solo)
    Q_PROPERTY(bool invert READ invert WRITE set_invert)
    Q_PROPERTY(QString title READ title WRITE set_title)
    Q_PROPERTY(QColor background_color READ background_color WRITE set_background_color)
    Q_PROPERTY(QColor group_color READ group_color WRITE set_group_color)
    Q_PROPERTY(QFont title_font READ title_font WRITE set_title_font)
    Q_PROPERTY(double title_roi_heigth READ title_roi_heigth)

public:
    // The push areas, top to bottom.
    enum Area { AreaGroup = 0, AreaSolo, AreaInvert, AreaMute, AreaCount };

    // Rectangles of the last paint; the mouse hit tests use them. Empty before the first paint.
    struct Geometry {
        QRectF title, buttons;
        std::array<QRectF, AreaCount> areas;
        QRectF body, indicator, meterSlot, meterTopLabel, meterBottomLabel, meterFill;
        QRectF scale, scaleFrame, groove, knob, valueBand;
    };

    explicit q_push_finger(QWidget* parent = nullptr);

    // Properties
    double db_value() const { return m_dbValue; }
    void set_db_value(double v);
    double db_min() const { return m_dbMin; }
    void set_db_min(double v);
    double db_max() const { return m_dbMax; }
    void set_db_max(double v);
    double vol_value() const { return m_volValue; }
    void set_vol_value(double v);
    double vol_min() const { return m_volMin; }
    void set_vol_min(double v);
    double vol_max() const { return m_volMax; }
    void set_vol_max(double v);
    bool inmode() const { return m_inmode; }
    void set_inmode(bool on);
    bool enable_func() const { return m_enableFunc; }
    void set_enable_func(bool on);
    bool select() const { return m_select; }
    void set_select(bool on); // stored only: the strip does not show it
    bool show_volume() const { return m_showVolume; }
    void set_show_volume(bool on);
    bool drc() const { return m_drc; }
    void set_drc(bool on);
    bool mute() const { return m_mute; }
    void set_mute(bool on);
    bool solo() const { return m_solo; }
    void set_solo(bool on);
    bool invert() const { return m_invert; }
    void set_invert(bool on);
    QString title() const { return m_title; }
    void set_title(const QString& text);
    QColor background_color() const { return m_backgroundColor; }
    void set_background_color(const QColor& c);
    QColor group_color() const { return m_groupColor; }
    void set_group_color(const QColor& c);
    QFont title_font() const { return m_titleFont; }
    void set_title_font(const QFont& f);
    double title_roi_heigth() const { return kTitleHeight; }

    // The channel this strip stands for, kept for the owner; the strip never reads it.
    int channelIndex() const { return m_channelIndex; }
    void setChannelIndex(int index) { m_channelIndex = index; }

    // Loads the knob image; a path that does not load keeps the previous one.
    void setPixmap(const QString& path);
    const QPixmap& knobPixmap() const { return m_knob; }

    const Geometry& lastGeometry() const { return m_geo; }

    static constexpr double kTitleHeight = 22.0;
    static constexpr double kValueBandHeight = 22.0;
    static constexpr double kAreaHeight = 22.0 + 3.0;
    static constexpr double kKnobWidth = 24.0;
    static constexpr double kKnobHeight = 38.0;
    static constexpr double kStep = 0.1; // dB per Up or Down key

signals:
    void sig_selectted(bool isleftButton);
    void sig_selectted_group();
    void sig_checked_solo(bool check);
    void sig_checked_interved(bool check);
    void sig_checked_mute(bool check);
    void sig_db_changed(double val, bool pressed = true);
    void sig_vol_changed(double val); // part of the interface; the strip never emits it

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void layout();
    void paintStrip(QPainter& p);
    void paintAreas(QPainter& p);
    void paintMeter(QPainter& p);
    void paintScale(QPainter& p);
    bool areaChecked(int area) const;

    // Properties
    double m_dbValue = 0.0;
    double m_dbMin = -90.0;
    double m_dbMax = 15.0;
    double m_volValue = 1.0;
    double m_volMin = 0.0;
    double m_volMax = 36.0;
    bool m_inmode = true;
    bool m_enableFunc = true;
    bool m_select = false;
    bool m_showVolume = true;
    bool m_drc = false;
    bool m_mute = false;
    bool m_solo = false;
    bool m_invert = false;
    QString m_title = QStringLiteral("IN1");
    QColor m_backgroundColor{31, 31, 31};
    QColor m_groupColor{31, 31, 31};
    QFont m_titleFont{QStringLiteral("Consolas"), 7};

    // State
    int m_channelIndex = 1;
    QPixmap m_knob;
    bool m_dragging = false;
    double m_lastMouseX = 0.0;
    double m_lastMouseY = 0.0;
    bool m_groupChecked = false; // nothing sets it: the "G" area is never shown checked
    Geometry m_geo;
};
