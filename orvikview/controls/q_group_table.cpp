// Painted table that assigns device channels (columns) to groups (rows); every channel in one group.
#include "orvikview/controls/q_group_table.h"

#include "orvikview/app/kit/GuiLog.h"

#include <QMouseEvent>
#include <QPainter>

#include <array>

namespace {

// Holds the group colours and a table in which a click moves a channel to another group.
// m_groupMembers and m_channelGroup store the same assignment seen from both sides, and
// moveChannel updates the two together for clicks and for slot_group_changed. Inside, channels and
// groups count from 1; the slot adds 1 to what it receives and the signal takes 1 off. Each paint
// rebuilds m_hits, the rectangles that mouse presses are matched against.
QMap<int, QColor> nineGroupColours()
{
    return {{1, QColor(255, 0, 0)},    {2, QColor(95, 241, 241)}, {3, QColor(217, 38, 176)},
            {4, QColor(227, 149, 17)}, {5, QColor(165, 7, 233)},  {6, QColor(128, 128, 0)},
            {7, QColor(0, 128, 255)},  {8, QColor(214, 92, 12)},  {9, QColor(160, 65, 77)}};
}

QMap<int, QColor> g_groupPalette = nineGroupColours();

// Ids 10..32: hues a golden angle apart, so neighbours differ; alternating depth and brightness.
const std::array<QColor, 23>& upperGroupColours()
{
    static const std::array<QColor, 23> g_colours = [] {
        std::array<QColor, 23> c;
        // Id 13 is k = 3: hue (20 + 411) % 360 = 71, saturation 150, value 190.
        for (int k = 0; k < int(c.size()); ++k)
            c[k] = QColor::fromHsv((20 + k * 137) % 360, k % 2 ? 150 : 230, k % 3 ? 235 : 190);
        return c;
    }();
    return g_colours;
}

} // namespace

const QMap<int, QColor>& groupPalette = g_groupPalette;

QColor groupColor(int gid)
{
    if (gid >= 1 && gid <= 9)
        return g_groupPalette.value(gid);
    // Ids 10 to 32 map to indices 0 to 22, so the array's 23 entries and kMaxCount must change
    // together.
    if (gid >= 10 && gid <= q_group_table::kMaxCount)
        return upperGroupColours()[gid - 10];
    return QColor();
}

q_group_table::q_group_table(QWidget* parent) : QWidget(parent)
{
    qRegisterMetaType<int32_t>("int32_t");
    g_groupPalette = nineGroupColours();
    // Fills all 32 channels whatever the count shown, so setCount can show more later without
    // creating groups.
    for (int i = 1; i <= kMaxCount; ++i) {
        m_groupMembers[i] = {i};
        m_channelGroup[i] = i;
    }
}

// Changes only how much is drawn. A channel keeps its group even when that row is hidden: with
// channel 2 in group 6, going from 8 to 4 and back shows it in group 6 again.
void q_group_table::setCount(int n)
{
    if (n < 0 || n > m_maxCount) {
        GuiLog::warn(QStringLiteral("q_group_table: channel count %1 kept within 0..%2").arg(n).arg(m_maxCount));
        n = qBound(0, n, m_maxCount);
    }
    if (n == m_count)
        return;
    m_count = n;
    update();
}

std::set<int> q_group_table::sameGroupMembers(int channel) const
{
    const auto g = m_channelGroup.constFind(channel);
    if (g == m_channelGroup.cend())
        return {};
    return membersOf(*g);
}

std::set<int> q_group_table::membersOf(int gid) const
{
    const auto m = m_groupMembers.constFind(gid);
    if (m == m_groupMembers.cend())
        return {};
    return std::set<int>(m->cbegin(), m->cend());
}

// Takes the channel out of its old set before adding it to the new one, so it is in one set only.
// A channel without a group yields 0, which is no group's key, and nothing is removed. A group
// that loses its last channel stays as an empty set.
void q_group_table::moveChannel(int channel, int group)
{
    const auto old = m_groupMembers.find(m_channelGroup.value(channel, 0));
    if (old != m_groupMembers.end())
        old->remove(channel);
    m_groupMembers[group].insert(channel);
    m_channelGroup[channel] = group;
}

void q_group_table::slot_group_changed(int32_t gid, QSet<int32_t> members)
{
    if (gid < 0 || gid >= kMaxCount) {
        GuiLog::warn(
            QStringLiteral("q_group_table: group %1 outside 0..%2, assignment refused").arg(gid).arg(kMaxCount - 1));
        return;
    }
    // The limit is kMaxCount and not m_count, so channels that are not shown can be assigned too.
    // For gid 4 and members {0, 7}, channels 1 and 8 go to group 5; channels not listed keep their
    // groups.
    for (int32_t k : members) {
        if (k < 0 || k >= kMaxCount) {
            GuiLog::warn(QStringLiteral("q_group_table: channel %1 outside 0..%2 skipped").arg(k).arg(kMaxCount - 1));
            continue;
        }
        moveChannel(k + 1, gid + 1);
    }
    update();
}

void q_group_table::slot_reset()
{
    m_groupMembers.clear();
    m_channelGroup.clear();
    for (int i = 1; i <= kMaxCount; ++i) {
        m_groupMembers[i] = {i};
        m_channelGroup[i] = i;
    }
    update();
}

QString q_group_table::columnHeader(int column, bool inMode)
{
    return inMode ? QStringLiteral("IN") + QChar('A' + column - 1) : QStringLiteral("OUT%1").arg(column);
}

// Row 0 holds the column headers and column 0 the group names. With the table at (0, 0) in its
// parent, row 2, column 3 starts at (135, 44).
QRectF q_group_table::cell(int row, int column) const
{
    // Drawn offset by the table's own place in its parent; the hit tests use the same rectangles.
    return QRectF(x() + column * m_cellWidth, y() + row * m_cellHeight, m_cellWidth, m_cellHeight);
}

void q_group_table::paintEvent(QPaintEvent*)
{
    m_canvas = QPixmap(size());
    m_canvas.fill(Qt::transparent);
    // Emptied first, or rectangles of an earlier count or position would still take clicks.
    m_hits.clear();
    {
        QPainter p(&m_canvas);
        p.setRenderHint(QPainter::Antialiasing);
        for (int c = 1; c <= m_count; ++c) {
            const QRectF r = cell(0, c);
            p.setPen(Qt::black);
            p.setBrush(Qt::NoBrush);
            p.drawRect(r);
            p.setPen(m_textColor);
            p.drawText(r, Qt::AlignCenter, columnHeader(c, m_inMode));
        }
        for (int g = 1; g <= m_count; ++g) {
            p.setPen(m_textColor);
            p.drawText(cell(g, 0), Qt::AlignCenter, QStringLiteral("G%1").arg(g));
            for (int c = 1; c <= m_count; ++c) {
                const QRectF r = cell(g, c);
                p.setPen(Qt::black);
                // A channel has one group, so at most one cell of its column gets a group colour.
                p.setBrush(m_channelGroup.value(c, 0) == g ? groupColor(g) : m_cellColor);
                p.drawRect(r);
                m_hits.push_back(Hit{r, g, c});
            }
        }
    }
    QPainter w(this);
    w.drawPixmap(0, 0, m_canvas);
    // Sized for the most channels; the owners clip it with their own fixed size.
    setFixedSize((m_maxCount + 1) * m_cellWidth, (m_maxCount + 1) * m_cellHeight);
}

void q_group_table::mousePressEvent(QMouseEvent* event)
{
    const QPointF at = event->localPos();
    for (const Hit& h : m_hits) {
        if (!h.rect.contains(at))
            continue;
        const int old = m_channelGroup.value(h.channel, 0);
        // A click on the channel's present group changes nothing and emits nothing. Channel 3
        // moved from group 3 to 5 emits (2, 2, 4).
        if (old != h.group) {
            moveChannel(h.channel, h.group);
            update();
            emit sig_group_changed(h.channel - 1, old - 1, h.group - 1);
        }
        break;
    }
    // The base handler ignores the press, so it goes on to the parent widget whether or not a cell
    // was hit.
    QWidget::mousePressEvent(event);
}
