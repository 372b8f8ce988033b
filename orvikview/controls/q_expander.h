// Painted downward-expander transfer curve with draggable threshold and ratio handles.
#pragma once

#include "orvikview/controls/TransferCurveEditor.h"

class q_expander : public TransferCurveEditor
{
    Q_OBJECT

public:
    explicit q_expander(QWidget* parent = nullptr);

    // Grid cells drawn per axis: |minDb| / step, truncated, and at least one.
    static int gridCells(double minDb, double step);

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

private:
    double bottomInput() const;
};
