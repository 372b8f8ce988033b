// Compressor and limiter editor of one block.
#include "orvikview/views/viewCompress.h"

#include "orvikview/views/DynamicsPanel.h"
#include "orvikview/views/blockFrame.h"
#include "ui_viewCompress.h"

#include <QLayout>
#include <QResizeEvent>

#include "orvikview/controls/q_limiter.h"

#include <QEvent>

viewCompress::viewCompress(QWidget* parent) : QWidget(parent), m_ui(new Ui::viewCompress)
{
    m_ui->setupUi(this);
    m_frame = new blockFrame(this, 50);
    m_ui->widget_comp->setMode(q_limiter::ModeCompressor);
    const DynamicsPanel<q_limiter>::Controls c{m_ui->label_th,
                                               m_ui->label_ratio,
                                               m_ui->label_attack,
                                               m_ui->label_release,
                                               m_ui->doubleSpinBox_thdb,
                                               m_ui->doubleSpinBox_ratio,
                                               m_ui->doubleSpinBox_attack,
                                               m_ui->doubleSpinBox_release,
                                               m_ui->widget_comp_contain,
                                               m_ui->widget_comp};
    m_panel = std::make_unique<DynamicsPanel<q_limiter>>(this, m_frame, this, c, -48.0, [this](bool pressed) {
        emit onSigData(m_index, m_items[static_cast<size_t>(m_index)], pressed);
    });
    m_ui->pushButton_copyto->hide();
    m_ui->pushButton_bypass->hide();
}

viewCompress::~viewCompress()
{
    m_panel.reset();
    delete m_ui;
}

q_limiter* viewCompress::curve() const
{
    return m_ui->widget_comp;
}

void viewCompress::setCompressorMode()
{
    for (QWidget* w : {static_cast<QWidget*>(m_ui->label_ratio), static_cast<QWidget*>(m_ui->doubleSpinBox_ratio),
                       static_cast<QWidget*>(m_ui->label_attack), static_cast<QWidget*>(m_ui->doubleSpinBox_attack),
                       static_cast<QWidget*>(m_ui->label_release), static_cast<QWidget*>(m_ui->doubleSpinBox_release)})
        w->show();
    m_ui->widget_comp->setMode(q_limiter::ModeCompressor);
}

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

void viewCompress::setThresholdRange(double min, double gridStep)
{
    m_panel->setThresholdRange(min, gridStep);
}

void viewCompress::setAttackRange(double min, double max, double step)
{
    DynamicsPanel<q_limiter>::setBoxRange(m_ui->doubleSpinBox_attack, min, max, step);
}

void viewCompress::setReleaseRange(double min, double max, double step)
{
    DynamicsPanel<q_limiter>::setBoxRange(m_ui->doubleSpinBox_release, min, max, step);
}

void viewCompress::setUnit(const QString& unit)
{
    m_panel->setUnit(unit);
}

void viewCompress::setTitle(const QString& title)
{
    m_ui->label_title->setText(title);
}

void viewCompress::setBypass(bool bypass)
{
    m_frame->setBypass(bypass);
}

bool viewCompress::bypass() const
{
    return m_frame->bypass();
}

void viewCompress::setEnglishText()
{
    m_panel->applyTexts(BilingualText::Lang::English);
}

void viewCompress::setChineseText()
{
    m_panel->applyTexts(BilingualText::Lang::Chinese);
}

void viewCompress::setIndex(int chaidx)
{
    m_panel->load(chaidx);
}

void viewCompress::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    m_frame->placeOverlay();
    m_panel->place();
}

// The curve's column is fixed before the first paint, so the box column is laid out beside it.
void viewCompress::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (layout() == nullptr)
        return;
    layout()->activate();
    m_panel->place();
    layout()->activate();
}

void viewCompress::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        m_ui->retranslateUi(this);
    QWidget::changeEvent(event);
}
