// Helpers for the device-page tests: answering a flow's modal dialogs in order, and recording its boxes.
#pragma once

#include "orvikview/app/kit/FileDialog.h"
#include "orvikview/app/kit/GuiLog.h"
#include "orvikview/app/kit/MsgBox.h"
#include "orvikview/app/kit/dlgPassword.h"
#include "orvikview/app/kit/dlgPresetTable.h"
#include "orvikview/app/kit/dlgRename.h"
#include "tests/orvikview/GuiTestApp.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include <functional>
#include <memory>
#include <vector>

namespace pagetest {

using Step = std::function<void(QWidget*)>;

// Runs each step on the next modal dialog, in order; every step must close its dialog. The next
// step is armed before the current one runs, so a dialog that opens from inside a step is caught.
inline void answerModals(std::vector<Step> steps)
{
    if (steps.empty())
        return;
    Step first = steps.front();
    steps.erase(steps.begin());
    whenModalShown([first, steps](QWidget* w) {
        answerModals(steps);
        first(w);
    });
}

// Double-clicks row `row` of the preset table; `seen` gets the rows it showed.
inline Step pickRow(int row, std::shared_ptr<std::vector<int>> seen = nullptr)
{
    return [row, seen](QWidget* w) {
        auto* t = qobject_cast<dlgPresetTable*>(w);
        ASSERT_NE(t, nullptr) << "expected the preset table";
        if (seen)
            for (int r = 0; r < t->table()->rowCount(); ++r)
                if (!t->table()->isRowHidden(r))
                    seen->push_back(r);
        emit t->table()->cellDoubleClicked(row, 0);
    };
}

inline Step closeDialog()
{
    return [](QWidget* w) { w->close(); };
}

// Types text into a rename dialog and presses Ok (or Cancel).
inline Step typeName(const QString& text, bool ok = true)
{
    return [text, ok](QWidget* w) {
        auto* d = qobject_cast<dlgRename*>(w);
        ASSERT_NE(d, nullptr) << "expected a rename dialog";
        d->lineEdit()->setText(text);
        emit(ok ? d->okButton() : d->cancelButton())->released();
    };
}

// Types a code into the panel lock; a wrong code leaves the dialog open, so it is closed after.
inline Step typeCode(const QString& code)
{
    return [code](QWidget* w) {
        auto* d = qobject_cast<dlgPassword*>(w);
        ASSERT_NE(d, nullptr) << "expected the panel lock";
        d->lineEdit()->setText(code);
        emit d->okButton()->released();
        if (d->isVisible())
            d->close();
    };
}

// Every box of a test, answered with `answer`; every log line.
struct Boxes {
    std::vector<MsgBox::Request> seen;
    QStringList logs;
    int answer = QMessageBox::Ok;
    MsgBox::Override box{[this](const MsgBox::Request& r) {
        seen.push_back(r);
        return r.kind == MsgBox::Kind::Question ? answer : int(QMessageBox::Ok);
    }};
    GuiLog::Sink previous = GuiLog::setSink([this](int, const QString& t) { logs.append(t); });
    ~Boxes() { GuiLog::setSink(previous); }

    // The boxes that are not questions.
    std::vector<MsgBox::Request> notices() const
    {
        std::vector<MsgBox::Request> out;
        for (const auto& r : seen)
            if (r.kind != MsgBox::Kind::Question)
                out.push_back(r);
        return out;
    }
};

} // namespace pagetest
