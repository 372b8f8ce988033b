// Asks which way parameters go when a unit moves into another group.
#pragma once

#include "orvikview/app/kit/ConfirmDialog.h"

class QCheckBox;

class dlgCopyDir : public ConfirmDialog
{
    Q_OBJECT

public:
    explicit dlgCopyDir(QWidget* parent = nullptr);

    // True: the new group takes the moved unit's parameters; false: the unit takes the group's.
    // A run keeps the direction of the last choice.
    bool isSpeakerToGroup() const;
    void setEnglishText();
    void setChineseText();

    QCheckBox* groupToSpeakerBox() const { return m_g2u; }
    QCheckBox* speakerToGroupBox() const { return m_u2g; }

protected:
    void applyTexts() override;

private:
    QCheckBox* m_g2u = nullptr;
    QCheckBox* m_u2g = nullptr;
};
