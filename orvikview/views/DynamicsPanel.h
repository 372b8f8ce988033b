// The part the compressor/limiter and the expander views share: four boxes coupled to a transfer
// curve (q_limiter or q_expander), their ranges, texts, loading and the curve's square placement.
#pragma once

#include "orvikview/app/kit/BilingualText.h"
#include "orvikview/app/kit/GuiLog.h"
#include "orvikview/controls/TransferCurveEditor.h"
#include "orvikview/controls/viewDataMans.h"
#include "orvikview/controls/vwData.h"
#include "orvikview/views/DynamicsGeometry.h"
#include "orvikview/views/blockFrame.h"

#include <QColor>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QObject>
#include <QWidget>

#include <cmath>
#include <functional>

class DynamicsPanel
{
public:
    struct Controls {
        QLabel* thLabel;
        QLabel* ratioLabel;
        QLabel* attackLabel;
        QLabel* releaseLabel;
        QDoubleSpinBox* threshold;
        QDoubleSpinBox* ratio;
        QDoubleSpinBox* attack;
        QDoubleSpinBox* release;
        QWidget* container;
    };
    // Emits the view's change signal for the shown channel's record.
    using Report = std::function<void(bool pressed)>;

    // Sizes and colours the controls, connects them in the order curve threshold, curve ratio,
    // threshold, ratio, release, attack, and gives the four boxes the select-all rule. Curve is
    // q_limiter or q_expander, which each declare the two change signals.
    template <class Curve>
    DynamicsPanel(QWidget* view, blockFrame* frame, viewDataMans<vwData::drc>* data, const Controls& c, Curve* curve,
                  double curveThreshold, Report report)
        : m_view(view), m_frame(frame), m_data(data), m_c(c), m_curve(curve), m_report(std::move(report))
    {
        style(curveThreshold);
        QObject::connect(curve, &Curve::sig_th_changed, &m_context,
                         [this](double v, bool p) { onThreshold(v, p, true); });
        QObject::connect(curve, &Curve::sig_ratio_changed, &m_context,
                         [this](double v, bool p) { onRatio(v, p, true); });
        connectBoxes();
    }

    // Refused with a log line when min is not below 0 dB or gridStep not above 0 (both finite):
    // a zero step would never end the curve's grid loop.
    void setThresholdRange(double min, double gridStep)
    {
        if (!std::isfinite(min) || !std::isfinite(gridStep) || min >= 0.0 || gridStep <= 0.0) {
            GuiLog::warn(QStringLiteral("%1: threshold range %2 dB with grid step %3 dB refused")
                             .arg(QString::fromLatin1(m_view->metaObject()->className()))
                             .arg(min)
                             .arg(gridStep));
            return;
        }
        blockFrame::Blocked quiet({m_c.threshold});
        m_c.threshold->setRange(min, 0.0);
        m_c.threshold->setSingleStep(0.1);
        m_curve->setMinDb(min);
        m_curve->setThreshold(min);
        m_curve->setGridStep(gridStep);
        m_curve->setThreshold(min);
    }

    static void setBoxRange(QDoubleSpinBox* box, double min, double max, double step)
    {
        blockFrame::Blocked quiet({box});
        box->setRange(min, max);
        box->setSingleStep(step);
    }

    void setUnit(const QString& unit)
    {
        m_unit = unit;
        // The label keeps the language it is in.
        const bool english = m_c.thLabel->text().contains(QStringLiteral("Th"));
        m_c.thLabel->setText(
            BilingualText::withUnit(english ? QStringLiteral("Threshold(%1): ") : QStringLiteral("阈值(%1): "), unit));
    }

    void applyTexts(BilingualText::Lang lang) { m_texts.apply(lang, m_unit); }

    const Controls& controls() const { return m_c; }

    void load(int chaidx)
    {
        if (!m_frame->canLoad(chaidx, m_data->m_items.size()))
            return;
        m_data->m_index = chaidx;
        const vwData::drc& r = m_data->m_items[static_cast<size_t>(chaidx)];
        blockFrame::Blocked boxes({m_c.threshold, m_c.ratio, m_c.attack, m_c.release});
        m_c.threshold->setValue(r.threshold);
        m_c.ratio->setValue(r.ratio);
        m_c.attack->setValue(r.attack);
        m_c.release->setValue(r.release);
        blockFrame::Blocked curve({m_curve});
        m_curve->setThreshold(r.threshold);
        m_curve->setRatio(r.ratio);
    }

    // At every paint of the view: the square curve flush with the container's top-right corner.
    void place()
    {
        const DynamicsGeometry g = dynamicsGeometry(m_view->width(), m_c.container->height());
        m_c.container->setFixedWidth(g.containerWidth);
        m_curve->setFixedSize(g.side, g.side);
        m_curve->move(g.x, 0);
    }

private:
    void style(double curveThreshold)
    {
        for (QWidget* w : {static_cast<QWidget*>(m_c.threshold), static_cast<QWidget*>(m_c.ratio),
                           static_cast<QWidget*>(m_c.attack), static_cast<QWidget*>(m_c.release),
                           static_cast<QWidget*>(m_c.thLabel), static_cast<QWidget*>(m_c.ratioLabel),
                           static_cast<QWidget*>(m_c.attackLabel), static_cast<QWidget*>(m_c.releaseLabel)})
            w->setMaximumSize(130, 40);
        m_curve->setMinimumSize(100, 100);
        m_curve->setBackgroundColor(Qt::transparent);
        m_curve->setGridColor(QColor(100, 100, 100));
        m_curve->setCurveColor(QColor(130, 130, 130));
        m_curve->setRatio(1.0);
        m_curve->setThreshold(curveThreshold);

        m_texts.add(m_c.thLabel, &QLabel::setText, "Threshold (%1)", "阈值 (%1)")
            .add(m_c.ratioLabel, &QLabel::setText, "Ratio", "比率")
            .add(m_c.attackLabel, &QLabel::setText, "Attack (Ms)", "启动时间 (毫秒)")
            .add(m_c.releaseLabel, &QLabel::setText, "Release (Ms)", "释放时间 (毫秒)");
    }

    void connectBoxes()
    {
        const auto changed = QOverload<double>::of(&QDoubleSpinBox::valueChanged);
        QObject::connect(m_c.threshold, changed, &m_context, [this](double v) { onThreshold(v, false, false); });
        QObject::connect(m_c.ratio, changed, &m_context, [this](double v) { onRatio(v, false, false); });
        QObject::connect(m_c.release, changed, &m_context, [this](double v) { onTime(&vwData::drc::release, v); });
        QObject::connect(m_c.attack, changed, &m_context, [this](double v) { onTime(&vwData::drc::attack, v); });

        for (QWidget* box : {m_c.threshold, m_c.release, m_c.attack, m_c.ratio})
            m_frame->selectAllOnFocus(box);
    }

    vwData::drc* record()
    {
        if (!m_frame->canEdit(m_data->m_index, m_data->m_items.size()))
            return nullptr;
        return &m_data->m_items[static_cast<size_t>(m_data->m_index)];
    }

    void onThreshold(double value, bool pressed, bool fromCurve)
    {
        vwData::drc* r = record();
        if (r == nullptr)
            return;
        r->threshold = static_cast<float>(value);
        if (fromCurve) {
            blockFrame::Blocked twin({m_c.threshold});
            m_c.threshold->setValue(value);
        } else {
            m_curve->setThreshold(value);
        }
        m_report(pressed);
    }

    void onRatio(double value, bool pressed, bool fromCurve)
    {
        vwData::drc* r = record();
        if (r == nullptr)
            return;
        r->ratio = static_cast<float>(value);
        if (fromCurve) {
            blockFrame::Blocked twin({m_c.ratio});
            m_c.ratio->setValue(value);
        } else {
            m_curve->setRatio(value);
        }
        m_report(pressed);
    }

    void onTime(float vwData::drc::*field, double value)
    {
        vwData::drc* r = record();
        if (r == nullptr)
            return;
        r->*field = static_cast<float>(value);
        m_report(false);
    }

    // State
    QWidget* m_view;
    blockFrame* m_frame;
    viewDataMans<vwData::drc>* m_data;
    Controls m_c;
    TransferCurveEditor* m_curve;
    Report m_report;
    QString m_unit = QStringLiteral("dBFS");
    BilingualText m_texts;
    // Last, so it goes first: the connections end with the panel, not with the view.
    QObject m_context;
};
