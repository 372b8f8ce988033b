// Dialog that overlays the total equalisation of every output of a device in one response view.
#include "orvikview/views/dlgGlobal.h"

#include "ui_dlgGlobal.h"

#include "orvikview/app/kit/GuiLog.h"
#include "orvikview/controls/ColorPalette.h"
#include "orvikview/controls/q_curve_share_view.h"

#include <QEvent>
#include <QHeaderView>
#include <QRadioButton>
#include <QTreeWidget>

#include <algorithm>
#include <utility>

// Overlays the outputs' responses: one shared compose_curve per output sits in m_curves from
// construction on, and the view is given whichever of them are chosen. The feeding setters write
// into those curves whether shown or not, then ask for a repaint when the output counts as
// visible. The tree drives the selection: setOutputCount rebuilds it and shows all listed outputs,
// while a press on an entry ends in chooseEntry. Entries and curves are matched by index, held as
// item data on one side and as the curve's decimal name on the other.
dlgGlobal::dlgGlobal(QWidget* parent) : QDialog(parent), m_ui(new Ui::dlgGlobal)
{
    m_ui->setupUi(this);
    setWindowTitle(QStringLiteral("Global View"));
    setWindowFlags(windowFlags() | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
    m_ui->treeWidget_globalview->header()->setVisible(false);
    m_ui->treeWidget_globalview->setFixedWidth(130);
    // A lone radio button would stay checked for good; the overlay has to switch off again.
    m_ui->radioButton->setAutoExclusive(false);

    // The dialog speaks English only; the table re-applies its texts on a language change.
    m_texts.add(static_cast<QWidget*>(this), &QWidget::setWindowTitle, "Global View", "Global View")
        .add(static_cast<QAbstractButton*>(m_ui->radioButton), &QAbstractButton::setText, "Overlay EQ", "Overlay EQ");

    q_curve_share_view* v = m_ui->curve_view;
    // The axis spans 45 dB, from -30 to 15, so a step of 5 divides it into nine intervals.
    v->m_minDb = -30;
    v->m_maxDb = 15;
    v->m_dbStep = 5;
    v->m_kinds = {base_curve::ComposeKind};
    for (int i = 0; i < kMaxOutputs; ++i) {
        auto c = std::make_shared<compose_curve>();
        c->color = paletteColor(i);
        c->name = QString::number(i);
        m_curves.insert(i, c);
    }
    // Has to follow the loop above: setOutputCount takes the curves out of m_curves and would hand
    // null pointers to the view if the map were still empty.
    setOutputCount(kMaxOutputs);

    // clicked is emitted for a click but not for setChecked, so checking the button from code
    // leaves the curves as they are.
    connect(m_ui->radioButton, &QRadioButton::clicked, this, [this](bool checked) { setOverlay(checked); });
    connect(m_ui->treeWidget_globalview, &QTreeWidget::itemPressed, this,
            [this](QTreeWidgetItem* item, int) { chooseEntry(item); });
}

dlgGlobal::~dlgGlobal()
{
    delete m_ui;
}

void dlgGlobal::setOutputCount(int count)
{
    if (count < 0 || count > kMaxOutputs) {
        GuiLog::warn(QStringLiteral("overlay dialog: %1 outputs kept within 0..%2").arg(count).arg(kMaxOutputs));
        count = std::clamp(count, 0, kMaxOutputs);
    }
    QTreeWidget* tree = m_ui->treeWidget_globalview;
    tree->clear();
    QTreeWidgetItem* all = nullptr;
    // Runs one step past the outputs to append "ALL". With count 2 the entries are "OUT 1" (data
    // 0), "OUT 2" (data 1) and "ALL" (data 2); with count 0 only "ALL" is listed.
    for (int i = 0; i <= count; ++i) {
        auto* item = new QTreeWidgetItem(tree);
        item->setText(0, i == count ? QStringLiteral("ALL") : QStringLiteral("OUT %1").arg(i + 1));
        item->setData(0, kOutputRole, i);
        item->setForeground(0, paletteColor(i));
        all = item;
    }
    // Only the view is emptied. m_curves keeps the curves with their responses, so outputs dropped
    // by a smaller count return with their data when the count grows again.
    m_ui->curve_view->clearCurves();
    for (int i = 0; i < count; ++i)
        m_ui->curve_view->addCurve(m_curves.value(i));
    // Selecting an item from code emits no itemPressed, so chooseEntry does not run here; that is
    // why the curves were added directly above.
    tree->setCurrentItem(all);
    m_ui->curve_view->update();
}

// Shared range check of the setters. The constructor filled every index from 0 to 31, so an
// accepted output has a curve; the map keeps ownership of the returned pointer.
compose_curve* dlgGlobal::target(int out, const char* what) const
{
    if (out < 0 || out >= kMaxOutputs) {
        GuiLog::warn(QStringLiteral("overlay dialog: %1 of output %2 ignored (outputs are 0..%3)")
                         .arg(QLatin1String(what))
                         .arg(out)
                         .arg(kMaxOutputs - 1));
        return nullptr;
    }
    return m_curves.value(out).get();
}

void dlgGlobal::repaintIfShown(int out)
{
    // Compares an index with a count: with "ALL" and eight outputs visible, 0..7 cause a repaint
    // and 8 does not. Data for the others is already stored and appears once they are shown.
    if (out < visibleOutputCount())
        m_ui->curve_view->update();
}

void dlgGlobal::setOutputDb(int out, double db)
{
    if (compose_curve* c = target(out, "level")) {
        c->levelDb = db;
        repaintIfShown(out);
    }
}

void dlgGlobal::setPeq(int out, int band, std::vector<double> gains)
{
    if (compose_curve* c = target(out, "band")) {
        c->peqGains[band] = std::move(gains);
        repaintIfShown(out);
    }
}

void dlgGlobal::setHpf(int out, std::vector<double> gains)
{
    if (compose_curve* c = target(out, "high-pass")) {
        c->hpfGains = std::move(gains);
        repaintIfShown(out);
    }
}

void dlgGlobal::setLpf(int out, std::vector<double> gains)
{
    if (compose_curve* c = target(out, "low-pass")) {
        c->lpfGains = std::move(gains);
        repaintIfShown(out);
    }
}

int dlgGlobal::visibleOutputCount() const
{
    const QTreeWidget* tree = m_ui->treeWidget_globalview;
    int shown = 0;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        if (!tree->topLevelItem(i)->isHidden())
            ++shown;
    }
    // The subtraction takes out "ALL"; the lower bound turns the -1 of an empty tree into 0.
    return std::max(0, shown - 1);
}

void dlgGlobal::chooseEntry(QTreeWidgetItem* item)
{
    if (item == nullptr)
        return;
    m_ui->groupBox_global->setTitle(item->text(0));
    q_curve_share_view* v = m_ui->curve_view;
    v->clearCurves();
    if (item->text(0) == QLatin1String("ALL")) {
        const int shown = visibleOutputCount();
        for (auto it = m_curves.cbegin(); it != m_curves.cend(); ++it) {
            bool ok = false;
            // Curve names are indices from 0, so with eight outputs visible the names "0" to "7"
            // pass. The map iterates by key, which adds the curves in output order.
            const int n = it.value()->name.toInt(&ok);
            if (ok && n < shown)
                v->addCurve(it.value());
        }
    } else {
        // The entry's stored index is used, not its text, which counts from 1: "OUT 3" carries 2
        // and finds the curve named "2".
        const QString wanted = QString::number(item->data(0, kOutputRole).toInt());
        for (auto it = m_curves.cbegin(); it != m_curves.cend(); ++it) {
            if (it.value()->name == wanted)
                v->addCurve(it.value());
        }
    }
    v->update();
}

void dlgGlobal::setOverlay(bool on)
{
    // Sets the flag on hidden curves too, so an output chosen later is drawn with the same overlay
    // state.
    for (const auto& c : m_curves)
        c->withPeq = on;
    m_ui->curve_view->update();
}

QTreeWidget* dlgGlobal::tree() const
{
    return m_ui->treeWidget_globalview;
}

q_curve_share_view* dlgGlobal::view() const
{
    return m_ui->curve_view;
}

QRadioButton* dlgGlobal::overlayButton() const
{
    return m_ui->radioButton;
}

QString dlgGlobal::shownTitle() const
{
    return m_ui->groupBox_global->title();
}

void dlgGlobal::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        m_texts.apply(BilingualText::Lang::English);
    QDialog::changeEvent(event);
}
