// Group setting of one line array on the member-to-group grid.
#include "orvikview/project/dlgLineArraySetting.h"

#include "orvikview/app/kit/DialogFrame.h"
#include "orvikview/controls/q_grid_view.h"

#include <QFrame>
#include <QGridLayout>

// Wraps the grid of units and groups and moves each number between the two ways of counting.
// Callers and the outgoing signal count from 0 and the grid from 1, so every way in adds one and
// every way out takes one off.
dlgLineArraySetting::dlgLineArraySetting(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("dlgLineArraySetting"));
    resize(774, 423);
    QFrame* frame = makeDialogFrame(this);
    QGridLayout* grid = makeFrameGrid(frame, "gridLayout_2");
    m_grid = new q_grid_view(frame);
    m_grid->setObjectName(QStringLiteral("widget_bygroup"));
    grid->addWidget(m_grid, 0, 0, 1, 1);
    setWindowTitle(QStringLiteral("Dialog"));
    setDialogButtons(this, Qt::WindowMinimizeButtonHint | Qt::WindowContextHelpButtonHint);

    m_grid->setPrefix(QStringLiteral("Unit "));
    m_grid->setBackgroundColor(QColor(20, 20, 20));
    m_grid->setPenColor(QColor(Qt::lightGray));
    m_grid->setCount(3);

    connect(m_grid, &q_grid_view::sig_group_changed, this, [this](int32_t member, int32_t oldG, int32_t newG) {
        // Member 3 going from group 1 to group 2 on the grid is reported as unit 2 going from 0 to
        // 1.
        emit onsig_group_changed(member - 1, oldG - 1, newG - 1);
    });
}

void dlgLineArraySetting::setCount(int n)
{
    m_grid->setCount(n);
    m_grid->update();
}

int dlgLineArraySetting::groupOf(int unit) const
{
    const int g = m_grid->groupOf(unit + 1);
    // A negative answer from the grid becomes exactly -1; taking one off it as well would turn -1
    // into -2.
    return g < 0 ? -1 : g - 1;
}

std::set<int> dlgLineArraySetting::membersOf(int gid) const
{
    std::set<int> units;
    for (const int32_t m : m_grid->membersOf(gid + 1))
        units.insert(m - 1);
    return units;
}

void dlgLineArraySetting::setGroup(int gid, const std::set<int>& units)
{
    std::set<int32_t> members;
    for (const int u : units)
        members.insert(u + 1);
    m_grid->slot_group_changed(gid + 1, members);
    m_grid->update();
}
