// A small dialog ended by an Ok and a Cancel button: `confirmed` tells which ended the last run.
#pragma once

#include <QDialog>

class QPushButton;

class ConfirmDialog : public QDialog
{
    Q_OBJECT

public:
    // Clears the result, then runs modally.
    void run();

    QPushButton* okButton() const { return m_ok; }
    QPushButton* cancelButton() const { return m_cancel; }

    bool confirmed = false; // the last run ended with the Ok button, whatever its text

protected:
    explicit ConfirmDialog(QWidget* parent);

    // The two buttons, children of `parent`, under the given object names; each closes the
    // dialog. The dialog places them and gives them their texts.
    void makeButtons(QWidget* parent, const char* okName = "pushButton_ok",
                     const char* cancelName = "pushButton_cancel");
    // The widgets' own texts, set again on a language change; none by default.
    virtual void applyTexts() {}
    void changeEvent(QEvent* event) override;

    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
};
