// Name and unit count of a new line array.
#include "orvikview/project/dlgCreateLineArray.h"

#include "orvikview/app/kit/DialogFrame.h"
#include "orvikview/project/adb.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

// Lays out a name field, a list of unit counts and two buttons, and hands back what was entered as
// plain values. The owner calls reset, which empties the name and runs the box, and reads
// arrayName and speakerCount afterwards. The name is returned as typed, so an empty one or one
// with spaces at the ends comes through unchanged.
dlgCreateLineArray::dlgCreateLineArray(QWidget* parent) : ConfirmDialog(parent)
{
    setObjectName(QStringLiteral("dlgCreateLineArray"));
    resize(303, 132);
    QFrame* frame = makeDialogFrame(this);
    auto* rows = new QVBoxLayout(frame);
    rows->setObjectName(QStringLiteral("verticalLayout"));

    auto* nameRow = new QHBoxLayout();
    m_nameLabel = new QLabel(frame);
    m_nameLabel->setObjectName(QStringLiteral("label_2"));
    nameRow->addWidget(m_nameLabel);
    m_name = new QLineEdit(frame);
    m_name->setObjectName(QStringLiteral("lineEdit_name"));
    nameRow->addWidget(m_name);
    rows->addLayout(nameRow);

    auto* countRow = new QHBoxLayout();
    m_countLabel = new QLabel(frame);
    m_countLabel->setObjectName(QStringLiteral("label_3"));
    countRow->addWidget(m_countLabel);
    m_counts = new QComboBox(frame);
    m_counts->setObjectName(QStringLiteral("comboBox_counts"));
    // Count n stands at index n - 1, so index 0, chosen below, means one unit.
    for (int n = 1; n <= adb::kMaxUnits; ++n)
        m_counts->addItem(QString::number(n));
    m_counts->setCurrentIndex(0);
    countRow->addWidget(m_counts, 1);
    rows->addLayout(countRow);

    auto* buttons = new QHBoxLayout();
    buttons->setObjectName(QStringLiteral("horizontalLayout"));
    buttons->setContentsMargins(9, 6, 9, 6);
    buttons->setSpacing(18);
    buttons->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    makeButtons(this);
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    buttons->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    // The button row goes under the frame in the dialog's own layout. The cast is not checked at
    // run time: it relies on makeDialogFrame having given the dialog a QGridLayout.
    static_cast<QGridLayout*>(layout())->addLayout(buttons, 1, 0, 1, 1);

    setWindowTitle(QStringLiteral("Dialog"));
    // Labels and buttons must all exist by now, since applyTexts uses each of them without a
    // check.
    applyTexts();
    setDialogButtons(this, Qt::WindowMinimizeButtonHint | Qt::WindowContextHelpButtonHint);
}

void dlgCreateLineArray::applyTexts()
{
    m_nameLabel->setText(QStringLiteral("Array Name :"));
    m_countLabel->setText(QStringLiteral("Speaker Counts :"));
    m_ok->setText(QStringLiteral("Create"));
    m_cancel->setText(QStringLiteral("Cancel"));
}

void dlgCreateLineArray::reset()
{
    m_name->clear();
    run();
}

QString dlgCreateLineArray::arrayName() const
{
    return m_name->text();
}

int dlgCreateLineArray::speakerCount() const
{
    // The number is read from the entry's text and not from its index, so no offset is needed:
    // index 3 shows "4" and gives 4.
    return m_counts->currentText().toInt();
}
