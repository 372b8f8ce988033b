// The GUI's Ok/Cancel question box ("Tooltip", Cancel by default, dark style).
#pragma once

#include <QString>

class QWidget;

// Returns the standard button pressed: QMessageBox::Ok (1024) or QMessageBox::Cancel.
// Goes through MsgBox, so tests answer it with MsgBox::Override.
int askConfirm(const QString& text, QWidget* parent);

// The style sheet of the question box.
QString askConfirmStyleSheet();
