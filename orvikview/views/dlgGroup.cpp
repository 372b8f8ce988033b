// Dialog that groups the input or the output channels of a device around one channel group table.
#include "orvikview/views/dlgGroup.h"

#include "ui_dlgGroup.h"

#include "orvikview/app/kit/GuiLog.h"
#include "orvikview/controls/q_group_table.h"

#include <QCloseEvent>

namespace {

// Wraps one channel group table in a dialog and passes its changes on to the page. Lookups
// translate between the caller's numbering from 0 and the table's from 1, while groups set from
// outside are range-checked before they reach the table. This constant is the highest group or
// channel index let through.
constexpr int kMaxIndex = 31;

// Shifts a whole set down by one: {1, 4} becomes {0, 3}, and an empty set stays empty.
std::set<int> fromOneBased(const std::set<int>& members)
{
    std::set<int> out;
    for (int m : members)
        out.insert(m - 1);
    return out;
}

} // namespace

dlgGroup::dlgGroup(QWidget* parent) : QDialog(parent), m_ui(new Ui::dlgGroup)
{
    m_ui->setupUi(this);
    setWindowTitle(QStringLiteral("Group View"));
    // The mask is applied last, so the net result is a maximize button without minimize or context
    // help buttons.
    setWindowFlags((windowFlags() | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint) &
                   ~Qt::WindowMinimizeButtonHint & ~Qt::WindowContextHelpButtonHint);
    connect(m_ui->groupTable, &q_group_table::sig_group_changed, this, &dlgGroup::sig_group_changed);
}

dlgGroup::~dlgGroup()
{
    delete m_ui;
}

std::set<int> dlgGroup::sameGroupMembers(const int& chaidx) const
{
    // Shifted up on the way in and down on the way out: channel 0 is asked for as 1, and a member
    // 1 comes back as 0.
    return fromOneBased(m_ui->groupTable->sameGroupMembers(chaidx + 1));
}

std::set<int> dlgGroup::membersOf(int gid) const
{
    return fromOneBased(m_ui->groupTable->membersOf(gid + 1));
}

void dlgGroup::setCount(int n)
{
    m_ui->groupTable->setCount(n);
}

void dlgGroup::setInMode(bool isin)
{
    m_ui->groupTable->setInMode(isin);
    m_ui->groupTable->update();
    setWindowTitle(QStringLiteral("%1Groups setting").arg(isin ? QStringLiteral("IN ") : QStringLiteral("OUT ")));
}

int dlgGroup::cellWidth() const
{
    return m_ui->groupTable->cellWidth();
}

int dlgGroup::cellHeight() const
{
    return m_ui->groupTable->cellHeight();
}

q_group_table* dlgGroup::table() const
{
    return m_ui->groupTable;
}

void dlgGroup::slot_group_changed(int32_t gid, QSet<int32_t> members)
{
    if (gid < 0 || gid > kMaxIndex) {
        GuiLog::warn(QStringLiteral("group dialog: group %1 is outside 0..%2, ignored").arg(gid).arg(kMaxIndex));
        return;
    }
    QSet<int32_t> kept;
    for (int32_t m : members) {
        if (m < 0 || m > kMaxIndex)
            GuiLog::warn(QStringLiteral("group dialog: member %1 is outside 0..%2, ignored").arg(m).arg(kMaxIndex));
        else
            kept.insert(m);
    }
    // Group and members go on unshifted, unlike in the lookups. The call is made even when no
    // member was kept, so the table then receives an empty set.
    m_ui->groupTable->slot_group_changed(gid, kept);
}

void dlgGroup::slot_reset()
{
    m_ui->groupTable->slot_reset();
}

void dlgGroup::closeEvent(QCloseEvent* event)
{
    // Ignoring the event stops Qt from completing the close itself; reject() then hides the dialog
    // and emits rejected().
    event->ignore();
    reject();
}
