// Panel lock: asks for the access code that unlocks a device page's hidden controls.
#include "orvikview/app/kit/dlgPassword.h"

#include "common/AppConfig.h"
#include "orvikview/app/kit/DialogFrame.h"
#include "orvikview/app/kit/GuiLog.h"
#include "orvikview/app/kit/MsgBox.h"
#include "orvikview/app/kit/PanelLockCode.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Runs a small state machine behind one line edit and one button: an existing code is asked for
// once, a missing one is entered twice and kept as a hash record. run() picks the first step and
// blocks; Ok and Enter both reach check(), which calls the handler of the current step. A handler
// either sets unlocked and closes the dialog, or leaves it open for another entry. The owner reads
// unlocked after run() returns.
struct StepTexts {
    const char* titleEn;
    const char* titleCn;
    const char* labelEn;
    const char* labelCn;
};

// Unlock leaves the switch and shares the final return, so every path yields texts. The tables are
// static, which keeps the returned reference valid after the call.
const StepTexts& textsOf(dlgPassword::Step step)
{
    static const StepTexts g_unlock{"unlock view", "unlock view", "Password:", "Password:"};
    static const StepTexts g_newCode{"set unlock code", "设置解锁密码", "New code:", "新密码:"};
    static const StepTexts g_repeat{"set unlock code", "设置解锁密码", "Repeat:", "再次输入:"};
    switch (step) {
        case dlgPassword::Step::NewCode:
            return g_newCode;
        case dlgPassword::Step::RepeatCode:
            return g_repeat;
        case dlgPassword::Step::Unlock:
            break;
    }
    return g_unlock;
}

} // namespace

dlgPassword::dlgPassword(QWidget* parent) : dlgPassword(PanelLockCode::configured(), parent)
{
    // Set once the delegated constructor has finished. A dialog that was given the setting's text
    // directly keeps false, and its run() does not look the setting up.
    m_readsSettings = true;
}

// Trimming makes a setting of blanks count as empty, which run() takes as no code yet.
dlgPassword::dlgPassword(const QString& codeSetting, QWidget* parent)
    : QDialog(parent), accessCode(codeSetting.trimmed())
{
    build();
}

void dlgPassword::build()
{
    setObjectName(QStringLiteral("dlgPassword"));
    resize(218, 101);
    QFrame* frame = makeDialogFrame(this);

    auto* row = new QWidget(frame);
    row->setObjectName(QStringLiteral("widget"));
    row->setGeometry(20, 10, 181, 41);
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setObjectName(QStringLiteral("horizontalLayout"));
    rowLayout->setContentsMargins(0, 0, 0, 0);
    m_label = new QLabel(QStringLiteral("Password:"), row);
    m_label->setObjectName(QStringLiteral("label"));
    rowLayout->addWidget(m_label);
    m_edit = new QLineEdit(row);
    m_edit->setObjectName(QStringLiteral("lineEdit"));
    m_edit->setEchoMode(QLineEdit::Password);
    rowLayout->addWidget(m_edit);

    m_ok = new QPushButton(QStringLiteral("Ok"), frame);
    m_ok->setObjectName(QStringLiteral("pushButton_ok"));
    m_ok->setGeometry(50, 60, 121, 28);

    enteredCode.clear();
    unlocked = false;
    setFixedSize(218, 101);
    setWindowTitle(QStringLiteral("unlock view"));
    setDialogButtons(this, Qt::WindowMinimizeButtonHint | Qt::WindowContextHelpButtonHint);

    // eventFilter emits this same signal by hand for the Enter keys; connecting to clicked instead
    // would cut the keyboard off from check().
    connect(m_ok, &QPushButton::released, this, &dlgPassword::check);
    // The dialog filters its own events: QLineEdit leaves Return unhandled, so the key press
    // travels up to the dialog and is caught before QDialog acts on it.
    installEventFilter(this);
}

bool dlgPassword::codeConfigured() const
{
    // False for a malformed setting as well as an empty one, although run() starts a set-up only
    // for the empty one.
    return PanelLockCode::parse(accessCode).valid;
}

BilingualText::Lang dlgPassword::language() const
{
    return AppConfig::instance().lang() == 0 ? BilingualText::Lang::Chinese : BilingualText::Lang::English;
}

// Also empties the edit, so a handler that still needs the typed text must copy it first, as
// checkNewCode does.
void dlgPassword::enterStep(Step step)
{
    m_step = step;
    const StepTexts& t = textsOf(step);
    const bool chinese = language() == BilingualText::Lang::Chinese;
    setWindowTitle(QString::fromUtf8(chinese ? t.titleCn : t.titleEn));
    m_label->setText(QString::fromUtf8(chinese ? t.labelCn : t.labelEn));
    m_edit->clear();
}

void dlgPassword::run()
{
    unlocked = false;
    // Example: two pages' dialogs were built while no code existed, and one has since stored a
    // code. The other picks it up here and asks for it instead of starting a second set-up.
    if (m_readsSettings && accessCode.isEmpty())
        accessCode = PanelLockCode::configured().trimmed();
    m_newCode.clear();
    // Only an empty setting starts a set-up: a malformed one was written by someone, and is
    // refused (and logged) rather than overwritten.
    enterStep(accessCode.isEmpty() ? Step::NewCode : Step::Unlock);
    exec();
    m_newCode.clear();
}

void dlgPassword::refuse(const char* english, const char* chinese)
{
    const bool isChinese = language() == BilingualText::Lang::Chinese;
    MsgBox::critical(nullptr, QStringLiteral("unlock"), QString::fromUtf8(isChinese ? chinese : english));
}

void dlgPassword::check()
{
    switch (m_step) {
        case Step::Unlock:
            checkCode();
            return;
        case Step::NewCode:
            checkNewCode();
            return;
        case Step::RepeatCode:
            checkRepeat();
            return;
    }
}

void dlgPassword::checkCode()
{
    const PanelLockCode::Record record = PanelLockCode::parse(accessCode);
    // The flag limits the warning to one per dialog, however often Ok is pressed.
    if (!record.valid && !m_loggedNoCode) {
        // Only the fact is logged: neither the stored record nor the typed text.
        m_loggedNoCode = true;
        GUI_LOG_WARN(QStringLiteral("panel lock: access code setting %1 is malformed; no code configured")
                         .arg(QLatin1String(PanelLockCode::kSettingKey)));
    }
    if (PanelLockCode::matches(record, m_edit->text())) {
        // Takes the stored record, not the typed text, so the clear code does not outlive the
        // edit.
        enteredCode = accessCode;
        unlocked = true;
        close();
        return;
    }
    // The dialog stays open after a wrong code, so the user can try again or close it with
    // unlocked still false.
    unlocked = false;
    MsgBox::critical(nullptr, QStringLiteral("unlock"), QStringLiteral("Password error"));
}

void dlgPassword::checkNewCode()
{
    const QString code = m_edit->text();
    if (!PanelLockCode::isNewCode(code)) {
        refuse("The code must be four digits", "密码须为四位数字");
        m_edit->clear();
        return;
    }
    m_newCode = code;
    enterStep(Step::RepeatCode);
}

void dlgPassword::checkRepeat()
{
    // The slip may be in either entry, so both are dropped: 1234 followed by 1243 leads back to
    // NewCode, not to another repeat.
    if (m_edit->text() != m_newCode) {
        m_newCode.clear();
        refuse("The two codes differ", "两次输入的密码不一致");
        enterStep(Step::NewCode);
        return;
    }
    // The record has to be made before the next line wipes the code it is computed from.
    const QString record = PanelLockCode::make(m_newCode, PanelLockCode::newSalt());
    m_newCode.clear();
    m_edit->clear();
    const bool saved = PanelLockCode::store(record);
    if (saved)
        GUI_LOG_INFO(QStringLiteral("panel lock: a new access code was stored in %1")
                         .arg(QLatin1String(PanelLockCode::kSettingKey)));
    else
        GUI_LOG_WARN(QStringLiteral("panel lock: a new access code is set, but the settings file could not be "
                                    "written now; it is written again at exit"));
    // Done even when the save failed: the panel unlocks, and the next run of this dialog finds a
    // record in memory and asks for the new code.
    accessCode = record;
    enteredCode = record;
    unlocked = true;
    close();
}

bool dlgPassword::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == this && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Key_Return is the main key and Key_Enter the one on the keypad; both count as pressing
        // Ok.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Consumed here, so the dialog's default-button handling does not check a second time.
            emit m_ok->released();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
