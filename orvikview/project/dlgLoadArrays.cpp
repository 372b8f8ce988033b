// The stored line arrays, one to choose.
#include "orvikview/project/dlgLoadArrays.h"

#include "orvikview/app/kit/DialogFrame.h"

#include <QComboBox>
#include <QIcon>
#include <QPushButton>

// Shows a list of names with two buttons; the owner fills it through setArrays before a run and
// reads currentName after it.
dlgLoadArrays::dlgLoadArrays(QWidget* parent) : ConfirmDialog(parent)
{
    setObjectName(QStringLiteral("dlgLoadArrays"));
    resize(296, 108);
    m_names = new QComboBox(this);
    m_names->setObjectName(QStringLiteral("comboBox"));
    m_names->setGeometry(40, 20, 221, 30);
    makeButtons(this);
    m_ok->setGeometry(40, 70, 91, 30);
    m_cancel->setGeometry(180, 70, 81, 30);

    setWindowTitle(QStringLiteral("Dialog"));
    applyTexts();
    setDialogButtons(this, Qt::WindowMinimizeButtonHint | Qt::WindowContextHelpButtonHint);
}

void dlgLoadArrays::applyTexts()
{
    m_ok->setText(QStringLiteral("Ok"));
    m_cancel->setText(QStringLiteral("Cancel"));
}

void dlgLoadArrays::setArrays(const std::set<QString>& names)
{
    // The old entries go first, so a refill never doubles a name. The first name added to the
    // emptied list becomes the current one, which drops any earlier choice. The set's order puts
    // capitals before small letters.
    m_names->clear();
    for (const QString& name : names)
        m_names->addItem(QIcon(), name);
}

QString dlgLoadArrays::currentName() const
{
    return m_names->currentText();
}
