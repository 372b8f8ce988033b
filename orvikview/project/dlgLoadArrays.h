// Offers the stored line arrays for loading onto the canvas.
#pragma once

#include "orvikview/app/kit/ConfirmDialog.h"

#include <QString>

#include <set>

class QComboBox;

class dlgLoadArrays : public ConfirmDialog
{
    Q_OBJECT

public:
    explicit dlgLoadArrays(QWidget* parent = nullptr);

    // Refills the list with the names in ascending order.
    void setArrays(const std::set<QString>& names);
    // The chosen name; empty when the list is empty.
    QString currentName() const;
    QComboBox* nameBox() const { return m_names; }

protected:
    void applyTexts() override;

private:
    QComboBox* m_names = nullptr;
};
