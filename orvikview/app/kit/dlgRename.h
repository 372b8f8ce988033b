// Name editor for a device or a preset: a line edit with Ok and Cancel.
#pragma once

#include <QDialog>
#include <QString>

class QLineEdit;
class QPushButton;

class dlgRename : public QDialog
{
    Q_OBJECT

public:
    explicit dlgRename(QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const;
    // Clears the result, then runs modally; the caller reads confirmed and text().
    void run();

    QLineEdit* lineEdit() const { return m_edit; }
    QPushButton* okButton() const { return m_ok; }
    QPushButton* cancelButton() const { return m_cancel; }

    bool confirmed = false; // the last run ended with "Ok"

private:
    QLineEdit* m_edit = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
};
