// Level <-> pixel mapping, handle geometry and grid of the dynamics transfer-curve editors.
#pragma once

#include <QColor>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QString>

#include <optional>

class QPainter;

namespace TransferCurve {

// Plot edges in widget pixels: R and B are the last pixel column and row of the plot rectangle.
struct Plot {
    double left = 0, right = 0, top = 0, bottom = 0;
    static Plot of(const QRect& r)
    {
        return {double(r.left()), double(r.right()), double(r.top()), double(r.bottom())};
    }
};

// Both axes run from minDb (bottom-left) to 0 dB (top-right).
double xOf(double inDb, const Plot& p, double minDb);
double yOf(double outDb, const Plot& p, double minDb);
double levelAtY(double y, const Plot& p, double minDb);
double levelAtX(double x, const Plot& p, double minDb);

// The threshold a handle at height y stands for, limited to [minDb, 0].
double thresholdAtY(double y, const Plot& p, double minDb);

// Compressor ratio whose curve passes (0 dB in, out): none when out is not above the threshold.
std::optional<double> limiterRatio(double threshold, double out, double maxRatio);
// Expander ratio whose curve reaches minDb at input v: none when v is not below the threshold.
std::optional<double> expanderRatio(double threshold, double v, double minDb, double maxRatio);

// The ratio the curve is drawn with: a stored ratio from device data may be 0, negative or not
// finite, which would put the end points at infinity.
double drawnRatio(double ratio, double maxRatio);
bool ratioUsable(double ratio);
// Output at 0 dB input of the compressor (or limiter, flat) curve.
double limiterEndOutput(double threshold, double ratio, bool compressor, double maxRatio);
// Input at which the expander's output reaches minDb.
double expanderBottomInput(double threshold, double ratio, double minDb, double maxRatio);

// Handle square of side 2 x 0.3 x margin centred on the point.
QRectF handleRect(const QPointF& centre, int margin);
void paintHandle(QPainter& p, const QRectF& r, const QColor& pen);

// Grid labels in the general format; `spacedZero` writes "0" as " 0" so it lines up with "-6".
QString gridLabel(double v, bool spacedZero);

// More grid lines than this are never drawn: a tiny step must not stall the paint.
constexpr int kMaxGridLines = 2000;

constexpr double kDefaultMinDb = -48.0;
constexpr double kDefaultMaxRatio = 99.0;
constexpr double kDefaultGridStep = 6.0;
constexpr int kDefaultMargin = 30;
const QColor kThresholdPen(255, 147, 7);

} // namespace TransferCurve
