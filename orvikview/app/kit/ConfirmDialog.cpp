// A small dialog ended by an Ok and a Cancel button.
#include "orvikview/app/kit/ConfirmDialog.h"

#include <QEvent>
#include <QPushButton>

// Records in confirmed how a modal run ended: makeButtons() wires each button to set it and close,
// and run() clears it before exec().
ConfirmDialog::ConfirmDialog(QWidget* parent) : QDialog(parent) {}

void ConfirmDialog::makeButtons(QWidget* parent, const char* okName, const char* cancelName)
{
    m_ok = new QPushButton(parent);
    m_ok->setObjectName(QLatin1String(okName));
    m_cancel = new QPushButton(parent);
    m_cancel->setObjectName(QLatin1String(cancelName));
    connect(m_ok, &QPushButton::released, this, [this]() {
        confirmed = true;
        close();
    });
    connect(m_cancel, &QPushButton::released, this, [this]() {
        confirmed = false;
        close();
    });
}

void ConfirmDialog::run()
{
    // Esc or the window's close button triggers neither handler, so this reset makes them count as
    // not confirmed.
    confirmed = false;
    exec();
}

void ConfirmDialog::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        applyTexts();
    QDialog::changeEvent(event);
}
