// The colour choice of the theme menu (QColorDialog).
#include "orvikview/app/shell/ColorPicker.h"

#include <QColorDialog>

QColor pickColorWithDialog(const QColor& initial, QWidget* parent, const QString& title)
{
    return QColorDialog::getColor(initial, parent, title, QColorDialog::ShowAlphaChannel);
}
