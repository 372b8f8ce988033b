// FIR block of a device page.
#include "orvikview/views/viewFir.h"

#include "orvikview/app/kit/FileDialog.h"
#include "orvikview/app/kit/GuiLog.h"
#include "orvikview/app/kit/MsgBox.h"
#include "orvikview/controls/base_curve.h"
#include "orvikview/controls/q_curve_share_view.h"
#include "orvikview/views/FirText.h"
#include "orvikview/views/blockFrame.h"
#include "ui_viewFir.h"

#include <fstream>

// Shows the FIR coefficients of one channel at a time and replaces them from a text file. The
// coefficients are held twice per channel, in the record in m_items and in the drawn curve in
// m_curves, and the two must be changed together. setData builds both, setIndex copies the record
// into the curve and puts that curve alone in the view, and importFile writes both before it emits
// sig_import. setData has to run before a channel can be selected or imported into.
viewFir::viewFir(QWidget* parent) : BlockView(parent), m_ui(new Ui::viewFir)
{
    // A queued connection can carry the vector of sig_import only once its type is registered
    // under this name.
    qRegisterMetaType<std::vector<float>>("std::vector<float>");
    m_ui->setupUi(this);
    initBlock(m_ui->label_title);
    for (QWidget* w : {static_cast<QWidget*>(m_ui->label_type), static_cast<QWidget*>(m_ui->label_wnd),
                       static_cast<QWidget*>(m_ui->label_taps), static_cast<QWidget*>(m_ui->label_firfile)})
        w->setFixedWidth(50);
    m_ui->doubleSpinBox_high->setMinimumSize(100, 35);
    m_ui->doubleSpinBox_low->setMinimumSize(100, 35);
    for (QWidget* w : {static_cast<QWidget*>(m_ui->comboBox_type), static_cast<QWidget*>(m_ui->comboBox_window),
                       static_cast<QWidget*>(m_ui->comboBox_taps), static_cast<QWidget*>(m_ui->pushButton_import)})
        w->setMinimumHeight(35);
    m_ui->widget_firfile->hide();
    m_ui->widget_high->hide();
    m_ui->curve_view->m_kinds = {base_curve::FirKind};

    connect(m_ui->pushButton_import, &QAbstractButton::released, this, &viewFir::importFile);
    m_ui->splitter->setSizes({static_cast<int>(width() * 0.6), static_cast<int>(width() * 0.4)});
    m_ui->pushButton_bypass->hide();
    m_ui->pushButton_copyto->hide();
}

viewFir::~viewFir()
{
    delete m_ui;
}

q_curve_share_view* viewFir::curveView() const
{
    return m_ui->curve_view;
}

std::shared_ptr<fir_curve> viewFir::curveOf(int chaidx) const
{
    const auto it = m_curves.find(chaidx);
    return it == m_curves.end() ? nullptr : it->second;
}

// Switches between the design controls and the file row. The type list is refilled each time, so
// its earlier choice is lost.
void viewFir::setImportOnly(bool on)
{
    m_ui->widget_window->setVisible(!on);
    m_ui->widget_taps->setVisible(!on);
    m_ui->widget_high->setVisible(!on);
    m_ui->widget_low->setVisible(!on);
    m_ui->widget_type->show();
    m_ui->widget_firfile->setVisible(on);
    if (on) {
        m_ui->label_type->hide();
        m_ui->comboBox_type->hide();
    }
    // Clearing and refilling move the current item; blocked, that does not look like a choice.
    blockFrame::Blocked quiet({m_ui->comboBox_type});
    m_ui->comboBox_type->clear();
    if (on)
        m_ui->comboBox_type->addItem(QStringLiteral("Import File"));
    else
        m_ui->comboBox_type->addItems({QStringLiteral("LowPass"), QStringLiteral("HighPass"),
                                       QStringLiteral("BandPass"), QStringLiteral("Import File")});
}

// A refused range leaves the earlier bounds and step in force.
void viewFir::setGainRange(double min, double max, double step)
{
    if (!q_curve_share_view::usableRange(min, max, step)) {
        GuiLog::warn(QStringLiteral("FIR view: gain range %1 .. %2 step %3 refused").arg(min).arg(max).arg(step));
        return;
    }
    q_curve_share_view* view = m_ui->curve_view;
    view->m_minDb = min;
    view->update();
    view->m_maxDb = max;
    view->update();
    view->m_dbStep = step;
    view->update();
}

void viewFir::setData(int count, const vwData::firData& item)
{
    if (count < 0 || count > g_maxCount) {
        viewDataMans::setData(count, item); // refuses and logs
        return;
    }
    // Comes before the loop, which indexes m_items up to count.
    viewDataMans::setData(count, item);
    m_ui->curve_view->clearCurves();
    m_curves.clear();
    // A one followed by zeros passes the signal unchanged, so a new channel draws a flat line at 0
    // dB.
    std::vector<float> impulse(static_cast<size_t>(g_maxTaps), 0.0f);
    impulse[0] = 1.0f;
    for (int i = 0; i < count; ++i) {
        auto c = std::make_shared<fir_curve>();
        c->coeffs = impulse;
        c->color = QColor(Qt::green);
        m_curves[i] = c;
        m_items[static_cast<size_t>(i)].coeffs = impulse;
    }
}

void viewFir::setIndex(int chaidx)
{
    if (!m_frame->canLoad(chaidx, m_items.size()))
        return;
    m_index = chaidx;
    m_ui->curve_view->clearCurves();
    const std::shared_ptr<fir_curve> c = curveOf(chaidx);
    if (c == nullptr)
        return;
    // The record is the source here: whatever the curve held is overwritten before it is drawn.
    c->coeffs = m_items[static_cast<size_t>(chaidx)].coeffs;
    m_ui->curve_view->addCurve(c);
}

void viewFir::readFirFile(const QString& path, std::vector<float>& out)
{
    // Cleared first, so that both failure exits hand back an empty vector.
    out.clear();
    std::ifstream in(path.toUtf8().toStdString(), std::ios::in | std::ios::binary);
    if (!in.is_open()) {
        GuiLog::warn(QStringLiteral("FIR view: cannot open %1").arg(path));
        MsgBox::critical(nullptr, QStringLiteral("fir"), QStringLiteral("invalid file path:%1").arg(path));
        return;
    }
    firtext::Result r = firtext::readFirText(in);
    if (r.error != firtext::Error::None) {
        const QString why = QString::fromLatin1(firtext::errorText(r.error));
        GuiLog::warn(QStringLiteral("FIR view: %1 refused, line %2: %3").arg(path).arg(r.line).arg(why));
        MsgBox::critical(nullptr, QStringLiteral("fir"),
                         QStringLiteral("invalid line %1 (%2) in %3").arg(r.line).arg(why, path));
        return;
    }
    out = std::move(r.values);
}

void viewFir::importFile()
{
    const QString path = FileDialog::getOpenFileName(nullptr, QStringLiteral("Import Fir"), QString(),
                                                     QStringLiteral("All Files (*.txt*)"));
    if (path.isEmpty())
        return;
    std::vector<float> values;
    readFirFile(path, values);
    if (values.empty())
        return;
    if (values.size() > static_cast<size_t>(g_maxTaps)) {
        MsgBox::critical(nullptr, QString(), QStringLiteral("Taps > 512"));
        return;
    }
    // Read after the dialog has closed: the import goes to the channel shown at that moment.
    const int c = m_index;
    const std::shared_ptr<fir_curve> curve = curveOf(c);
    // Record and curve are both checked before either is written, so a refused import leaves the
    // pair equal.
    if (!m_frame->canEdit(c, m_items.size()) || curve == nullptr)
        return;
    m_items[static_cast<size_t>(c)].coeffs = values;
    curve->coeffs = values;
    m_ui->curve_view->update();
    // The vector is moved away here, so the two copies above have to come first.
    emit sig_import(c, std::move(values));
}

void viewFir::paintEvent(QPaintEvent* event)
{
    m_ui->curve_view->setAutoFillBackground(true);
    // Taken again at each paint, so a later change of the frame's palette reaches the curve view
    // too.
    m_ui->curve_view->setPalette(m_ui->frame_fir->palette());
    BlockView::paintEvent(event);
}
