// Copy direction of a group change: exactly one of two boxes is checked.
#include "orvikview/project/dlgCopyDir.h"

#include "orvikview/app/kit/DialogFrame.h"

#include <QCheckBox>
#include <QPushButton>
#include <QSignalBlocker>

// Builds a fixed-size box with two paired check boxes and tells, after a run, which of them is
// set. Group to speaker is set at the start, and a click on either box turns the other one the
// opposite way, so isSpeakerToGroup needs to read just one of them. makeButtons has to come before
// the geometry and text calls, because these use m_ok and m_cancel.
dlgCopyDir::dlgCopyDir(QWidget* parent) : ConfirmDialog(parent)
{
    setObjectName(QStringLiteral("dlgCopyDir"));
    resize(233, 146);
    m_g2u = new QCheckBox(this);
    m_g2u->setObjectName(QStringLiteral("checkBox_g2u"));
    m_g2u->setGeometry(20, 20, 191, 21);
    m_u2g = new QCheckBox(this);
    m_u2g->setObjectName(QStringLiteral("checkBox_u2g"));
    m_u2g->setGeometry(20, 60, 191, 21);
    makeButtons(this);
    m_ok->setGeometry(20, 109, 80, 28);
    m_cancel->setGeometry(130, 109, 80, 28);
    applyTexts();
    m_g2u->setChecked(true);

    setWindowTitle(QStringLiteral("Copy"));
    setFixedSize(size());
    setDialogButtons(this, Qt::WindowMinimizeButtonHint | Qt::WindowContextHelpButtonHint);

    // A click sets the other box to the opposite, so one box is always checked.
    auto pairUp = [](QCheckBox* clicked, QCheckBox* other) {
        // clicked comes from clicks and not from setChecked, so the two handlers don't set each
        // other off. A click on the box that is already checked clears it and passes false, which
        // checks the other one.
        connect(clicked, &QCheckBox::clicked, other, [other](bool checked) {
            const QSignalBlocker quiet(other);
            other->setChecked(!checked);
        });
    };
    pairUp(m_g2u, m_u2g);
    pairUp(m_u2g, m_g2u);
}

void dlgCopyDir::applyTexts()
{
    m_g2u->setText(QStringLiteral("Group Data   to   Speaker"));
    m_u2g->setText(QStringLiteral("Speaker Data   to   Group"));
    m_ok->setText(QStringLiteral("Ok"));
    m_cancel->setText(QStringLiteral("Cancel"));
}

bool dlgCopyDir::isSpeakerToGroup() const
{
    return m_u2g->isChecked();
}

void dlgCopyDir::setEnglishText()
{
    m_g2u->setText(QStringLiteral("Group Data  [Copy to]  Speaker"));
    m_u2g->setText(QStringLiteral("Speaker Data  [Copy to]  Group"));
}

void dlgCopyDir::setChineseText()
{
    m_g2u->setText(QStringLiteral("组成员数据  [拷贝到]  音箱"));
    m_u2g->setText(QStringLiteral("音箱数据  [拷贝到]  组成员"));
}
