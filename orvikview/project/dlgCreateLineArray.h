// Asks for the name and the unit count of a new speaker line array.
#pragma once

#include <QDialog>
#include <QString>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class dlgCreateLineArray : public QDialog
{
    Q_OBJECT

public:
    explicit dlgCreateLineArray(QWidget* parent = nullptr);

    // Clears the result and the name, then runs modally; the count keeps the last choice.
    void reset();
    QString arrayName() const;
    // The chosen count, 1 to 12.
    int speakerCount() const;

    QLineEdit* nameEdit() const { return m_name; }
    QComboBox* countBox() const { return m_counts; }
    QPushButton* okButton() const { return m_ok; }
    QPushButton* cancelButton() const { return m_cancel; }

    bool confirmed = false; // the last run ended with "Create"

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyTexts();

    QLabel* m_nameLabel = nullptr;
    QLineEdit* m_name = nullptr;
    QLabel* m_countLabel = nullptr;
    QComboBox* m_counts = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
};
