// Downward-expander editor of one block.
#include "orvikview/views/viewExpand.h"

#include "orvikview/views/DynamicsPanel.h"
#include "orvikview/views/blockFrame.h"
#include "ui_viewExpand.h"

#include <QLayout>
#include <QResizeEvent>

#include "orvikview/controls/q_expander.h"

#include <QEvent>

viewExpand::viewExpand(QWidget* parent) : QWidget(parent), m_ui(new Ui::viewExpand)
{
    m_ui->setupUi(this);
    m_frame = new blockFrame(this, 50);
    const DynamicsPanel<q_expander>::Controls c{m_ui->label_th,
                                                m_ui->label_ratio,
                                                m_ui->label_attack,
                                                m_ui->label_release,
                                                m_ui->doubleSpinBox_thdb,
                                                m_ui->doubleSpinBox_ratio,
                                                m_ui->doubleSpinBox_attack,
                                                m_ui->doubleSpinBox_release,
                                                m_ui->widget_expand_contain,
                                                m_ui->widget_expand};
    m_panel = std::make_unique<DynamicsPanel<q_expander>>(this, m_frame, this, c, -40.0, [this](bool pressed) {
        emit onSigData(m_index, m_items[static_cast<size_t>(m_index)], pressed);
    });
    m_ui->pushButton_copyto->hide();
    m_ui->pushButton_bypass->hide();
}

viewExpand::~viewExpand()
{
    m_panel.reset();
    delete m_ui;
}

q_expander* viewExpand::curve() const
{
    return m_ui->widget_expand;
}

void viewExpand::setThresholdRange(double min, double gridStep)
{
    m_panel->setThresholdRange(min, gridStep);
}

void viewExpand::setAttackRange(double min, double max, double step)
{
    DynamicsPanel<q_expander>::setBoxRange(m_ui->doubleSpinBox_attack, min, max, step);
}

void viewExpand::setReleaseRange(double min, double max, double step)
{
    DynamicsPanel<q_expander>::setBoxRange(m_ui->doubleSpinBox_release, min, max, step);
}

void viewExpand::setUnit(const QString& unit)
{
    m_panel->setUnit(unit);
}

void viewExpand::setTitle(const QString& title)
{
    m_ui->label_title->setText(title);
}

void viewExpand::setBypass(bool bypass)
{
    m_frame->setBypass(bypass);
}

bool viewExpand::bypass() const
{
    return m_frame->bypass();
}

void viewExpand::setEnglishText()
{
    m_panel->applyTexts(BilingualText::Lang::English);
}

void viewExpand::setChineseText()
{
    m_panel->applyTexts(BilingualText::Lang::Chinese);
}

void viewExpand::setIndex(int chaidx)
{
    m_panel->load(chaidx);
}

void viewExpand::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    m_frame->placeOverlay();
    m_panel->place();
}

// The curve's column is fixed before the first paint, so the box column is laid out beside it.
void viewExpand::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (layout() == nullptr)
        return;
    layout()->activate();
    m_panel->place();
    layout()->activate();
}

void viewExpand::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        m_ui->retranslateUi(this);
    QWidget::changeEvent(event);
}
