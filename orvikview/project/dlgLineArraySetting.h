// Group setting of one line array: its units on a member-to-group grid; every change counts at
// once. Units and groups are 0-based here, 1-based on the grid.
#pragma once

#include <QDialog>

#include <cstdint>
#include <set>

class q_grid_view;

class dlgLineArraySetting : public QDialog
{
    Q_OBJECT

public:
    explicit dlgLineArraySetting(QWidget* parent = nullptr);

    // n members and n groups on the grid.
    void setCount(int n);
    int groupOf(int unit) const;
    std::set<int> membersOf(int gid) const;
    // Puts the units into the group on the grid.
    void setGroup(int gid, const std::set<int>& units);

    q_grid_view* grid() const { return m_grid; }

signals:
    void onsig_group_changed(int32_t chaidx, int32_t oldG, int32_t newG);

private:
    q_grid_view* m_grid = nullptr;
};
