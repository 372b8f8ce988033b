// One fader of the fader strip.
#include "orvikview/views/viewPusherItem.h"

#include "orvikview/views/blockFrame.h"
#include "ui_viewPusherItem.h"

#include "orvikview/controls/q_push_finger.h"

#include <QKeyEvent>

#include <cmath>

namespace {
// Minus sign and U+221E, shown for a level at the bottom of the range. entryFinished compares the
// box with this same string to recognise it.
const QString g_minusInfinity = QStringLiteral("-") + QChar(0x221E);
} // namespace

viewPusherItem::viewPusherItem(QWidget* parent) : QWidget(parent), m_ui(new Ui::viewPusherItem)
{
    m_ui->setupUi(this);
    m_ui->pushFinger->installEventFilter(this);
    m_ui->lineEdit_dbinput->installEventFilter(this);
    m_ui->lineEdit_dbinput->setFixedHeight(static_cast<int>(m_ui->pushFinger->title_roi_heigth()));
    m_ui->lineEdit_dbinput->setStyleSheet(
        QStringLiteral("color:#E0E0E0; font: bold 10pt Consolas; background-color:transparent;"));
    setDb(m_ui->pushFinger->db_value());
    // Before the strip's own connection: the box shows the level when the strip reports it.
    connect(m_ui->pushFinger, &q_push_finger::sig_db_changed, this, [this](double v, bool) { setDb(v); });
}

viewPusherItem::~viewPusherItem()
{
    delete m_ui;
}

// Level changes typed or stepped in the box are emitted through this object's signals, so a
// listener connected to it hears them as well as the fader's own.
q_push_finger* viewPusherItem::finger() const
{
    return m_ui->pushFinger;
}

void viewPusherItem::setDbRange(double min, double max)
{
    m_ui->pushFinger->set_db_min(min);
    m_ui->pushFinger->set_db_max(max);
}

// Zero is tested before the minimum, so a range that starts at 0 shows "0.0" there. With a minimum
// of -60, -60 gives the infinity text. A level of -0.04 rounds to "-0.0" and is shown without the
// sign.
QString viewPusherItem::levelText(double v, double dbMin)
{
    if (std::fabs(v) <= 1e-6)
        return QStringLiteral("0.0");
    if (v <= dbMin)
        return g_minusInfinity;
    QString text = QString::number(v, 'f', 1);
    if (text == QStringLiteral("-0.0"))
        text = QStringLiteral("0.0");
    return text;
}

// Updates box and fader with both blocked. It also handles the fader's own change signal, which an
// unblocked write could raise again.
void viewPusherItem::setDb(double v)
{
    {
        QSignalBlocker quiet(m_ui->lineEdit_dbinput);
        m_ui->lineEdit_dbinput->setText(levelText(v, m_ui->pushFinger->db_min()));
    }
    QSignalBlocker quiet(m_ui->pushFinger);
    m_ui->pushFinger->set_db_value(v);
}

void viewPusherItem::setEnableFunc(bool on)
{
    m_ui->pushFinger->set_enable_func(on);
    m_ui->lineEdit_dbinput->setVisible(on);
    m_ui->pushFinger->set_show_volume(!on);
}

void viewPusherItem::entryFinished(bool onReturn)
{
    q_push_finger* f = m_ui->pushFinger;
    const QString text = m_ui->lineEdit_dbinput->text().trimmed();
    // Leaving the box unedited must not round the level: -3.27 is shown as "-3.3" and stays -3.27.
    // Return skips this test and commits -3.3.
    if (!onReturn) {
        if (text == g_minusInfinity && f->db_value() <= f->db_min())
            return;
        if (text == QString::number(f->db_value(), 'f', 1) || text == levelText(f->db_value(), f->db_min()))
            return;
    }
    bool ok = false;
    const double h = text.toDouble(&ok);
    // Not a number (the box's own "-∞" included) or out of range: the box shows the level again.
    if (!ok || !std::isfinite(h) || h > f->db_max() || h < f->db_min()) {
        setDb(f->db_value());
        return;
    }
    setDb(h);
    emit f->sig_db_changed(h, false);
    // Focus moves only after an accepted entry; a rejected one leaves the cursor in the box.
    if (onReturn)
        f->setFocus(Qt::OtherFocusReason);
}

bool viewPusherItem::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_ui->lineEdit_dbinput)
        return QWidget::eventFilter(watched, event);
    q_push_finger* f = m_ui->pushFinger;
    switch (event->type()) {
        case QEvent::KeyPress: {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Up || key == Qt::Key_Down) {
                const double v = f->db_value() + (key == Qt::Key_Up ? q_push_finger::kStep : -q_push_finger::kStep);
                // A step that would leave the range is dropped, not clamped to the limit.
                if (key == Qt::Key_Up ? v <= f->db_max() : v >= f->db_min()) {
                    {
                        QSignalBlocker quiet(f);
                        f->set_db_value(v);
                    }
                    // The signal below reaches setDb, which rewrites this text, so the minimum
                    // ends up as the infinity text.
                    m_ui->lineEdit_dbinput->setText(QString::number(v, 'f', 1));
                    emit f->sig_db_changed(v, false);
                }
            } else if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                entryFinished(true);
            }
            break;
        }
        case QEvent::MouseButtonRelease: emit f->sig_selectted(true); break;
        case QEvent::FocusIn: blockFrame::selectAllSoon(m_ui->lineEdit_dbinput); break;
        case QEvent::FocusOut: entryFinished(false); break;
        default: break;
    }
    // Key and focus events still go on to the box, which does its own editing.
    return QWidget::eventFilter(watched, event);
}
