// Level <-> pixel mapping, handle geometry and grid of the dynamics transfer-curve editors.
#include "orvikview/controls/TransferCurve.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace TransferCurve {

double xOf(double inDb, const Plot& p, double minDb)
{
    // With minDb -48, an input of -12 dB lies 36/48, three quarters, of the way across; minDb must
    // be below 0.
    return p.left + (p.right - p.left) * (inDb - minDb) / (0.0 - minDb);
}

double yOf(double outDb, const Plot& p, double minDb)
{
    return p.top + (p.bottom - p.top) * (1.0 - (outDb - minDb) / (0.0 - minDb));
}

double levelAtY(double y, const Plot& p, double minDb)
{
    return minDb + (0.0 - minDb) * (1.0 - (y - p.top) / (p.bottom - p.top));
}

double levelAtX(double x, const Plot& p, double minDb)
{
    return minDb + (0.0 - minDb) * (x - p.left) / (p.right - p.left);
}

double thresholdAtY(double y, const Plot& p, double minDb)
{
    const double v = levelAtY(y, p, minDb);
    // 0/0 gives NaN, which the min/max below would pass through because its comparisons are false.
    if (std::isnan(v)) // a plot without height
        return minDb;
    return std::max(std::min(v, 0.0), minDb);
}

std::optional<double> limiterRatio(double threshold, double out, double maxRatio)
{
    // Written negated so that a NaN on either side also yields no ratio; past it the divisor is
    // not zero.
    if (!(threshold < out))
        return std::nullopt;
    // Solves out = threshold - threshold / r, the line limiterEndOutput draws: threshold -20 and
    // out -10 give 2.
    const double r = threshold / (threshold - out);
    // The floor is applied last, so 1 wins even over a maxRatio below 1.
    return std::max(std::min(r, maxRatio), 1.0);
}

std::optional<double> expanderRatio(double threshold, double v, double minDb, double maxRatio)
{
    if (!(v < threshold))
        return std::nullopt;
    // Inverse of expanderBottomInput: with minDb -48 and threshold -20, v = -34 gives -28 / -14 =
    // 2.
    const double r = (minDb - threshold) / (v - threshold);
    return std::max(std::min(r, maxRatio), 1.0);
}

bool ratioUsable(double ratio)
{
    return std::isfinite(ratio) && ratio > 0;
}

double drawnRatio(double ratio, double maxRatio)
{
    // NaN becomes 1:1; below, +inf becomes maxRatio while zero and negatives become 1, so callers
    // can divide by the result.
    if (std::isnan(ratio))
        return 1.0;
    return std::max(std::min(ratio, maxRatio), 1.0);
}

double limiterEndOutput(double threshold, double ratio, bool compressor, double maxRatio)
{
    // Threshold -20 at ratio 4 ends at -20 + 5 = -15 dB; without compressor the ratio is ignored.
    return compressor ? threshold - threshold / drawnRatio(ratio, maxRatio) : threshold;
}

double expanderBottomInput(double threshold, double ratio, double minDb, double maxRatio)
{
    // Threshold -20, minDb -48 and ratio 4 give -20 - 7 = -27 dB.
    return threshold + (minDb - threshold) / drawnRatio(ratio, maxRatio);
}

QRectF handleRect(const QPointF& centre, int margin)
{
    // A margin of 30 gives an 18 pixel square.
    const double side = 2 * 0.3 * margin;
    return QRectF(centre.x() - side / 2, centre.y() - side / 2, side, side);
}

void paintHandle(QPainter& p, const QRectF& r, const QColor& pen)
{
    p.setPen(QPen(pen, 2.0));
    p.setBrush(QColor(200, 200, 200, 150));
    p.drawEllipse(r);
}

QString gridLabel(double v, bool spacedZero)
{
    if (v == 0)
        v = 0.0; // -(0 x step) would read "-0"
    QString text = QString::number(v, 'g', 6);
    if (spacedZero && text == QLatin1String("0"))
        text = QStringLiteral(" 0");
    return text;
}

} // namespace TransferCurve
