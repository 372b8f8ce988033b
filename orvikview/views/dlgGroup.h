// Dialog that groups the input or the output channels of a device around one channel group table.
#pragma once

#include <QDialog>
#include <QSet>

#include <cstdint>
#include <set>

namespace Ui {
class dlgGroup;
}

class q_group_table;

class dlgGroup : public QDialog
{
    Q_OBJECT

public:
    // --- construction ---
    explicit dlgGroup(QWidget* parent = nullptr);
    ~dlgGroup() override;

    // --- lookups (channels and groups from 0; the table itself counts from 1) ---
    // The channels sharing chaidx's group, chaidx included; empty for a channel the table lacks.
    std::set<int> sameGroupMembers(const int& chaidx) const;
    std::set<int> membersOf(int gid) const;

    // --- settings ---
    void setCount(int n);
    // Input or output mode, with the window title "IN Groups setting" or "OUT Groups setting".
    void setInMode(bool isin);
    int cellWidth() const;
    int cellHeight() const;

    q_group_table* table() const;

signals:
    // The operator moved chaidx from oldG to newG (all from 0).
    void sig_group_changed(int32_t chaidx, int32_t oldG, int32_t newG);

public slots:
    // Shows members as group gid (from 0); emits nothing. A group outside 0..31 is refused and
    // members outside it are dropped, each with a log line.
    void slot_group_changed(int32_t gid, QSet<int32_t> members);
    // Every channel alone in its own group; emits nothing.
    void slot_reset();

protected:
    // Closing only hides: the page shows the same dialog and grouping again.
    void closeEvent(QCloseEvent* event) override;

private:
    Ui::dlgGroup* m_ui;
};
