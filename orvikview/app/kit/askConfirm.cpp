// The GUI's Ok/Cancel question box.
#include "orvikview/app/kit/askConfirm.h"

#include "orvikview/app/kit/MsgBox.h"

// Asks an Ok/Cancel question by way of MsgBox, handing it the dark style sheet built here on each
// call.
QString askConfirmStyleSheet()
{
    return QStringLiteral(
        "QMessageBox {   background-color: #1e1e1e;   border: 1px solid #333;   border-radius: 8px;}"
        "QMessageBox QLabel {   color: #e0e0e0;   font-size: 14px;   min-width: 150px;}"
        "QMessageBox QPushButton {   background-color: #3a3a3a;   color: #ffffff;   border: 1px solid #555;"
        "   padding: 8px 15px;   border-radius: 4px;   min-width: 80px;}"
        "QMessageBox QPushButton:hover {   background-color: #0078d4;   border-color: #0078d4;}");
}

int askConfirm(const QString& text, QWidget* parent)
{
    // Cancel is the default button, so pressing Enter straight away answers Cancel, and a caller
    // that goes ahead only on Ok needs a deliberate choice.
    return MsgBox::question(parent, QStringLiteral("Tooltip"), text, QMessageBox::Ok | QMessageBox::Cancel,
                            QMessageBox::Cancel, askConfirmStyleSheet());
}
