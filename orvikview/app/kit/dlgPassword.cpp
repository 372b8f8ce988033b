// Panel lock: asks for the access code that unlocks a device page's hidden controls.
#include "orvikview/app/kit/dlgPassword.h"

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

dlgPassword::dlgPassword(QWidget* parent) : dlgPassword(PanelLockCode::configured(), parent) {}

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
    auto* label = new QLabel(QStringLiteral("Password:"), row);
    label->setObjectName(QStringLiteral("label"));
    rowLayout->addWidget(label);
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

    connect(m_ok, &QPushButton::released, this, &dlgPassword::check);
    installEventFilter(this);
}

bool dlgPassword::codeConfigured() const
{
    return PanelLockCode::parse(accessCode).valid;
}

void dlgPassword::run()
{
    unlocked = false;
    m_edit->clear();
    exec();
}

void dlgPassword::check()
{
    const PanelLockCode::Record record = PanelLockCode::parse(accessCode);
    if (!record.valid && !m_loggedNoCode) {
        // Only the fact is logged: neither the stored record nor the typed text.
        m_loggedNoCode = true;
        GUI_LOG_WARN(accessCode.isEmpty()
                         ? QStringLiteral("panel lock: no access code configured (setting %1)")
                               .arg(QLatin1String(PanelLockCode::kSettingKey))
                         : QStringLiteral("panel lock: access code setting %1 is malformed; no code configured")
                               .arg(QLatin1String(PanelLockCode::kSettingKey)));
    }
    if (PanelLockCode::matches(record, m_edit->text())) {
        enteredCode = accessCode;
        unlocked = true;
        close();
        return;
    }
    unlocked = false;
    MsgBox::critical(nullptr, QStringLiteral("unlock"), QStringLiteral("Password error"));
}

bool dlgPassword::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == this && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Consumed here, so the dialog's default-button handling does not check a second time.
            emit m_ok->released();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
