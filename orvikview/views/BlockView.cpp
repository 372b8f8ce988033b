// What every block editor with a bypass overlay shares.
#include "orvikview/views/BlockView.h"

#include "orvikview/views/blockFrame.h"

#include <QLabel>

// Passes title and bypass calls on to the label and frame that initBlock() sets, so a derived view
// must call it before the first setter, bypass query or paint; each paint then places the overlay
// anew.
BlockView::BlockView(QWidget* parent) : QWidget(parent) {}

void BlockView::initBlock(QLabel* title)
{
    m_frame = new blockFrame(this, 50);
    m_title = title;
}

void BlockView::setTitle(const QString& title)
{
    m_title->setText(title);
}

void BlockView::setBypass(bool bypass)
{
    m_frame->setBypass(bypass);
}

bool BlockView::bypass() const
{
    return m_frame->bypass();
}

void BlockView::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    m_frame->placeOverlay();
}
