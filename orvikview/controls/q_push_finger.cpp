// Painted channel fader: title, push areas, dynamics lamp, level meter, dB scale and knob.
#include "orvikview/controls/q_push_finger.h"

#include "orvikview/controls/ControlsResources.h"
#include "orvikview/controls/FaderMapping.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {

const QColor kLightText(224, 224, 224);
const QColor kSeparator(120, 120, 120);
const QColor kNoGroup(31, 31, 31);
constexpr double kCornerRadius = 3.0;
constexpr double kFrameWidthFraction = 0.5;
constexpr double kFrameHeightFraction = 0.92;
constexpr double kGrooveWidthFraction = 0.15;
constexpr double kBodyWidthFraction = 0.3;
constexpr double kIndicatorSide = 7.0;
constexpr double kLabelFraction = 0.103;

const char* const kAreaLabels[] = {"G", "Solo", "Inv", "Mute"};

// The application font, `delta` points larger (negative: smaller).
QFont appFont(double delta)
{
    QFont f = QApplication::font();
    if (f.pointSizeF() > 0)
        f.setPointSizeF(std::max(1.0, f.pointSizeF() + delta));
    return f;
}

QFont appFontAt(double points)
{
    QFont f = QApplication::font();
    f.setPointSizeF(points);
    return f;
}

} // namespace

q_push_finger::q_push_finger(QWidget* parent) : QWidget(parent)
{
    initControlsResources(); // owners load the knob from ":/resource/icon/finger2.png"
    setObjectName(QStringLiteral("finger_wgt"));
}

// Property setters: store, then repaint (select only stores).
void q_push_finger::set_db_value(double v)
{
    m_dbValue = v;
    update();
}
void q_push_finger::set_db_min(double v)
{
    m_dbMin = v;
    update();
}
void q_push_finger::set_db_max(double v)
{
    m_dbMax = v;
    update();
}
void q_push_finger::set_vol_value(double v)
{
    m_volValue = v;
    update();
}
void q_push_finger::set_vol_min(double v)
{
    m_volMin = v;
    update();
}
void q_push_finger::set_vol_max(double v)
{
    m_volMax = v;
    update();
}
void q_push_finger::set_inmode(bool on)
{
    m_inmode = on;
    update();
}
void q_push_finger::set_enable_func(bool on)
{
    m_enableFunc = on;
    update();
}
void q_push_finger::set_select(bool on)
{
    m_select = on;
}
void q_push_finger::set_show_volume(bool on)
{
    m_showVolume = on;
    update();
}
void q_push_finger::set_drc(bool on)
{
    m_drc = on;
    update();
}
void q_push_finger::set_mute(bool on)
{
    m_mute = on;
    update();
}
void q_push_finger::set_solo(bool on)
{
    m_solo = on;
    update();
}
void q_push_finger::set_invert(bool on)
{
    m_invert = on;
    update();
}
void q_push_finger::set_title(const QString& text)
{
    m_title = text;
    update();
}
void q_push_finger::set_background_color(const QColor& c)
{
    m_backgroundColor = c;
    update();
}
void q_push_finger::set_group_color(const QColor& c)
{
    m_groupColor = c;
    update();
}
void q_push_finger::set_title_font(const QFont& f)
{
    m_titleFont = f;
    update();
}

void q_push_finger::setPixmap(const QString& path)
{
    QPixmap img(path);
    if (!img.isNull())
        m_knob = img;
}

bool q_push_finger::areaChecked(int area) const
{
    switch (area) {
        case AreaGroup: return m_groupChecked;
        case AreaSolo: return m_solo;
        case AreaInvert: return m_invert;
        case AreaMute: return m_mute;
        default: return false;
    }
}

void q_push_finger::mousePressEvent(QMouseEvent* event)
{
    if (!m_enableFunc) {
        QWidget::mousePressEvent(event);
        return;
    }
    setFocus();
    m_select = true;
    if (event->button() == Qt::RightButton) {
        emit sig_selectted(false);
    } else {
        const QPointF at = event->localPos();
        if (m_geo.knob.contains(at)) {
            m_dragging = true;
            m_lastMouseX = at.x();
            m_lastMouseY = at.y();
        } else if (m_geo.areas[AreaGroup].contains(at)) {
            emit sig_selectted_group();
        } else if (m_geo.areas[AreaSolo].contains(at)) {
            if (!m_inmode) {
                m_solo = !m_solo;
                emit sig_checked_solo(m_solo);
            }
        } else if (m_geo.areas[AreaInvert].contains(at)) {
            m_invert = !m_invert;
            emit sig_checked_interved(m_invert);
        } else if (m_geo.areas[AreaMute].contains(at)) {
            m_mute = !m_mute;
            emit sig_checked_mute(m_mute);
        }
        emit sig_selectted(true);
    }
    update();
    QWidget::mousePressEvent(event);
}

void q_push_finger::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_dragging)
        emit sig_db_changed(m_dbValue, false);
    m_dragging = false;
    QWidget::mouseReleaseEvent(event);
}

void q_push_finger::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragging) {
        const QPointF at = event->localPos();
        const double knobCentre = m_geo.knob.center().y();
        const double y = at.y() + knobCentre - m_lastMouseY;
        m_lastMouseX = at.x();
        m_lastMouseY = at.y();
        m_dbValue = FaderMapping::yToDb(y, m_geo.groove.top(), m_geo.groove.bottom(), m_dbMin, m_dbMax);
        layout(); // the next move starts from the knob's new place even before a repaint
        emit sig_db_changed(m_dbValue, true);
        update();
    }
    QWidget::mouseMoveEvent(event);
}

void q_push_finger::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    // A shaded strip stands for a channel the device lacks or a locked output: no step leaves it.
    if ((key != Qt::Key_Up && key != Qt::Key_Down) || !m_enableFunc) {
        QWidget::keyPressEvent(event);
        return;
    }
    const double v = key == Qt::Key_Up ? m_dbValue + kStep : m_dbValue - kStep;
    if ((key == Qt::Key_Up && v > m_dbMax) || (key == Qt::Key_Down && v < m_dbMin)) {
        event->accept();
        return;
    }
    m_dbValue = v;
    update();
    emit sig_db_changed(m_dbValue, false);
    QWidget::keyPressEvent(event);
}

void q_push_finger::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
}

void q_push_finger::layout()
{
    const double w = width();
    const double bottomEdge = height() - 1;
    Geometry g;
    g.title = QRectF(0, 0, w, kTitleHeight);
    g.buttons = QRectF(0, kTitleHeight, w, AreaCount * kAreaHeight);
    for (int i = 0; i < AreaCount; ++i)
        g.areas[i] = QRectF(0, kTitleHeight + i * kAreaHeight, w, kAreaHeight);

    const double bodyTop = g.buttons.bottom();
    const double bodyBottom = bottomEdge - (m_showVolume ? kValueBandHeight : 0.0);
    g.body = QRectF(0, bodyTop, kBodyWidthFraction * w, std::max(0.0, bodyBottom - bodyTop));

    g.indicator = QRectF(g.body.center().x() - kIndicatorSide / 2, g.body.top() + kIndicatorSide / 2, kIndicatorSide,
                         kIndicatorSide);
    const double labelH = kLabelFraction * std::max(0.0, g.body.bottom() - g.indicator.bottom());
    g.meterTopLabel = QRectF(g.body.left(), g.indicator.bottom(), g.body.width(), labelH);
    g.meterBottomLabel = QRectF(g.body.left(), g.body.bottom() - labelH, g.body.width(), labelH);
    const double slotW = kIndicatorSide / 2;
    g.meterSlot = QRectF(QPointF(g.indicator.center().x() - slotW / 2, g.meterTopLabel.bottom()),
                         QPointF(g.indicator.center().x() + slotW / 2, g.meterBottomLabel.top()));
    const double fillTop =
        FaderMapping::meterY(m_volValue, m_volMin, m_volMax, g.meterSlot.top(), g.meterSlot.bottom());
    g.meterFill = QRectF(QPointF(g.meterSlot.left(), fillTop), g.meterSlot.bottomRight());

    g.scale = QRectF(g.body.right(), g.body.top(), (1.0 - kBodyWidthFraction) * w, g.body.height());
    const double frameH = kFrameHeightFraction * g.scale.height();
    g.scaleFrame =
        QRectF(g.scale.left(), g.scale.center().y() - frameH / 2, kFrameWidthFraction * g.scale.width(), frameH);
    const double grooveW = kGrooveWidthFraction * g.scaleFrame.width();
    g.groove = QRectF(g.scaleFrame.center().x() - grooveW / 2, g.scaleFrame.top(), grooveW, g.scaleFrame.height());
    const double knobY = FaderMapping::dbToY(m_dbValue, m_dbMin, m_dbMax, g.groove.top(), g.groove.bottom());
    g.knob = QRectF(g.groove.center().x() - kKnobWidth / 2, knobY - kKnobHeight / 2, kKnobWidth, kKnobHeight);
    if (m_showVolume)
        g.valueBand = QRectF(g.body.left(), g.body.bottom(), w, kValueBandHeight);
    m_geo = g;
}

void q_push_finger::paintEvent(QPaintEvent*)
{
    layout();
    QPixmap canvas(size());
    canvas.fill(Qt::transparent);
    {
        QPainter p(&canvas);
        p.setRenderHint(QPainter::Antialiasing);
        paintStrip(p);
    }
    QPainter w(this);
    w.drawPixmap(0, 0, canvas);
}

void q_push_finger::paintStrip(QPainter& p)
{
    p.setPen(QPen(Qt::black, 2.0));
    p.setBrush(m_backgroundColor);
    p.drawRect(rect());

    // Title in the application font: title_font is stored for the owner only.
    p.setFont(appFont(-1));
    p.setPen(kLightText);
    p.drawText(m_geo.title, Qt::AlignCenter, m_title);

    paintAreas(p);
    paintMeter(p);
    paintScale(p);

    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawRect(m_geo.groove);
    if (!m_knob.isNull()) {
        p.drawPixmap(m_geo.knob, m_knob, QRectF(m_knob.rect()));
    } else {
        p.setBrush(QColor(255, 0, 0, 100));
        p.drawRect(m_geo.knob);
    }

    if (m_showVolume) {
        QFont f(QStringLiteral("Consolas"));
        f.setPointSizeF(10.2);
        f.setBold(true);
        f.setItalic(true);
        p.setFont(f);
        p.setPen(QPen(Qt::white, 1));
        p.drawText(m_geo.valueBand, Qt::AlignCenter, FaderMapping::valueText(m_dbValue));
    }

    if (!m_enableFunc) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 160));
        p.drawRect(rect());
    }
}

void q_push_finger::paintAreas(QPainter& p)
{
    p.setFont(appFont(-1));
    for (int i = 0; i < AreaCount; ++i) {
        const QRectF& cell = m_geo.areas[i];
        p.setPen(kSeparator);
        p.drawLine(cell.topLeft(), cell.topRight());

        const QRectF inner(cell.x() + 0.1 * cell.width(), cell.y() + 0.2 * cell.height(), 0.8 * cell.width(),
                           0.6 * cell.height());
        const bool checked = areaChecked(i);
        QLinearGradient grad(inner.topLeft(), inner.bottomLeft());
        if (checked) {
            const QColor stops[] = {{57, 27, 27}, {54, 24, 24}, {51, 21, 21}, {48, 18, 18}, {45, 15, 15}};
            for (int k = 0; k < 5; ++k)
                grad.setColorAt(0.8 - 0.2 * k, stops[k]);
        } else {
            for (int k = 0; k < 10; ++k)
                grad.setColorAt(0.1 * (k + 1), QColor(35 - 2 * k, 35 - 2 * k, 35 - 2 * k));
        }
        p.setPen(QPen(Qt::black, 2.0));
        if (i == AreaGroup && m_groupColor != kNoGroup)
            p.setBrush(m_groupColor);
        else
            p.setBrush(grad);
        p.drawRoundedRect(inner, kCornerRadius, kCornerRadius);

        if (i == AreaSolo && m_inmode)
            continue;
        p.setPen(checked ? QColor(Qt::red) : kLightText);
        p.drawText(cell, Qt::AlignCenter, QString::fromLatin1(kAreaLabels[i]));
    }
}

void q_push_finger::paintMeter(QPainter& p)
{
    p.setPen(Qt::NoPen);
    p.setBrush(m_drc ? QColor(255, 0, 0) : QColor(Qt::lightGray));
    p.drawRect(m_geo.indicator);

    p.setBrush(Qt::black);
    p.drawRect(m_geo.meterSlot);

    QLinearGradient grad(m_geo.meterSlot.topLeft(), m_geo.meterSlot.bottomRight());
    grad.setColorAt(0.0, QColor(255, 0, 0, 170));
    grad.setColorAt(0.5, QColor(255, 255, 0, 170));
    grad.setColorAt(1.0, QColor(0, 255, 0, 170));
    p.setBrush(grad);
    if (m_geo.meterFill.height() > 0)
        p.drawRect(m_geo.meterFill);

    p.setFont(appFontAt(8));
    p.setPen(kLightText);
    p.drawText(m_geo.meterTopLabel, Qt::AlignCenter, FaderMapping::numberText(m_volMax));
    p.drawText(m_geo.meterBottomLabel, Qt::AlignCenter, FaderMapping::numberText(m_volMin));
    if (FaderMapping::meterTextShown(m_volValue, m_volMin, m_volMax)) {
        const double labelH = m_geo.meterTopLabel.height();
        const QRectF at(m_geo.body.left(), m_geo.meterFill.top() - 0.75 * labelH, m_geo.body.width(), labelH);
        p.setPen(QColor(255, 255, 0));
        p.drawText(at, Qt::AlignCenter, FaderMapping::numberText(m_volValue));
    }
}

void q_push_finger::paintScale(QPainter& p)
{
    p.setPen(kLightText);
    p.setBrush(Qt::NoBrush);
    p.drawRect(m_geo.scaleFrame);

    QFont markFont = appFontAt(8);
    markFont.setHintingPreference(QFont::PreferFullHinting);
    QFont infFont = markFont;
    infFont.setPointSizeF(10);
    const double labelH = m_geo.meterTopLabel.height();
    const QRectF& frame = m_geo.scaleFrame;
    for (double v : FaderMapping::scaleMarks(m_dbMin, m_dbMax, height())) {
        const double y = FaderMapping::dbToY(v, m_dbMin, m_dbMax, frame.top(), frame.bottom());
        p.drawLine(QPointF(frame.left(), y), QPointF(frame.right(), y));
        const QRectF label(QPointF(frame.right(), y - labelH / 2), QPointF(m_geo.scale.right(), y + labelH / 2));
        p.setFont(FaderMapping::markIsMinusInfinity(v) ? infFont : markFont);
        p.drawText(label, Qt::AlignCenter, FaderMapping::markText(v));
    }
}
