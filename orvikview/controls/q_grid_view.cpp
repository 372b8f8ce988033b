// Painted grid that assigns members (columns) to groups (rows), counted from 1.
#include "orvikview/controls/q_grid_view.h"

#include "orvikview/app/kit/GuiLog.h"
#include "orvikview/controls/ColorPalette.h"

#include <QMouseEvent>
#include <QPainter>

// Keeps the assignment of members to groups in m_cells and lets a click move a member. A cell with
// a group above 0 means that its column's member belongs to its row, and each move clears the
// member's whole column before it marks one cell, so a member is never in two groups. Painting
// stores the rectangles that the mouse handler searches, so a click finds a cell only after a
// paint. A click emits sig_group_changed; the slots change the cells silently.
q_grid_view::q_grid_view(QWidget* parent) : QWidget(parent)
{
    // The signal's arguments are named int32_t: known by that name, they can be queued and spied.
    qRegisterMetaType<int32_t>("int32_t");
    setCount(16);
}

void q_grid_view::setCount(int n)
{
    if (n < 0) {
        GuiLog::warn(QStringLiteral("q_grid_view: member count %1 refused, kept %2").arg(n).arg(m_count));
        return;
    }
    m_count = n;
    // Cells of a larger earlier count go, so that no lookup returns a unit that no longer exists.
    while (!m_cells.isEmpty() && m_cells.lastKey() > n)
        m_cells.erase(std::prev(m_cells.end()));
    // The keys are sorted, so the surplus is at the end: from 16 to 8, columns 16 down to 9 leave
    // each remaining row.
    for (auto& row : m_cells)
        while (!row.isEmpty() && row.lastKey() > n)
            row.erase(std::prev(row.end()));
    // Overwrites every cell, so earlier assignments and rectangles are lost. The corner gets group
    // 0, which is why lookups test for above 0 and not for -1.
    for (int r = 0; r <= n; ++r)
        for (int c = 0; c <= n; ++c)
            m_cells[r][c] = Cell{r, c, r == c ? r : -1, QRectF(), Qt::transparent};
}

// Unlike setCount, this keeps the painted rectangles, so clicks go on working before the next
// paint.
void q_grid_view::resetGroups()
{
    for (auto& row : m_cells)
        for (Cell& cell : row)
            cell.group = cell.row == cell.column ? cell.row : -1;
}

int q_grid_view::groupOf(int member) const
{
    for (auto r = m_cells.cbegin(); r != m_cells.cend(); ++r) {
        const auto cell = r->constFind(member);
        if (cell != r->cend() && cell->group > 0)
            return r.key();
    }
    return -1;
}

std::set<int32_t> q_grid_view::membersOf(int gid) const
{
    std::set<int32_t> members;
    const auto row = m_cells.constFind(gid);
    if (row == m_cells.cend())
        return members;
    for (const Cell& cell : *row)
        if (cell.group > 0)
            members.insert(cell.column);
    return members;
}

QRectF q_grid_view::cellRect(int row, int column) const
{
    const auto r = m_cells.constFind(row);
    if (r == m_cells.cend())
        return QRectF();
    const auto cell = r->constFind(column);
    return cell == r->cend() ? QRectF() : cell->rect;
}

void q_grid_view::setBackgroundColor(const QColor& c)
{
    m_backgroundColor = c;
    update();
}

void q_grid_view::setPenColor(const QColor& c)
{
    m_penColor = c;
    update();
}

void q_grid_view::slot_group_changed(int32_t gid, std::set<int32_t> members)
{
    if (gid < 1 || gid > m_count) {
        GuiLog::warn(QStringLiteral("q_grid_view: group %1 outside 1..%2, assignment refused").arg(gid).arg(m_count));
        return;
    }
    // Erasing returns the next element, so the loop steps on by itself only when it keeps a
    // number.
    for (auto it = members.begin(); it != members.end();) {
        if (*it < 1 || *it > m_count) {
            GuiLog::warn(QStringLiteral("q_grid_view: member %1 outside 1..%2 skipped").arg(*it).arg(m_count));
            it = members.erase(it);
        } else {
            ++it;
        }
    }
    // All rows are cleared before gid's row is marked. Members already in gid and not listed stay
    // there: group 2 holding {2, 3} and given {4} ends with {2, 3, 4}.
    for (auto& row : m_cells)
        for (int32_t m : members) {
            const auto cell = row.find(m);
            if (cell != row.end())
                cell->group = -1;
        }
    for (int32_t m : members)
        m_cells[gid][m].group = gid;
    update();
}

void q_grid_view::slot_reset()
{
    resetGroups();
    update();
}

void q_grid_view::paintEvent(QPaintEvent*)
{
    m_canvas = QPixmap(size());
    m_canvas.fill(Qt::transparent);
    {
        QPainter p(&m_canvas);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(m_backgroundColor);
        p.drawRect(rect());

        p.setPen(m_penColor);
        QFont f(QStringLiteral("Microsoft YaHei"), 11);
        f.setBold(true);
        p.setFont(f);
        // Whole pixels, with one extra column and row for the headers: 16 members over a width of
        // 350 give 350 / 17 = 20, and the last 10 pixels stay without cells.
        const int cw = width() / (m_count + 1);
        const int ch = height() / (m_count + 1);
        for (int r = 0; r <= m_count; ++r) {
            for (int c = 0; c <= m_count; ++c) {
                const QRectF box(c * cw, r * ch, cw, ch);
                if (r == 0 && c == 0)
                    continue;
                if (r == 0) {
                    p.drawText(box, Qt::AlignCenter, QStringLiteral("%1%2").arg(m_prefix).arg(c));
                } else if (c == 0) {
                    p.drawText(box, Qt::AlignCenter, QStringLiteral("G%1").arg(r));
                } else {
                    Cell& cell = m_cells[r][c];
                    cell.rect = box;
                    // Groups count from 1 and the palette index from 0.
                    p.setBrush(cell.group == -1 ? QColor(Qt::transparent) : paletteColor(cell.group - 1));
                    p.drawRect(box);
                }
            }
        }
    }
    QPainter w(this);
    w.drawPixmap(0, 0, m_canvas);
}

void q_grid_view::mousePressEvent(QMouseEvent* event)
{
    const QPointF at = event->localPos();
    int row = -1;
    int column = -1;
    // A point on a shared edge lies in both rectangles; the lower row, then the lower column,
    // wins. Header cells are passed over.
    for (auto r = m_cells.begin(); r != m_cells.end() && row < 0; ++r) {
        for (const Cell& cell : *r) {
            if (cell.row >= 1 && cell.column >= 1 && cell.rect.contains(at)) {
                row = cell.row;
                column = cell.column;
                break;
            }
        }
    }
    if (row < 0)
        return;
    int old = -1;
    for (auto& r : m_cells) {
        const auto cell = r.find(column);
        if (cell == r.end())
            continue;
        if (cell->group > 0)
            old = cell->row;
        cell->group = -1;
    }
    m_cells[row][column].group = row;
    update();
    // Emitted even when the member was already in that group: moving member 3 from group 3 to 5
    // gives (3, 3, 5), and a second click there gives (3, 5, 5).
    emit sig_group_changed(column, old, row);
}
