// The frame every small dialog shares.
#include "orvikview/app/kit/DialogFrame.h"

#include <QFrame>
#include <QGridLayout>
#include <QHeaderView>
#include <QTableWidget>

// Builds the parts small dialogs share: a framed area filling the dialog, a grid without margins,
// a read-only table and the title bar buttons. makeDialogTable() stacks the first three, so a
// dialog calls either it or makeDialogFrame(), as a widget takes just one layout. Qt parent
// ownership frees everything with the dialog.
QFrame* makeDialogFrame(QDialog* dialog)
{
    auto* outer = new QGridLayout(dialog);
    outer->setObjectName(QStringLiteral("gridLayout"));
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* frame = new QFrame(dialog);
    frame->setObjectName(QStringLiteral("frame"));
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Raised);
    outer->addWidget(frame, 0, 0, 1, 1);
    return frame;
}

QGridLayout* makeFrameGrid(QFrame* frame, const char* objectName)
{
    auto* grid = new QGridLayout(frame);
    grid->setObjectName(QString::fromLatin1(objectName));
    grid->setSpacing(0);
    grid->setContentsMargins(0, 0, 0, 0);
    return grid;
}

QTableWidget* makeDialogTable(QDialog* dialog)
{
    QFrame* frame = makeDialogFrame(dialog);
    QGridLayout* grid = makeFrameGrid(frame, "gridLayout_2");
    auto* table = new QTableWidget(frame);
    table->setObjectName(QStringLiteral("tableWidget"));
    grid->addWidget(table, 0, 0, 1, 1);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    return table;
}

void setDialogButtons(QDialog* dialog, Qt::WindowFlags hidden)
{
    // The hidden flags are removed last, so they win over the two added here. Qt hides a visible
    // window when its flags change, so call this before showing the dialog.
    const Qt::WindowFlags offered = dialog->windowFlags() | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint;
    dialog->setWindowFlags(offered & ~hidden);
}
