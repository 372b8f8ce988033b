// Painted compressor and limiter transfer curve with draggable threshold and ratio handles.
#pragma once

#include "orvikview/controls/TransferCurveEditor.h"

class q_limiter : public TransferCurveEditor
{
    Q_OBJECT

public:
    enum Mode { ModeLimiter = 0, ModeCompressor = 1 };

    explicit q_limiter(QWidget* parent = nullptr);

    // Stores and repaints; never emits.
    void setMode(int mode);
    int mode() const { return m_mode; }

signals:
    void sig_ratio_changed(double val, bool ispress);
    void sig_th_changed(double val, bool ispress);

protected:
    void emitThreshold(double db, bool pressed) override { emit sig_th_changed(db, pressed); }
    void emitRatio(double ratio, bool pressed) override { emit sig_ratio_changed(ratio, pressed); }
    QPointF curveStart(const TransferCurve::Plot& pl) const override;
    QPointF curveEnd(const TransferCurve::Plot& pl) const override;
    QPointF ratioAnchor(const TransferCurve::Plot& pl) const override;
    std::optional<double> ratioAt(const QPointF& at, const TransferCurve::Plot& pl) const override;
    void paintGrid(QPainter& p) override;
    // A limiter's curve is flat past the threshold: no ratio to take.
    bool ratioShown() const override { return compressor(); }

private:
    bool compressor() const { return m_mode != ModeLimiter; }
    double endOutput() const;

    int m_mode = ModeCompressor;
};
