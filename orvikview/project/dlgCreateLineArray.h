// Asks for the name and the unit count of a new speaker line array.
#pragma once

#include "orvikview/app/kit/ConfirmDialog.h"

#include <QString>

class QComboBox;
class QLabel;
class QLineEdit;

class dlgCreateLineArray : public ConfirmDialog
{
    Q_OBJECT

public:
    explicit dlgCreateLineArray(QWidget* parent = nullptr);

    // Clears the result and the name, then runs modally; the count keeps the last choice.
    // confirmed then tells whether the run ended with "Create".
    void reset();
    QString arrayName() const;
    // The chosen count, 1 to 12.
    int speakerCount() const;

    QLineEdit* nameEdit() const { return m_name; }
    QComboBox* countBox() const { return m_counts; }

protected:
    // The title is the owner's ("Create Array"), so only the widgets' texts are put back.
    void applyTexts() override;

private:
    QLabel* m_nameLabel = nullptr;
    QLineEdit* m_name = nullptr;
    QLabel* m_countLabel = nullptr;
    QComboBox* m_counts = nullptr;
};
