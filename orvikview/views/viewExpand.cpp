// Downward-expander editor of one block.
#include "orvikview/views/viewExpand.h"

#include "orvikview/controls/q_expander.h"
#include "ui_viewExpand.h"

#include <QEvent>

// Ties the expander form to the editing logic of DynamicsView: the base gets the widgets and a
// callback, and the callback sends the current channel's record out as onSigData.
viewExpand::viewExpand(QWidget* parent) : DynamicsView(parent), m_ui(new Ui::viewExpand)
{
    m_ui->setupUi(this);
    // Comes after setupUi, which creates the widgets passed here.
    initDynamics(m_ui, m_ui->widget_expand_contain, m_ui->widget_expand, -40.0,
                 [this](bool pressed) { emit onSigData(m_index, m_items[static_cast<size_t>(m_index)], pressed); });
}

viewExpand::~viewExpand()
{
    delete m_ui;
}

q_expander* viewExpand::curve() const
{
    return m_ui->widget_expand;
}

void viewExpand::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        m_ui->retranslateUi(this);
    DynamicsView::changeEvent(event);
}
