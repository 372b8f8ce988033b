// The colour choice of the theme menu; tests hand in their own picker.
#pragma once

#include <QColor>
#include <QString>

#include <functional>

class QWidget;

// Returns the chosen colour, or an invalid colour when the operator cancels.
using ColorPicker = std::function<QColor(const QColor& initial, QWidget* parent, const QString& title)>;

// The standard colour dialog with its alpha channel shown.
QColor pickColorWithDialog(const QColor& initial, QWidget* parent, const QString& title);
