// The frame every small dialog shares.
#include "orvikview/app/DialogFrame.h"

#include <QDialog>
#include <QFrame>
#include <QGridLayout>

// Sets a one-cell grid as the dialog's layout and returns the frame inside it. The dialog must not
// have a layout yet; it owns both and deletes them.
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
