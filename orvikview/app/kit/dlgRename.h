// Name editor for a device or a preset: a line edit with Ok and Cancel.
#pragma once

#include "orvikview/app/kit/ConfirmDialog.h"

#include <QString>

class QLineEdit;

class dlgRename : public ConfirmDialog
{
    Q_OBJECT

public:
    explicit dlgRename(QWidget* parent = nullptr);

    // The caller sets the text, calls run(), then reads confirmed and text().
    void setText(const QString& text);
    QString text() const;

    QLineEdit* lineEdit() const { return m_edit; }

private:
    QLineEdit* m_edit = nullptr;
};
