// Panel lock: asks for the access code that unlocks a device page's hidden controls.
#pragma once

#include <QDialog>
#include <QString>

class QLineEdit;
class QPushButton;

class dlgPassword : public QDialog
{
    Q_OBJECT

public:
    // Reads the access code setting ([panel_lock_code], salted SHA-256).
    explicit dlgPassword(QWidget* parent = nullptr);
    // Takes the setting's text directly.
    dlgPassword(const QString& codeSetting, QWidget* parent);

    // Clears the result and the typed text, then runs modally; the owner reads unlocked.
    void run();

    QLineEdit* lineEdit() const { return m_edit; }
    QPushButton* okButton() const { return m_ok; }
    bool codeConfigured() const;

    // accessCode holds the stored hash record, never the code in the clear.
    QString accessCode;
    // Not empty once the panel was unlocked; then stays set for the dialog's life.
    QString enteredCode;
    bool unlocked = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    void check();

    QLineEdit* m_edit = nullptr;
    QPushButton* m_ok = nullptr;
    bool m_loggedNoCode = false;
};
