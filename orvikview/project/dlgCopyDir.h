// Asks which way parameters go when a unit moves into another group.
#pragma once

#include <QDialog>

class QCheckBox;
class QPushButton;

class dlgCopyDir : public QDialog
{
    Q_OBJECT

public:
    explicit dlgCopyDir(QWidget* parent = nullptr);

    // True: the new group takes the moved unit's parameters; false: the unit takes the group's.
    bool isSpeakerToGroup() const;
    void setEnglishText();
    void setChineseText();
    // Clears the result, then runs modally; the direction keeps the last choice.
    void run();

    QCheckBox* groupToSpeakerBox() const { return m_g2u; }
    QCheckBox* speakerToGroupBox() const { return m_u2g; }
    QPushButton* okButton() const { return m_ok; }
    QPushButton* cancelButton() const { return m_cancel; }

    bool confirmed = false; // the last run ended with "Ok"

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyTexts();

    QCheckBox* m_g2u = nullptr;
    QCheckBox* m_u2g = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
};
