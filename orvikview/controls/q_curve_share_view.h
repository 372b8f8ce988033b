// Log-frequency response view shared by the PEQ view, the FIR view and the overlay dialog.
//
// It draws PEQ bands, high/low-pass handles and their sum (kinds {1, 2}), FIR responses ({4})
// or composite overlays ({3}), and reports handle drags, wheel steps and menu choices as signals.
// The curves are shared with their owners: a field either side writes shows at the next repaint.
#pragma once

#include "orvikview/controls/FilterMath.h"
#include "orvikview/controls/ResponseAxis.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QPixmap>
#include <QRectF>
#include <QSet>
#include <QSize>
#include <QStaticText>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

class QAction;
class QMenu;
class QPainter;
class base_curve;
class compose_curve;
class fir_curve;
class hlpf_curve;
class peq_curve;

class q_curve_share_view : public QWidget
{
    Q_OBJECT
public:
    explicit q_curve_share_view(QWidget* parent = nullptr);
    ~q_curve_share_view() override;

    // Adds c once (a second add does nothing, not even a repaint); a band or a high/low-pass
    // becomes current and is evaluated at once; a FIR curve is left for the next repaint.
    void addCurve(const std::shared_ptr<base_curve>& c);
    // Drops every curve from the view; the owners' references keep them alive.
    void clearCurves();
    // Shows the menu entries whose function is in the set and hides the others.
    void setPeqMenuTypes(const std::set<peqDesignFn>& types);
    void setHlpfMenuTypes(const std::set<hlpfResponseFn>& types);

    // The axis of the plot rectangle of the last repaint (m_plot) and the current range: what the
    // mouse maps with. A repaint takes its own from the new plot rectangle.
    ResponseAxis axis() const { return ResponseAxis(m_plot, m_minDb, m_maxDb); }
    double xOfFreq(double f) const { return axis().xOfFreq(f); }
    double yOfDb(double db) const { return axis().yOfDb(db); }
    double freqOfX(double x) const { return axis().freqOfX(x); }
    double dbOfY(double y) const { return axis().dbOfY(y); }

    // Pure grid helpers. A range is usable when every bound is finite, min < max and the step is
    // positive and gives at most g_maxDbLines lines.
    static constexpr int g_maxDbLines = 1000;
    static bool usableRange(double minDb, double maxDb, double step);
    static QString dbLabel(double v);
    // (level, label) of every horizontal line; empty for an unusable range.
    static std::vector<std::pair<double, QString>> dbGridLines(double minDb, double maxDb, double step);
    // (frequency, label) of the frequency labels a widget of that width shows.
    static std::vector<std::pair<double, QString>> freqGridLabels(int widgetWidth);
    // The drawn values of an overlay over a grid of that length: bands (with withPeq), high-pass,
    // low-pass and level added, each array over at most the grid, then clamped (NaN at minDb).
    static std::vector<double> composeValues(const compose_curve& c, size_t gridLength, double minDb, double maxDb);

    QMenu* peqMenu() const { return m_peqMenu; }
    QMenu* hlpfMenu() const { return m_hlpfMenu; }
    bool isDragging() const { return m_dragging; }

signals:
    // Emitted from inside paintEvent for every band and high/low-pass curve: receivers copy what
    // they need and must not repaint this view from the slot.
    void sig_curve_gains_changed(base_curve* curve);
    void sig_curve_changed(base_curve* curve, bool ispressed);
    void sig_peq_filter_type_changed(peq_curve* curve);
    void sig_hlpf_filter_type_changed(hlpf_curve* curve);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

public:
    // State the owners write (range, kinds, background) and tests read.
    base_curve* m_current = nullptr;                // valid only while its curve is in m_curves
    std::set<std::shared_ptr<base_curve>> m_curves; // by address, so each curve is held once
    std::set<int> m_kinds{1, 2};
    std::vector<double> m_freqs;
    std::vector<double> m_sum;
    double m_maxDb = 12;
    double m_minDb = -16;
    double m_dbStep = 2;
    QColor m_background = QColor(Qt::transparent);
    QRectF m_plot; // of the last repaint

private:
    void buildPeqMenu();
    void buildHlpfMenu();
    void choosePeqType(peqDesignFn fn);
    void chooseHlpfType(hlpfResponseFn fn);
    bool editable() const;
    base_curve* hitTest(const QPoint& p) const;

    void paintHlpfCurves(QPainter& p, const ResponseAxis& a);
    void paintPeqCurves(QPainter& p, const ResponseAxis& a);
    void paintSum(QPainter& p, const ResponseAxis& a);
    void paintFirCurves(QPainter& p, const ResponseAxis& a);
    // One overlay curve as a paint drew it: which, in what colour, through which values.
    struct ComposeSnapshot {
        const base_curve* curve = nullptr;
        QColor color;
        std::vector<double> values;
        bool operator==(const ComposeSnapshot& o) const
        {
            return curve == o.curve && color == o.color && values == o.values;
        }
    };
    // What else a picture depends on: widget and plot size, range, background and label font.
    struct FrameKey {
        QSize size;
        QRectF plot;
        double minDb = 0;
        double maxDb = 0;
        double dbStep = 0;
        QColor background;
        QFont font;
        bool operator==(const FrameKey& o) const
        {
            return size == o.size && plot == o.plot && minDb == o.minDb && maxDb == o.maxDb && dbStep == o.dbStep &&
                   background == o.background && font == o.font;
        }
    };
    FrameKey frameKey() const;
    std::vector<ComposeSnapshot> composeSnapshots() const;
    // Draws the whole picture into m_buffer; overlay holds the composite curves in overlay mode.
    void paintFrame(bool usable, const std::vector<ComposeSnapshot>* overlay);
    void paintComposeCurves(QPainter& p, const std::vector<ComposeSnapshot>& curves, const ResponseAxis& a);
    void paintDbGrid(QPainter& p, const ResponseAxis& a);
    void paintFreqGrid(QPainter& p, const ResponseAxis& a);
    void fillBand(QPainter& p, const peq_curve& band, const ResponseAxis& a);
    const QStaticText& staticText(const QString& text);
    void drawLabel(QPainter& p, const QPointF& baseline, const QString& text);
    void drawCentred(QPainter& p, const QRectF& box, const QString& text);

    bool m_dragging = false;
    QMenu* m_peqMenu = nullptr;
    std::map<peqDesignFn, QAction*> m_peqActions;
    QMenu* m_hlpfMenu = nullptr;
    std::map<hlpfResponseFn, QAction*> m_hlpfActions;
    int m_margin = 30;
    int m_topMargin = 5;
    double m_qMin = 0.31;
    double m_qMax = 19.6;
    QPixmap m_buffer;
    QColor m_frameColor = QColor(150, 150, 150);
    // Overlay mode keeps m_buffer while these describe it.
    bool m_composeValid = false;
    FrameKey m_composeKey;
    std::vector<ComposeSnapshot> m_composeDrawn;
    std::vector<double> m_gridX; // x of each grid point on m_gridXPlot
    QRectF m_gridXPlot;
    QSet<QString> m_loggedRanges; // each distinct bad range is logged once
    QHash<QString, QStaticText> m_texts;
};
