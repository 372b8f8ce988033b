// Dialog that overlays the total equalisation of every output of a device in one response view.
//
// The page feeds it per output the band, high-pass and low-pass responses and the fader level;
// the curve view adds them up at each repaint (q_curve_share_view::composeValues). The overlay
// curve type, compose_curve, is declared with the other curve types in base_curve.h because the
// view below this layer draws it.
#pragma once

#include "orvikview/app/kit/BilingualText.h"
#include "orvikview/controls/base_curve.h"

#include <QDialog>
#include <QMap>

#include <memory>
#include <vector>

namespace Ui {
class dlgGlobal;
}

class QRadioButton;
class QTreeWidget;
class QTreeWidgetItem;
class q_curve_share_view;

class dlgGlobal : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kMaxOutputs = 32;
    static constexpr int kOutputRole = Qt::UserRole + 1;

    // --- construction ---
    explicit dlgGlobal(QWidget* parent = nullptr);
    ~dlgGlobal() override;

    // --- feeding (out from 0; outside 0..31 is ignored with a log line) ---
    // Rebuilds the list ("OUT 1" .. "OUT count", "ALL") and shows every listed output; count is
    // kept within 0..32.
    void setOutputCount(int count);
    void setOutputDb(int out, double db);
    void setPeq(int out, int band, std::vector<double> gains);
    void setHpf(int out, std::vector<double> gains);
    void setLpf(int out, std::vector<double> gains);

    // --- accessors ---
    // Tree entries not hidden, less "ALL".
    int visibleOutputCount() const;
    std::shared_ptr<compose_curve> curve(int out) const { return m_curves.value(out); }
    QTreeWidget* tree() const;
    q_curve_share_view* view() const;
    QRadioButton* overlayButton() const;
    QString shownTitle() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void chooseEntry(QTreeWidgetItem* item);
    void setOverlay(bool on);
    // The curve of `out`, or null (with a log line naming `what`) outside 0..31.
    compose_curve* target(int out, const char* what) const;
    void repaintIfShown(int out);

    Ui::dlgGlobal* m_ui;
    QMap<int, std::shared_ptr<compose_curve>> m_curves;
    BilingualText m_texts;
};
