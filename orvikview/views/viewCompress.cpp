// Compressor and limiter editor of one block.
#include "orvikview/views/viewCompress.h"

#include "orvikview/controls/q_limiter.h"
#include "ui_viewCompress.h"

#include <QEvent>

// Edits the compressor or limiter settings of a channel with a curve and number boxes. The shared
// work is left to DynamicsView, which initDynamics connects to this form's widgets; this class
// adds the signal and the two modes. The callback reads m_index when it runs, so onSigData carries
// the item that is current at that moment.
viewCompress::viewCompress(QWidget* parent) : DynamicsView(parent), m_ui(new Ui::viewCompress)
{
    m_ui->setupUi(this);
    m_ui->widget_comp->setMode(q_limiter::ModeCompressor);
    initDynamics(m_ui, m_ui->widget_comp_contain, m_ui->widget_comp, -48.0,
                 [this](bool pressed) { emit onSigData(m_index, m_items[static_cast<size_t>(m_index)], pressed); });
}

viewCompress::~viewCompress()
{
    delete m_ui;
}

q_limiter* viewCompress::curve() const
{
    return m_ui->widget_comp;
}

// Shows again what setLimiterMode may have hidden, so the modes can be switched either way.
void viewCompress::setCompressorMode()
{
    // The casts give the list one element type, since labels and spin boxes differ.
    for (QWidget* w : {static_cast<QWidget*>(m_ui->label_ratio), static_cast<QWidget*>(m_ui->doubleSpinBox_ratio),
                       static_cast<QWidget*>(m_ui->label_attack), static_cast<QWidget*>(m_ui->doubleSpinBox_attack),
                       static_cast<QWidget*>(m_ui->label_release), static_cast<QWidget*>(m_ui->doubleSpinBox_release)})
        w->show();
    m_ui->widget_comp->setMode(q_limiter::ModeCompressor);
}

// Ratio and attack are hidden in this mode, while release follows the flag. The boxes are only
// hidden; their values are not touched here.
void viewCompress::setLimiterMode(bool showRelease)
{
    m_ui->label_ratio->hide();
    m_ui->doubleSpinBox_ratio->hide();
    m_ui->label_attack->hide();
    m_ui->doubleSpinBox_attack->hide();
    m_ui->label_release->setVisible(showRelease);
    m_ui->doubleSpinBox_release->setVisible(showRelease);
    m_ui->widget_comp->setMode(q_limiter::ModeLimiter);
}

void viewCompress::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        m_ui->retranslateUi(this);
    DynamicsView::changeEvent(event);
}
