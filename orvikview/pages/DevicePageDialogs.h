// The small dialog steps every device page shares: plain message boxes, the parameter-file
// pickers and the device-rename check.
#pragma once

#include <QString>

#include <optional>

class QWidget;
class dlgRename;

namespace devicePage {

// Refusals and notices: a plain box with no parent and the single button Ok.
void critical(const QString& text, const QString& title = QString());
void warning(const QString& text);
void information(const QString& text);
// The Ok/Cancel question; true for Ok.
bool confirmed(const QString& question, QWidget* parent);

// Resource path of a navigation icon ("home" gives ":/resource/menuicon/home.png").
QString menuIcon(const char* name);

// The parameter-file pickers of Export and Import; empty when the operator cancels.
QString askSavePath();
QString askOpenPath();

// Runs the rename dialog on the current name. The new name, or nothing when the operator
// cancels, keeps the name, or gives one with a character the unit refuses (a box says so).
std::optional<QString> askDeviceName(dlgRename& dialog, const QString& current);

} // namespace devicePage
