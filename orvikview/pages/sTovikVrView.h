// Fixed front panel of the LN line: model caption and logo, volume dials, PEQ mode choices and two
// buttons that open floating output PEQ windows. It has no device link: no signal leaves it and
// no setter feeds it.
#pragma once

#include <QVector>
#include <QWidget>

namespace Ui {
class sTovikVrView;
}
class viewPeqHlpf;

class sTovikVrView : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kPeqWindows = 8;

    explicit sTovikVrView(QWidget* parent = nullptr);
    ~sTovikVrView() override;

    // Window 6, shown and raised; window 7, shown where it lies.
    void showOut1Peq();
    void showOut2Peq();

    Ui::sTovikVrView* form() const { return m_ui; }
    const QVector<viewPeqHlpf*>& peqWindows() const { return m_peqWindows; }

private:
    void initPanel();

    Ui::sTovikVrView* m_ui;
    // Top-level windows (no parent), deleted with the page so none outlives it.
    QVector<viewPeqHlpf*> m_peqWindows;
};
