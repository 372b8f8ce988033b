// What the dynamics block views share.
#include "orvikview/views/DynamicsView.h"

#include <QLayout>
#include <QResizeEvent>

// Hands range, text and channel calls on to the one panel that initDynamics() creates, so a
// derived view must run that first. The curve's square depends on the current sizes, so it is
// placed both on resize and on every paint.
DynamicsView::DynamicsView(QWidget* parent) : BlockView(parent) {}

DynamicsView::~DynamicsView() = default;

void DynamicsView::setThresholdRange(double min, double gridStep)
{
    m_panel->setThresholdRange(min, gridStep);
}

void DynamicsView::setAttackRange(double min, double max, double step)
{
    DynamicsPanel::setBoxRange(m_panel->controls().attack, min, max, step);
}

void DynamicsView::setReleaseRange(double min, double max, double step)
{
    DynamicsPanel::setBoxRange(m_panel->controls().release, min, max, step);
}

void DynamicsView::setUnit(const QString& unit)
{
    m_panel->setUnit(unit);
}

void DynamicsView::setEnglishText()
{
    m_panel->applyTexts(BilingualText::Lang::English);
}

void DynamicsView::setChineseText()
{
    m_panel->applyTexts(BilingualText::Lang::Chinese);
}

void DynamicsView::setIndex(int chaidx)
{
    m_panel->load(chaidx);
}

void DynamicsView::paintEvent(QPaintEvent* event)
{
    BlockView::paintEvent(event);
    m_panel->place();
}

// The curve's column is fixed before the first paint, so the box column is laid out beside it.
void DynamicsView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (layout() == nullptr)
        return;
    // The first pass settles the container's height, which place() reads for the square; place()
    // then fixes the container's width, and the second pass lays out the other widgets around it.
    layout()->activate();
    m_panel->place();
    layout()->activate();
}
