// Panel lock: asks for the access code that unlocks a device page's hidden controls.
#pragma once

#include "orvikview/app/kit/BilingualText.h"

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;

class dlgPassword : public QDialog
{
    Q_OBJECT

public:
    // What a run asks for: the code, or (while none is configured) a new code and its repeat.
    enum class Step { Unlock, NewCode, RepeatCode };

    // Reads the access code setting ([panel_lock_code], salted SHA-256); while it is empty,
    // each run reads it again (another page's dialog may have set a code up).
    explicit dlgPassword(QWidget* parent = nullptr);
    // Takes the setting's text directly.
    dlgPassword(const QString& codeSetting, QWidget* parent);

    // Clears the result and the typed text, then runs modally; the owner reads unlocked. With no
    // code configured the run sets one up: a new four-digit code, typed twice, is stored as its
    // salted hash (PanelLockCode::store) and unlocks the panel.
    void run();

    QLineEdit* lineEdit() const { return m_edit; }
    QPushButton* okButton() const { return m_ok; }
    QLabel* label() const { return m_label; }
    Step step() const { return m_step; }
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
    void checkCode();
    void checkNewCode();
    void checkRepeat();
    void enterStep(Step step);
    // Texts follow [lang] at each run; the unlock step keeps its one text in both languages.
    BilingualText::Lang language() const;
    void refuse(const char* english, const char* chinese);

    QLabel* m_label = nullptr;
    QLineEdit* m_edit = nullptr;
    QPushButton* m_ok = nullptr;
    bool m_readsSettings = false;
    bool m_loggedNoCode = false;
    Step m_step = Step::Unlock;
    QString m_newCode; // the first entry of a set-up, kept only until the run ends
};
