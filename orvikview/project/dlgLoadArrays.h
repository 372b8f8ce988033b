// Offers the stored line arrays for loading onto the canvas.
#pragma once

#include <QDialog>
#include <QString>

#include <set>

class QComboBox;
class QPushButton;

class dlgLoadArrays : public QDialog
{
    Q_OBJECT

public:
    explicit dlgLoadArrays(QWidget* parent = nullptr);

    // Refills the list with the names in ascending order.
    void setArrays(const std::set<QString>& names);
    // The chosen name; empty when the list is empty.
    QString currentName() const;
    // Clears the result, then runs modally.
    void run();

    QComboBox* nameBox() const { return m_names; }
    QPushButton* okButton() const { return m_ok; }
    QPushButton* cancelButton() const { return m_cancel; }

    bool confirmed = false; // the last run ended with "Ok"

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyTexts();

    QComboBox* m_names = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
};
