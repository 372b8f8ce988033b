// Log-frequency response view shared by the PEQ view, the FIR view and the overlay dialog.
#include "orvikview/controls/q_curve_share_view.h"

#include "orvikview/app/kit/GuiLog.h"
#include "orvikview/controls/PeqTypeRules.h"
#include "orvikview/controls/base_curve.h"

#include <QAction>
#include <QFont>
#include <QFontMetricsF>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Draws a set of shared curve objects into a buffer pixmap and writes mouse edits straight back
// into those objects. Depending on m_kinds, a repaint shows FIR lines, composite overlays, or pass
// filters and PEQ bands with handles and their sum. Responses are sampled on m_freqs, and the band
// modes add them up in m_sum. m_current, the curve last added or pressed, is the one that gets
// re-evaluated on repaint and changed by drags and menus. Hit tests and drags rely on m_plot,
// which paintEvent() sets, so editing needs an earlier paint.
QPen curvePen(const QColor& colour, double width)
{
    return QPen(QBrush(colour), width, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
}

QColor withAlpha(QColor c, int alpha)
{
    c.setAlpha(alpha);
    return c;
}

// Adds src into dst over the shorter of the two.
void addInto(std::vector<double>& dst, const std::vector<double>& src)
{
    const size_t n = std::min(dst.size(), src.size());
    for (size_t i = 0; i < n; ++i)
        dst[i] += src[i];
}

// Thousands of grid points fall on a few hundred pixel columns. Within one column only the
// first, lowest, highest and last points show, so the rest are dropped before stroking (the
// antialiased stroker's cost grows with the point count, not the pixels).
QPolygonF decimated(const QPolygonF& in)
{
    // So few points cost little to stroke, so they are passed through unchanged.
    if (in.size() < 8)
        return in;
    QPolygonF out;
    out.reserve(in.size() / 2);
    int i = 0;
    const int n = in.size();
    while (i < n) {
        // Five points in column 5 with y values 3, 5, 9, 1, 4 come out as 3, 9, 1, 4: the 5 is
        // neither an end nor an extreme.
        const double column = std::floor(in[i].x());
        int j = i;
        int lo = i, hi = i;
        // Grouping covers consecutive points alone, so an outline that turns back to an earlier
        // column keeps its order.
        while (j + 1 < n && std::floor(in[j + 1].x()) == column) {
            ++j;
            if (in[j].y() < in[lo].y())
                lo = j;
            if (in[j].y() > in[hi].y())
                hi = j;
        }
        out.append(in[i]);
        // The extremes go out in their original order, not low before high, so the line does not
        // run backwards. The index checks below keep an extreme that is also an end point from
        // being added twice.
        const int first = std::min(lo, hi), second = std::max(lo, hi);
        if (first != i && first != j)
            out.append(in[first]);
        if (second != i && second != j && second != first)
            out.append(in[second]);
        if (j != i)
            out.append(in[j]);
        i = j + 1;
    }
    return out;
}

struct PeqEntry {
    const char* text;
    peqDesignFn fn;
};

// Row order is menu order. The function pointer also serves as the type's identity: the action map
// is keyed by it, so a second row with the same function would get a menu entry that is missing
// from the map and is never checked or hidden with the others.
const PeqEntry g_peqEntries[] = {
    {"Off", unityCoeffs},        {"Peaking", peakingCoeffs},   {"HiShelf", highShelfCoeffs},
    {"LoShelf", lowShelfCoeffs}, {"BandPass", bandPassCoeffs}, {"Notch", notchCoeffs},
};

struct HlpfEntry {
    const char* text;
    hlpfResponseFn fn;
};

// No entry for the 6 dB/oct Bessel code: it draws as off.
const HlpfEntry g_hlpfEntries[] = {
    {"off", flatResponse},
    {"-6dB Butterworth", butterworth1Response},
    {"-12dB Butterworth", butterworth2Response},
    {"-18dB Butterworth", butterworth3Response},
    {"-24dB Butterworth", butterworth4Response},
    {"-30dB Butterworth", butterworth5Response},
    {"-36dB Butterworth", butterworth6Response},
    {"-42dB Butterworth", butterworth7Response},
    {"-48dB Butterworth", butterworth8Response},
    {"-12dB Bessel", bessel2Response},
    {"-18dB Bessel", bessel3Response},
    {"-24dB Bessel", bessel4Response},
    {"-30dB Bessel", bessel5Response},
    {"-36dB Bessel", bessel6Response},
    {"-42dB Bessel", bessel7Response},
    {"-48dB Bessel", bessel8Response},
    {"-12dB Linkwitz Riley", linkwitzRiley12Response},
    {"-24dB Linkwitz Riley", linkwitzRiley24Response},
    {"-36dB Linkwitz Riley", linkwitzRiley36Response},
    {"-48dB Linkwitz Riley", linkwitzRiley48Response},
};

// A function without an action leaves them all unchecked. setChecked() does not emit triggered, so
// this cannot set off another type choice.
template <typename Fn>
void checkOnly(const std::map<Fn, QAction*>& actions, Fn chosen)
{
    for (const auto& [fn, action] : actions)
        action->setChecked(fn == chosen);
}

} // namespace

q_curve_share_view::q_curve_share_view(QWidget* parent) : QWidget(parent), m_freqs(buildFrequencyGrid())
{
    // addInto() stops at the shorter array, so the sum needs the grid's full length before curves
    // are added to it.
    m_sum.assign(m_freqs.size(), 0.0);
    // so owners can take the signals through queued connections and spies
    qRegisterMetaType<base_curve*>("base_curve*");
    qRegisterMetaType<peq_curve*>("peq_curve*");
    qRegisterMetaType<hlpf_curve*>("hlpf_curve*");
    buildPeqMenu();
    buildHlpfMenu();
}

q_curve_share_view::~q_curve_share_view()
{
    std::fputs("~curve_share_view()...\n", stderr);
}

void q_curve_share_view::buildPeqMenu()
{
    m_peqMenu = new QMenu(this);
    for (const auto& e : g_peqEntries) {
        QAction* a = m_peqMenu->addAction(QString::fromLatin1(e.text));
        a->setCheckable(true);
        const peqDesignFn fn = e.fn;
        // With this as context object the connection ends with the view, and fn is captured by
        // value because the loop variable is gone by the time the action fires.
        connect(a, &QAction::triggered, this, [this, fn]() { choosePeqType(fn); });
        m_peqActions.emplace(fn, a);
    }
}

void q_curve_share_view::buildHlpfMenu()
{
    m_hlpfMenu = new QMenu(this);
    for (const auto& e : g_hlpfEntries) {
        QAction* a = m_hlpfMenu->addAction(QString::fromLatin1(e.text));
        a->setCheckable(true);
        const hlpfResponseFn fn = e.fn;
        connect(a, &QAction::triggered, this, [this, fn]() { chooseHlpfType(fn); });
        m_hlpfActions.emplace(fn, a);
    }
}

// Takes shared ownership of the curve and fits its arrays to the grid; adding a curve that is
// already held changes nothing, not even the current curve. Overlays come with their values, while
// PEQ and pass curves are evaluated here once so that they can be summed before they are ever
// edited.
void q_curve_share_view::addCurve(const std::shared_ptr<base_curve>& c)
{
    if (c == nullptr) {
        GuiLog::warn(QStringLiteral("curve view: an empty curve holder is not added"));
        return;
    }
    if (m_curves.count(c) != 0)
        return;
    if (auto* overlay = qobject_cast<compose_curve*>(c.get());
        overlay != nullptr && c->kind == base_curve::ComposeKind) {
        // resize() keeps the values already present, pads a short array with 0 dB and cuts a long
        // one.
        overlay->hpfGains.resize(m_freqs.size(), 0.0);
        overlay->lpfGains.resize(m_freqs.size(), 0.0);
        for (auto& band : overlay->peqGains)
            band.second.resize(m_freqs.size(), 0.0);
    } else {
        c->gains.resize(m_freqs.size(), 0.0);
        // An overlay never gets here, so adding one leaves the current curve alone. The pointer is
        // not owning; the entry in m_curves keeps the curve alive.
        m_current = c.get();
        if (auto* band = qobject_cast<peq_curve*>(c.get()); band != nullptr && c->kind == base_curve::PeqKind)
            evaluatePeqCurve(*band, m_freqs);
        else if (auto* pass = qobject_cast<hlpf_curve*>(c.get()); pass != nullptr && c->kind == base_curve::HlpfKind)
            evaluateHlpfCurve(*pass, m_freqs);
    }
    m_curves.insert(c);
    update();
}

void q_curve_share_view::clearCurves()
{
    m_curves.clear();
    // m_current points at a curve this set may have been the last to own, so the two are cleared
    // together; a later paint or drag would otherwise use a destroyed object.
    m_current = nullptr;
    update();
}

// Types missing from the set are hidden, so an empty set hides them all. Bands that already use a
// hidden type keep it.
void q_curve_share_view::setPeqMenuTypes(const std::set<peqDesignFn>& types)
{
    for (const auto& [fn, action] : m_peqActions)
        action->setVisible(types.count(fn) != 0);
}

void q_curve_share_view::setHlpfMenuTypes(const std::set<hlpfResponseFn>& types)
{
    for (const auto& [fn, action] : m_hlpfActions)
        action->setVisible(types.count(fn) != 0);
}

// ---- grid helpers ----

bool q_curve_share_view::usableRange(double minDb, double maxDb, double step)
{
    if (!std::isfinite(minDb) || !std::isfinite(maxDb) || !std::isfinite(step))
        return false;
    if (!(step > 0.0) || !(minDb < maxDb))
        return false;
    // Bounds the number of grid lines: -20 to 20 in steps of 5 gives a quotient of 8, which means
    // 9 lines. A difference that overflows to infinity fails here too.
    return (maxDb - minDb) / step <= g_maxDbLines;
}

QString q_curve_share_view::dbLabel(double v)
{
    if (v > 0.0)
        return QStringLiteral("+%1").arg(QString::number(v, 'g', 6));
    const QString text = QString::number(v == 0.0 ? 0.0 : v, 'g', 6); // no "-0"
    // The leading space is more than padding: paintDbGrid() recognises the zero line by comparing
    // its label with this exact text.
    return text == QLatin1String("0") ? QStringLiteral(" 0") : text;
}

std::vector<std::pair<double, QString>> q_curve_share_view::dbGridLines(double minDb, double maxDb, double step)
{
    std::vector<std::pair<double, QString>> lines;
    if (!usableRange(minDb, maxDb, step))
        return lines;
    for (int k = 0;; ++k) {
        // Each value is computed from k rather than by repeated addition, so rounding errors do
        // not build up. From -20 to 20 in steps of 15 the lines are -20, -5 and 10; 25 is past the
        // end, so the top edge gets no line.
        const double v = minDb + k * step;
        if (v > maxDb)
            break;
        lines.emplace_back(v, dbLabel(v));
    }
    return lines;
}

std::vector<std::pair<double, QString>> q_curve_share_view::freqGridLabels(int widgetWidth)
{
    // Below 500 pixels just 20Hz, 200Hz, 2KHz and 20KHz remain; from 500 up there are ten labels.
    const bool narrow = widgetWidth < 500;
    std::vector<std::pair<double, QString>> labels;
    for (int i : {2, 5, 10}) {
        if (narrow && i != 2)
            continue;
        labels.emplace_back(10.0 * i, QStringLiteral("%1Hz").arg(10 * i));
        labels.emplace_back(100.0 * i, i == 10 ? QStringLiteral("1KHz") : QStringLiteral("%1Hz").arg(100 * i));
        labels.emplace_back(1000.0 * i, QStringLiteral("%1KHz").arg(i));
    }
    labels.emplace_back(20000.0, QStringLiteral("20KHz"));
    // The loop yields 20, 200, 2000, 50 and so on, hence the sort by frequency.
    std::sort(labels.begin(), labels.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return labels;
}

// ---- paint ----

void q_curve_share_view::paintEvent(QPaintEvent* event)
{
    const QRect r = rect();
    m_plot = QRectF(
        QRect(QPoint(r.left() + m_margin, r.top() + m_topMargin), QPoint(r.right() - m_margin, r.bottom() - m_margin)));
    const bool usable = usableRange(m_minDb, m_maxDb, m_dbStep);
    const bool overlay =
        usable && m_kinds.count(base_curve::FirKind) == 0 && m_kinds.count(base_curve::ComposeKind) != 0;
    // An overlay's picture is kept until a curve's values or the frame change: 32 outputs take
    // far longer to stroke than a frame lasts.
    std::vector<ComposeSnapshot> drawn;
    bool current = false;
    if (overlay) {
        drawn = composeSnapshots();
        // Owners write curve fields directly and the view is not told, so staleness is found by
        // comparing freshly computed values and the frame key with what was drawn last.
        const FrameKey key = frameKey();
        current = m_composeValid && key == m_composeKey && drawn == m_composeDrawn && m_buffer.size() == size();
        m_composeKey = key;
    }
    // In the other modes current stays false, so each repaint evaluates the current curve and
    // emits the gain signals again.
    if (!current)
        paintFrame(usable, overlay ? &drawn : nullptr);
    if (overlay) {
        m_composeDrawn = std::move(drawn);
        m_composeValid = true;
    } else {
        // The buffer now holds a picture that is not an overlay, so a later overlay paint must not
        // take it for its own.
        m_composeValid = false;
        m_composeDrawn.clear();
    }
    QPainter widget(this);
    widget.drawPixmap(event->rect(), m_buffer, event->rect()); // only what is exposed
    QWidget::paintEvent(event);
}

q_curve_share_view::FrameKey q_curve_share_view::frameKey() const
{
    // QFont() yields the application's default font, so a change of that font alters the key and
    // the labels are drawn anew.
    return FrameKey{size(), m_plot, m_minDb, m_maxDb, m_dbStep, m_background, QFont()};
}

std::vector<q_curve_share_view::ComposeSnapshot> q_curve_share_view::composeSnapshots() const
{
    std::vector<ComposeSnapshot> out;
    for (const auto& c : m_curves) {
        const auto* overlay = qobject_cast<const compose_curve*>(c.get());
        if (c->kind != base_curve::ComposeKind || overlay == nullptr)
            continue;
        // The values are copied, already clamped, so they stay comparable after the owner changes
        // the curve.
        out.push_back({c.get(), c->color, composeValues(*overlay, m_freqs.size(), m_minDb, m_maxDb)});
    }
    return out;
}

void q_curve_share_view::paintFrame(bool usable, const std::vector<ComposeSnapshot>* overlay)
{
    if (m_buffer.size() != size())
        m_buffer = QPixmap(size());
    // The pixmap is reused while the size stays the same, so the previous picture has to be wiped
    // first.
    m_buffer.fill(Qt::transparent);
    QPainter p(&m_buffer);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    p.setBrush(m_background);
    p.drawRect(rect());
    p.setPen(m_frameColor);
    p.setBrush(Qt::NoBrush);
    p.drawRect(m_plot);

    if (!usable) {
        // A loop over such a range never ends or divides by zero: the frame alone is drawn.
        const QString key = QStringLiteral("%1 %2 %3").arg(m_minDb).arg(m_maxDb).arg(m_dbStep);
        // Repaints are frequent, so each distinct unusable range is logged once instead of on
        // every paint.
        if (!m_loggedRanges.contains(key)) {
            m_loggedRanges.insert(key);
            GuiLog::warn(QStringLiteral("curve view: unusable dB range %1 .. %2 step %3, only the frame is drawn")
                             .arg(m_minDb)
                             .arg(m_maxDb)
                             .arg(m_dbStep));
        }
        return;
    }
    // The curve painters add into this array, so without the reset each repaint would pile onto
    // the last.
    std::fill(m_sum.begin(), m_sum.end(), 0.0);
    const ResponseAxis a = axis();
    // FIR wins when several kinds are set, matching the overlay test in paintEvent().
    if (m_kinds.count(base_curve::FirKind) != 0) {
        paintFirCurves(p, a);
    } else if (overlay != nullptr) {
        paintComposeCurves(p, *overlay, a);
    } else {
        // Both calls feed m_sum, so paintSum() must come last of the three.
        paintHlpfCurves(p, a);
        paintPeqCurves(p, a);
        paintSum(p, a);
    }
    // The grid goes on after the curves, so its lines and labels lie on top of them.
    paintDbGrid(p, a);
    paintFreqGrid(p, a);
}

void q_curve_share_view::paintHlpfCurves(QPainter& p, const ResponseAxis& a)
{
    // Only the current curve is recomputed; the others are summed from the gains they already
    // hold.
    if (auto* current = qobject_cast<hlpf_curve*>(m_current);
        current != nullptr && m_current->kind == base_curve::HlpfKind)
        evaluateHlpfCurve(*current, m_freqs);
    // Without this kind the pass filters still shape the sum; they just get no handle.
    const bool handles = m_kinds.count(base_curve::HlpfKind) != 0;
    // A copy: a receiver of the signal below may add or clear curves.
    const std::vector<std::shared_ptr<base_curve>> curves(m_curves.begin(), m_curves.end());
    for (const auto& c : curves) {
        if (c->kind != base_curve::HlpfKind)
            continue;
        // Emitted before the gains are added, so changes made by a directly connected receiver
        // still count in this frame's sum.
        emit sig_curve_gains_changed(c.get());
        addInto(m_sum, c->gains);
        if (!handles)
            continue;
        const QPointF centre = a.handleCentre(c->freq, c->gain);
        // Half of 28 is the 14 that hitTest() uses for this kind; change them together, or the
        // clickable area and the stored handle drift apart.
        c->handle = QRectF(centre.x() - 14, centre.y() - 14, 28, 28);
        p.setPen(curvePen(c->color, 2));
        p.setBrush(withAlpha(c->color, 80));
        p.drawEllipse(centre, 11, 11);
        p.setPen(curvePen(Qt::white, 1));
        drawCentred(p, c->handle, c->name);
    }
    p.setBrush(Qt::NoBrush);
}

void q_curve_share_view::fillBand(QPainter& p, const peq_curve& band, const ResponseAxis& a)
{
    QPolygonF poly;
    const size_t n = std::min(band.gains.size(), m_freqs.size());
    poly.reserve(static_cast<int>(n) + 4);
    for (size_t i = 0; i < n; ++i) {
        const double g = band.gains[i];
        // Points on or beyond the limits are dropped rather than clamped, and NaN fails both
        // comparisons. The corners added below close the outline where points are missing.
        if (g > a.minDb() && g < a.maxDb())
            poly.append(QPointF(a.xOfFreq(m_freqs[i]), a.yOfDb(g)));
    }
    const double left = a.xOfFreq(ResponseAxis::kLowHz);
    const double right = a.xOfFreq(ResponseAxis::kHighHz);
    const double zero = a.yOfDb(0.0);
    const bool beyond = band.gain >= a.maxDb() || band.gain <= a.minDb();
    // Matters only when beyond is set: the edge at which a shelf's flat part leaves the plot.
    const double limit = a.yOfDb(band.gain >= a.maxDb() ? a.maxDb() : a.minDb());
    if (band.designer == bandPassCoeffs) {
        // Each prepend lands in front of the last, so the outline runs bottom right, bottom left,
        // then along the curve, and is filled down to the bottom edge instead of the zero line.
        poly.prepend(QPointF(left, a.yOfDb(a.minDb())));
        poly.prepend(QPointF(right, a.yOfDb(a.minDb())));
    } else if (band.designer == highShelfCoeffs) {
        poly.prepend(QPointF(left, zero));
        // With a top of 20 and a gain of 25 the plateau's points were dropped above. This corner
        // at the 20 dB edge stops the fill from slanting straight from the last kept point to the
        // zero line.
        if (beyond)
            poly.append(QPointF(right, limit));
        poly.append(QPointF(right, zero));
    } else if (band.designer == lowShelfCoeffs) {
        // Mirror image of the high shelf: the limit corner is prepended first so that the zero
        // corner ends up before it.
        if (beyond)
            poly.prepend(QPointF(left, limit));
        poly.prepend(QPointF(left, zero));
        poly.append(QPointF(right, zero));
    } else {
        poly.prepend(QPointF(left, zero));
        poly.append(QPointF(right, zero));
    }
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    path.addPolygon(decimated(poly));
    path.closeSubpath();
    p.setPen(QPen());
    p.setBrush(withAlpha(band.color, 50));
    p.drawPath(path);
    p.setBrush(Qt::NoBrush);
}

void q_curve_share_view::paintPeqCurves(QPainter& p, const ResponseAxis& a)
{
    // Only the current band gets a filled shape; the others show their handle and count in the
    // sum.
    if (auto* current = qobject_cast<peq_curve*>(m_current);
        current != nullptr && m_current->kind == base_curve::PeqKind) {
        evaluatePeqCurve(*current, m_freqs);
        fillBand(p, *current, a);
    }
    // Copied for the same reason as in paintHlpfCurves(); the shared pointers also keep each curve
    // alive if a receiver clears the view.
    const std::vector<std::shared_ptr<base_curve>> curves(m_curves.begin(), m_curves.end());
    for (const auto& c : curves) {
        if (c->kind != base_curve::PeqKind)
            continue;
        emit sig_curve_gains_changed(c.get());
        const QPointF centre = a.handleCentre(c->freq, c->gain);
        // Half of 24 is the 12 used by hitTest() for kinds other than pass filters.
        c->handle = QRectF(centre.x() - 12, centre.y() - 12, 24, 24);
        p.setPen(curvePen(c->color, 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(centre, 9, 9);
        p.setPen(curvePen(QColor(220, 220, 220), 1));
        drawCentred(p, c->handle, c->name);
        addInto(m_sum, c->gains);
    }
}

void q_curve_share_view::paintSum(QPainter& p, const ResponseAxis& a)
{
    QPolygonF line;
    line.reserve(static_cast<int>(m_sum.size()));
    for (size_t i = 0; i < m_sum.size() && i < m_freqs.size(); ++i) {
        // Clamping waits until everything is added: with a top of 10, gains of 15 and -12 sum to
        // 3, whereas clamping the parts first would give -2.
        m_sum[i] = a.clampDb(m_sum[i]);
        line.append(QPointF(a.xOfFreq(m_freqs[i]), a.yOfDb(m_sum[i])));
    }
    p.setPen(curvePen(QColor(0, 255, 0), 1));
    p.drawPolyline(decimated(line));
}

void q_curve_share_view::paintFirCurves(QPainter& p, const ResponseAxis& a)
{
    for (const auto& c : m_curves) {
        auto* fir = qobject_cast<fir_curve*>(c.get());
        if (c->kind != base_curve::FirKind || fir == nullptr)
            continue;
        // A curve with a designer is designed anew on each repaint, so changed parameters show at
        // once; one without needs imported coefficients and is skipped if it has none.
        if (fir->designer != nullptr)
            designFirCurve(*fir);
        else if (fir->coeffs.empty())
            continue;
        firResponse(*fir);
        QPolygonF line;
        const size_t n = std::min(fir->respFreqs.size(), fir->respGains.size());
        line.reserve(static_cast<int>(n));
        for (size_t i = 0; i < n; ++i)
            line.append(QPointF(a.xOfFreq(fir->respFreqs[i]), a.yOfDb(a.clampDb(fir->respGains[i]))));
        p.setPen(curvePen(c->color, 1.3));
        p.drawPolyline(decimated(line));
    }
}

std::vector<double> q_curve_share_view::composeValues(const compose_curve& c, size_t gridLength, double minDb,
                                                      double maxDb)
{
    // Arrays of any length add over at most the grid; a short one over its own length.
    std::vector<double> sum(gridLength, 0.0);
    if (c.withPeq) {
        for (const auto& band : c.peqGains)
            addInto(sum, band.second);
    }
    // The pass responses count whether or not withPeq is set.
    addInto(sum, c.hpfGains);
    addInto(sum, c.lpfGains);
    // std::clamp() would let NaN through, so a sum such as infinity minus infinity is put at the
    // bottom. Otherwise a band at 6 dB with a level of -10 gives -4. The limits must be in order,
    // which paintEvent() ensures by taking snapshots for a usable range alone.
    for (double& v : sum)
        v = std::isnan(v + c.levelDb) ? minDb : std::clamp(v + c.levelDb, minDb, maxDb);
    return sum;
}

void q_curve_share_view::paintComposeCurves(QPainter& p, const std::vector<ComposeSnapshot>& curves,
                                            const ResponseAxis& a)
{
    // The x of each grid point follows from the plot alone: worked out once per plot size.
    if (m_gridXPlot != a.plot() || m_gridX.size() != m_freqs.size()) {
        m_gridX.resize(m_freqs.size());
        for (size_t i = 0; i < m_freqs.size(); ++i)
            m_gridX[i] = a.xOfFreq(m_freqs[i]);
        m_gridXPlot = a.plot();
    }
    for (const ComposeSnapshot& c : curves) {
        QPolygonF line;
        line.reserve(static_cast<int>(c.values.size()));
        // composeValues() returns one value per grid point, so i stays within m_gridX.
        for (size_t i = 0; i < c.values.size(); ++i)
            line.append(QPointF(m_gridX[i], a.yOfDb(c.values[i])));
        p.setPen(curvePen(c.color, 1.3));
        p.drawPolyline(decimated(line));
    }
}

void q_curve_share_view::paintDbGrid(QPainter& p, const ResponseAxis& a)
{
    const double labelX = a.plot().left() - 0.85 * m_margin;
    for (const auto& [v, label] : dbGridLines(m_minDb, m_maxDb, m_dbStep)) {
        const double y = a.yOfDb(v);
        // The zero line is found by its label and drawn brighter than the rest.
        p.setPen(label == QLatin1String(" 0") ? curvePen(QColor(210, 210, 210), 1)
                                              : curvePen(withAlpha(m_frameColor, 130), 1));
        p.drawLine(QPointF(a.plot().left(), y), QPointF(a.plot().right(), y));
        p.setPen(curvePen(m_frameColor, 1));
        // The lowest label sits right on its line; the others hang slightly below theirs.
        drawLabel(p, QPointF(labelX, v <= m_minDb ? y : y + 0.1 * m_margin), label);
    }
}

void q_curve_share_view::paintFreqGrid(QPainter& p, const ResponseAxis& a)
{
    auto vertical = [&](double f, bool strong) {
        p.setPen(curvePen(strong ? m_frameColor : withAlpha(m_frameColor, 130), 1));
        const double x = a.xOfFreq(f);
        p.drawLine(QPointF(x, a.plot().top()), QPointF(x, a.plot().bottom()));
    };
    // Starting at 2 avoids drawing a line twice: i = 10 in one decade, such as 100 Hz, is where
    // the next would start with i = 1.
    for (int i = 2; i <= 10; ++i) {
        vertical(10.0 * i, i == 2);
        vertical(100.0 * i, i == 2);
        vertical(1000.0 * i, i == 2);
    }
    vertical(20000.0, false);

    p.setPen(curvePen(m_frameColor, 1));
    const double half = m_margin / 2.0;
    for (const auto& [f, label] : freqGridLabels(width())) {
        QPointF at(a.xOfFreq(f) - half, a.plot().bottom() + half);
        // Labels are moved to whole pixels, except the last one, which keeps its fractional
        // position.
        if (f != 20000.0)
            at = QPointF(std::trunc(at.x()), std::trunc(at.y()));
        drawLabel(p, at, label);
    }
}

// Text layout costs more than the rest of a repaint; labels and names repeat, so their layout is kept.
const QStaticText& q_curve_share_view::staticText(const QString& text)
{
    auto it = m_texts.find(text);
    if (it == m_texts.end()) {
        // Clearing or inserting can invalidate references handed out earlier, so callers use the
        // result before asking for another text.
        if (m_texts.size() > 512)
            m_texts.clear(); // names come from owners; keep the cache bounded
        it = m_texts.insert(text, QStaticText(text));
        it->setTextFormat(Qt::PlainText);
        it->setPerformanceHint(QStaticText::AggressiveCaching);
    }
    return *it;
}

// As QPainter::drawText(QPointF, text): the point is the left end of the baseline.
void q_curve_share_view::drawLabel(QPainter& p, const QPointF& baseline, const QString& text)
{
    // drawStaticText() places the top left corner, so the baseline is moved up by the ascent.
    const double ascent = QFontMetricsF(p.font()).ascent();
    p.drawStaticText(QPointF(baseline.x(), baseline.y() - ascent), staticText(text));
}

void q_curve_share_view::drawCentred(QPainter& p, const QRectF& box, const QString& text)
{
    const QStaticText& t = staticText(text);
    const QSizeF size = t.size();
    p.drawStaticText(QPointF(box.center().x() - size.width() / 2, box.center().y() - size.height() / 2), t);
}

// ---- editing ----

// Handles exist only where the last repaint could place them: a plot of some size and a usable
// range (an unusable one also makes the clamps below undefined).
bool q_curve_share_view::editable() const
{
    return m_plot.width() > 0 && m_plot.height() > 0 && usableRange(m_minDb, m_maxDb, m_dbStep);
}

base_curve* q_curve_share_view::hitTest(const QPoint& pos) const
{
    if (!editable())
        return nullptr;
    const ResponseAxis a = axis();
    // Where handles overlap, the first match in the container's order wins.
    for (const auto& c : m_curves) {
        if (m_kinds.count(c->kind) == 0)
            continue;
        const double half = c->kind == base_curve::HlpfKind ? 14.0 : 12.0;
        // Computed from the curve's present values rather than its stored handle, so a curve the
        // owner has just moved is found before the next repaint.
        const QPointF centre = a.handleCentre(c->freq, c->gain);
        if (QRectF(centre.x() - half, centre.y() - half, 2 * half, 2 * half).contains(QPointF(pos)))
            return c.get();
    }
    return nullptr;
}

void q_curve_share_view::mousePressEvent(QMouseEvent* event)
{
    setFocus(Qt::OtherFocusReason);
    base_curve* hit = hitTest(event->pos());
    // Set before a menu opens, because the menu's actions work on m_current; a press on empty
    // space clears it.
    m_current = hit;
    if (hit != nullptr) {
        if (event->button() == Qt::LeftButton) {
            setCursor(Qt::OpenHandCursor);
            m_dragging = true;
            update();
        } else if (auto* band = qobject_cast<peq_curve*>(hit); band != nullptr && hit->kind == base_curve::PeqKind) {
            checkOnly(m_peqActions, band->designer);
            // exec() blocks until the menu closes, and a choice runs choosePeqType() in the
            // meantime.
            m_peqMenu->exec(event->globalPos() + QPoint(16, 0));
        } else if (auto* pass = qobject_cast<hlpf_curve*>(hit); pass != nullptr && hit->kind == base_curve::HlpfKind) {
            checkOnly(m_hlpfActions, pass->response);
            m_hlpfMenu->exec(event->globalPos() + QPoint(16, 0));
        }
    }
    QWidget::mousePressEvent(event);
}

void q_curve_share_view::mouseMoveEvent(QMouseEvent* event)
{
    // Only a drag edits: the curve is the stored setting, and a change must come with its signal.
    if (m_dragging && m_current != nullptr && m_kinds.count(m_current->kind) != 0 && editable()) {
        const ResponseAxis a = axis();
        const double f = a.dragFreq(event->pos().x());
        bool changed = true;
        if (auto* pass = qobject_cast<hlpf_curve*>(m_current);
            pass != nullptr && m_current->kind == base_curve::HlpfKind) {
            // Keeps the handle of a pass filter on the zero line, so just the horizontal movement
            // counts.
            pass->gain = 0.0;
            if (pass->response == flatResponse)
                m_dragging = false; // "off" has no cutoff to move
            else
                pass->freq = f;
        } else if (auto* band = qobject_cast<peq_curve*>(m_current);
                   band != nullptr && m_current->kind == base_curve::PeqKind) {
            // The type's rule decides what a drag may change. Without a movable frequency nothing
            // is touched or emitted; a gain that is neither Zero nor Free keeps its value while
            // the frequency follows the pointer.
            const PeqTypeRules::Row& rule = PeqTypeRules::ofDesigner(band->designer);
            if (!rule.freq) {
                changed = false;
            } else {
                if (rule.gain == PeqTypeRules::Gain::Zero)
                    band->gain = 0.0;
                else if (rule.gain == PeqTypeRules::Gain::Free)
                    band->gain = a.dragDb(event->pos().y());
                band->freq = f;
            }
        }
        if (changed) {
            if (m_dragging)
                emit sig_curve_changed(m_current, true);
            update();
        }
    }
    QWidget::mouseMoveEvent(event);
}

void q_curve_share_view::mouseReleaseEvent(QMouseEvent* event)
{
    // Emitted even if the pointer never moved, so a left press on a handle that still drags is
    // always closed by a signal with false.
    if (m_dragging && m_current != nullptr)
        emit sig_curve_changed(m_current, false);
    m_dragging = false;
    setCursor(Qt::ArrowCursor);
    QWidget::mouseReleaseEvent(event);
}

void q_curve_share_view::wheelEvent(QWheelEvent* event)
{
    setFocus(Qt::OtherFocusReason);
    base_curve* hit = hitTest(event->position().toPoint());
    auto* band = qobject_cast<peq_curve*>(hit);
    if (band != nullptr && hit->kind == base_curve::PeqKind && m_kinds.count(base_curve::PeqKind) != 0 &&
        PeqTypeRules::ofDesigner(band->designer).q) {
        // The step is 0.1 whatever the size of the delta, so 0.7 becomes 0.8 on an upward turn;
        // the clamp then holds the result within m_qMin and m_qMax.
        band->q += event->angleDelta().y() > 0 ? 0.1 : -0.1;
        band->q = std::clamp(band->q, m_qMin, m_qMax);
        // A wheel step is complete in itself, so it is reported with false, as a release is.
        emit sig_curve_changed(band, false);
        update();
    }
    QWidget::wheelEvent(event);
}

void q_curve_share_view::choosePeqType(peqDesignFn fn)
{
    auto* band = qobject_cast<peq_curve*>(m_current);
    if (band == nullptr || m_current->kind != base_curve::PeqKind) {
        if (const auto it = m_peqActions.find(fn); it != m_peqActions.end())
            it->second->setChecked(!it->second->isChecked()); // the trigger toggled it; undo that
        return;
    }
    band->designer = fn;
    const PeqTypeRules::Row& rule = PeqTypeRules::ofDesigner(fn);
    // Types without a menu value leave the band's q as it was.
    if (rule.menuQ)
        band->q = *rule.menuQ;
    if (rule.gain == PeqTypeRules::Gain::Zero)
        band->gain = 0.0;
    // Triggering a checkable action toggles it, so picking the type already in use would uncheck
    // it; this puts the mark back.
    checkOnly(m_peqActions, fn);
    update();
    // Sent last, so receivers see the new type together with its adjusted q and gain.
    emit sig_peq_filter_type_changed(band);
}

void q_curve_share_view::chooseHlpfType(hlpfResponseFn fn)
{
    auto* pass = qobject_cast<hlpf_curve*>(m_current);
    if (pass == nullptr || m_current->kind != base_curve::HlpfKind) {
        // As in choosePeqType(), a trigger without a matching current curve has its toggle undone.
        if (const auto it = m_hlpfActions.find(fn); it != m_hlpfActions.end())
            it->second->setChecked(!it->second->isChecked());
        return;
    }
    // Only the response changes; the cutoff stays, so switching to off and back keeps the
    // frequency.
    pass->response = fn;
    checkOnly(m_hlpfActions, fn);
    update();
    emit sig_hlpf_filter_type_changed(pass);
}
