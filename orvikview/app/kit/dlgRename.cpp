// Name editor for a device or a preset.
#include "orvikview/app/kit/dlgRename.h"

#include "orvikview/app/kit/DialogFrame.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

// Lays out a centred line edit above an Ok and Cancel pair, while ConfirmDialog supplies the
// buttons and the confirmed result. makeButtons has to run before m_ok and m_cancel are given
// texts and sizes. The expanding spacers at both ends of the row keep the two buttons in the
// middle.
dlgRename::dlgRename(QWidget* parent) : ConfirmDialog(parent)
{
    setObjectName(QStringLiteral("dlgRename"));
    resize(277, 109);
    QFrame* frame = makeDialogFrame(this);
    auto* column = new QVBoxLayout(frame);
    column->setObjectName(QStringLiteral("verticalLayout"));
    m_edit = new QLineEdit(frame);
    m_edit->setObjectName(QStringLiteral("lineEdit_devname"));
    m_edit->setMinimumHeight(39);
    m_edit->setAlignment(Qt::AlignCenter);
    column->addWidget(m_edit);

    auto* row = new QHBoxLayout();
    row->setObjectName(QStringLiteral("horizontalLayout"));
    row->setSpacing(18);
    row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    makeButtons(frame, "btn_Ok", "btn_Cancel");
    m_ok->setText(QStringLiteral("Ok"));
    m_ok->setMinimumSize(80, 28);
    row->addWidget(m_ok);
    m_cancel->setText(QStringLiteral("Cancel"));
    m_cancel->setMinimumSize(80, 28);
    row->addWidget(m_cancel);
    row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    column->addLayout(row);

    setWindowTitle(QStringLiteral("Device Rename"));
    setFixedSize(size());
    setDialogButtons(this, Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                               Qt::WindowContextHelpButtonHint | Qt::WindowCloseButtonHint);
}

void dlgRename::setText(const QString& text)
{
    // Nothing here empties the edit between runs, so a caller that skips this call shows the
    // previous name again.
    m_edit->setText(text);
}

QString dlgRename::text() const
{
    // Returns the edit's content as typed, untrimmed and possibly empty. It gives the edited text
    // after Cancel too, so confirmed has to be checked first.
    return m_edit->text();
}
