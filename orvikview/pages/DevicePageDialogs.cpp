/*
 * These steps wrap the dialog kit so that a page gets back a plain result: a bool, a path or an
 * optional name. The message boxes and file pickers run without a parent, while the question takes
 * the caller's. The rename step seeds its dialog with the current name, runs it, then reads the
 * confirmed flag and the text, and hands back a name when there is one to send.
 */
#include "orvikview/pages/DevicePageDialogs.h"

#include "orvikview/app/kit/FileDialog.h"
#include "orvikview/app/kit/MsgBox.h"
#include "orvikview/app/kit/askConfirm.h"
#include "orvikview/app/kit/dlgRename.h"

#include <QDir>
#include <QLatin1String>

namespace devicePage {

namespace {
const QString kFileFilter = QStringLiteral("JSON Files (*.json)");
}

void critical(const QString& text, const QString& title)
{
    MsgBox::critical(nullptr, title, text);
}

void warning(const QString& text)
{
    MsgBox::warning(nullptr, QString(), text);
}

void information(const QString& text)
{
    MsgBox::information(nullptr, QString(), text);
}

bool confirmed(const QString& question, QWidget* parent)
{
    return askConfirm(question, parent) == QMessageBox::Ok;
}

QString menuIcon(const char* name)
{
    return QStringLiteral(":/resource/menuicon/") + QLatin1String(name) + QStringLiteral(".png");
}

QString askSavePath()
{
    return FileDialog::getSaveFileName(nullptr, QStringLiteral("Save File To PC"), QDir::currentPath(), kFileFilter);
}

QString askOpenPath()
{
    return FileDialog::getOpenFileName(nullptr, QStringLiteral("Load File From PC"), QDir::currentPath(), kFileFilter);
}

std::optional<QString> askDeviceName(dlgRename& dialog, const QString& current)
{
    dialog.setText(current);
    dialog.run();
    if (!dialog.confirmed)
        return std::nullopt;
    const QString name = dialog.text();
    // Tested before the characters, so a unit whose present name already holds a dot can be
    // confirmed unchanged without a refusal box.
    if (name == current)
        return std::nullopt;
    if (name.contains('/') || name.contains('.') || name.contains('*')) {
        critical(QStringLiteral("Cannot contain characters such as (/ * .)"));
        return std::nullopt;
    }
    return name;
}

} // namespace devicePage
