// Painted transfer curve of a dynamics block with draggable threshold and ratio handles: the state,
// setters, painting and drags that q_limiter and q_expander share. A subclass says where the curve
// ends and its ratio handle sits, draws the grid, turns a ratio drag into a ratio and emits.
#pragma once

#include "orvikview/controls/TransferCurve.h"

#include <QColor>
#include <QPixmap>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QWidget>

#include <optional>

class TransferCurveEditor : public QWidget
{
    Q_OBJECT

public:
    // Setters store and repaint; none emits. A minDb or step that the axes cannot use is refused.
    void setThreshold(double db);
    void setRatio(double ratio);
    void setMinDb(double db);
    void setGridStep(double db);
    void setBackgroundColor(const QColor& c);
    void setGridColor(const QColor& c);
    void setCurveColor(const QColor& c);

    double threshold() const { return m_threshold; }
    double ratio() const { return m_ratio; }
    double minDb() const { return m_minDb; }
    double gridStep() const { return m_gridStep; }

    // Geometry of the last paint (empty before it).
    QRect plotRect() const { return m_plot; }
    QRectF thresholdHandle() const { return m_thHandle; }
    QRectF ratioHandle() const { return m_ratioHandle; }

protected:
    TransferCurveEditor(QWidget* parent, const QColor& gridColor);

    // The subclass's signals: sig_th_changed and sig_ratio_changed.
    virtual void emitThreshold(double db, bool pressed) = 0;
    virtual void emitRatio(double ratio, bool pressed) = 0;
    // The curve's first and last points and the ratio handle's centre.
    virtual QPointF curveStart(const TransferCurve::Plot& pl) const = 0;
    virtual QPointF curveEnd(const TransferCurve::Plot& pl) const = 0;
    virtual QPointF ratioAnchor(const TransferCurve::Plot& pl) const = 0;
    // The ratio a drag of the ratio handle to `at` stands for; none leaves the drag where it is.
    virtual std::optional<double> ratioAt(const QPointF& at, const TransferCurve::Plot& pl) const = 0;
    virtual void paintGrid(QPainter& p) = 0;
    // Whether the ratio handle is drawn and can be taken.
    virtual bool ratioShown() const { return true; }

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

    TransferCurve::Plot plot() const { return TransferCurve::Plot::of(m_plot); }

    // State
    bool m_focusOnPress = false; // a press takes the keyboard focus
    bool m_thDragging = false;
    bool m_ratioDragging = false;
    double m_minDb = TransferCurve::kDefaultMinDb;
    double m_maxRatio = TransferCurve::kDefaultMaxRatio;
    double m_gridStep = TransferCurve::kDefaultGridStep;
    double m_ratio = 1.0;
    double m_threshold = -48.0;
    QRect m_plot;
    QRectF m_thHandle;
    QRectF m_ratioHandle;
    QPixmap m_canvas;
    int m_margin = TransferCurve::kDefaultMargin;
    QColor m_backgroundColor{0, 0, 0};
    QColor m_gridColor;
    QColor m_curveColor{180, 180, 180};
    // Per instance: two editors side by side must not share a drag origin.
    double m_lastMouseX = 0.0;
    double m_lastMouseY = 0.0;

private:
    void layout();
    void updateCursor(const QPointF& at);
    QString logName() const;
};
