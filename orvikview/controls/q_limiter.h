// Painted compressor and limiter transfer curve with draggable threshold and ratio handles.
#pragma once

#include "orvikview/controls/TransferCurve.h"

#include <QColor>
#include <QPixmap>
#include <QRect>
#include <QRectF>
#include <QWidget>

class q_limiter : public QWidget
{
    Q_OBJECT

public:
    enum Mode { ModeLimiter = 0, ModeCompressor = 1 };

    explicit q_limiter(QWidget* parent = nullptr);

    // Setters store and repaint; none emits. A minDb or step that the axes cannot use is refused.
    void setThreshold(double db);
    void setRatio(double ratio);
    void setMinDb(double db);
    void setGridStep(double db);
    void setBackgroundColor(const QColor& c);
    void setGridColor(const QColor& c);
    void setCurveColor(const QColor& c);
    void setMode(int mode);

    double threshold() const { return m_threshold; }
    double ratio() const { return m_ratio; }
    double minDb() const { return m_minDb; }
    double gridStep() const { return m_gridStep; }
    int mode() const { return m_mode; }

    // Geometry of the last paint (empty before it).
    QRect plotRect() const { return m_plot; }
    QRectF thresholdHandle() const { return m_thHandle; }
    QRectF ratioHandle() const { return m_ratioHandle; }

signals:
    void sig_ratio_changed(double val, bool ispress);
    void sig_th_changed(double val, bool ispress);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool compressor() const { return m_mode != ModeLimiter; }
    TransferCurve::Plot plot() const { return TransferCurve::Plot::of(m_plot); }
    double endOutput() const;
    void layout();
    void paintGrid(QPainter& p);
    void updateCursor(const QPointF& at);

    // State
    bool m_thDragging = false;
    bool m_ratioDragging = false;
    int m_mode = ModeCompressor;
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
    QColor m_gridColor{180, 180, 180, 180};
    QColor m_curveColor{180, 180, 180};
    // Per instance: two editors side by side must not share a drag origin.
    double m_lastMouseX = 0.0;
    double m_lastMouseY = 0.0;
};
