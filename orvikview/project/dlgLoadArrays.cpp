// The stored line arrays, one to choose.
#include "orvikview/project/dlgLoadArrays.h"

#include "orvikview/app/kit/DialogFrame.h"

#include <QComboBox>
#include <QEvent>
#include <QIcon>
#include <QPushButton>

dlgLoadArrays::dlgLoadArrays(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("dlgLoadArrays"));
    resize(296, 108);
    m_names = new QComboBox(this);
    m_names->setObjectName(QStringLiteral("comboBox"));
    m_names->setGeometry(40, 20, 221, 30);
    m_ok = new QPushButton(this);
    m_ok->setObjectName(QStringLiteral("pushButton_ok"));
    m_ok->setGeometry(40, 70, 91, 30);
    m_cancel = new QPushButton(this);
    m_cancel->setObjectName(QStringLiteral("pushButton_cancel"));
    m_cancel->setGeometry(180, 70, 81, 30);

    setWindowTitle(QStringLiteral("Dialog"));
    applyTexts();
    setDialogButtons(this, Qt::WindowMinimizeButtonHint | Qt::WindowContextHelpButtonHint);

    connect(m_ok, &QPushButton::released, this, [this]() {
        confirmed = true;
        close();
    });
    connect(m_cancel, &QPushButton::released, this, [this]() {
        confirmed = false;
        close();
    });
}

void dlgLoadArrays::applyTexts()
{
    m_ok->setText(QStringLiteral("Ok"));
    m_cancel->setText(QStringLiteral("Cancel"));
}

void dlgLoadArrays::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        applyTexts();
    QDialog::changeEvent(event);
}

void dlgLoadArrays::setArrays(const std::set<QString>& names)
{
    m_names->clear();
    for (const QString& name : names)
        m_names->addItem(QIcon(), name);
}

QString dlgLoadArrays::currentName() const
{
    return m_names->currentText();
}

void dlgLoadArrays::run()
{
    confirmed = false;
    exec();
}
