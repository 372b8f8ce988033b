// Painted route table of network-audio streams to speaker processors.
#include "orvikview/views/dlgDevRouteTbl.h"

#include "ui_dlgDevRouteTbl.h"

#include "orvikview/app/kit/GuiLog.h"
#include "orvikview/app/kit/TextBytes.h"

#include <QFont>
#include <QFontMetricsF>
#include <QMetaType>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

const QColor kBackground(35, 35, 35);
const QColor kText(180, 180, 180);
const QColor kHeader(60, 60, 35);
const QColor kChannel(45, 45, 45);
const QColor kPair(148, 130, 208, 70);
const QColor kLinked(35, 150, 35);
const QColor kUnlinked(35, 60, 35, 100);

// Ink of an outline or a square-capped line reaches past its geometry: what a repaint takes in.
constexpr int kInkReach = 2;

QPen linePen(const QColor& c, qreal width)
{
    return QPen(c, width, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
}

// Pens and brushes of the table, made once: a large table paints thousands of cells.
struct Tools {
    QPen none{Qt::NoPen};
    QPen outline = linePen(Qt::black, 1);
    QPen text{kText};
    QBrush background{kBackground};
    QBrush header{kHeader};
    QBrush channel{kChannel};
    QBrush pair{kPair};
    QBrush linked{kLinked};
    QBrush unlinked{kUnlinked};
};

const Tools& tools()
{
    // Built at the first call and shared by all dialogs and paints; callers get a const reference,
    // so the set stays as made.
    static const Tools g_tools;
    return g_tools;
}

void fillBox(QPainter& p, const QRectF& r, const QBrush& fill, const QPen& outline)
{
    p.setPen(outline);
    p.setBrush(fill);
    p.drawRect(r);
}

void centredText(QPainter& p, const QRectF& r, const QString& text)
{
    p.setPen(tools().text);
    p.drawText(r, Qt::AlignCenter, text);
}

const QString kSenderText = QStringLiteral("   Sender");
const QString kReceiverText = QStringLiteral("   Receiver");
// Baseline starts, as drawText takes them for a point. cornerInk shifts the measured texts by the
// same two points, so moving one here moves the drawing and its repaint area together.
const QPointF kSenderAt(0, 75);
const QPointF kReceiverAt(75, 75);

} // namespace

dlgDevRouteTbl::dlgDevRouteTbl(QWidget* parent) : QDialog(parent), m_ui(new Ui::dlgDevRouteTbl)
{
    m_ui->setupUi(this);
    setWindowTitle(QStringLiteral("Device Route Table"));
    // Without tracking, move events arrive only while a button is held, and the corner's hover
    // look would not follow the pointer.
    setMouseTracking(true);
    qRegisterMetaType<std::string>("std::string");
    setWindowFlags(windowFlags() | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
}

dlgDevRouteTbl::~dlgDevRouteTbl()
{
    delete m_ui;
}

// ---------------------------------------------------------------------------------------------
// devices and links

void dlgDevRouteTbl::addDevice(DeviceMap& devices, const char* side, const std::string& id, const std::string& name,
                               int channelCount)
{
    // A repeated announcement can only rename the device. Its channel count and expansion stay as
    // they are, and an empty name does not wipe a known one: a device added with 8 channels and
    // announced again with 16 keeps 8.
    auto known = devices.find(id);
    if (known != devices.end()) {
        if (!name.empty()) {
            known->second->name = name;
            repaintItem(known->second->headerRect); // the header text alone changes
        }
        return;
    }
    // Counts come unchecked from announcements; a wild one would make the table unpaintable.
    if (channelCount < 0 || channelCount > kMaxChannels) {
        GuiLog::warn(QStringLiteral("route table: %1 %2 announces %3 channels, kept within 0..%4")
                         .arg(QLatin1String(side), qstringFromStd(id))
                         .arg(channelCount)
                         .arg(kMaxChannels));
        // A count of -1 becomes 0, which leaves the device with its header line alone.
        channelCount = std::clamp(channelCount, 0, kMaxChannels);
    }
    auto d = std::make_shared<device_info>();
    d->channelCount = channelCount;
    d->id = id;
    d->name = name;
    devices.emplace(id, std::move(d));
    invalidateLayout(); // shown at the next paint, as the table asks for none now
}

void dlgDevRouteTbl::addReceiver(const std::string& id, const std::string& name, int channelCount)
{
    addDevice(m_receivers, "receiver", id, name, channelCount);
}

void dlgDevRouteTbl::addSender(const std::string& id, const std::string& name, int channelCount)
{
    addDevice(m_senders, "sender", id, name, channelCount);
}

void dlgDevRouteTbl::setLink(const std::string& senderId, const std::string& receiverId, int senderChannel,
                             int receiverChannel, bool flag)
{
    // The subscripts create missing levels, so a link may be set before either device is
    // announced; relayout gives it a cell once both devices are present and expanded. Unlike a
    // press on a crossing, this neither drops other links of the receiver channel nor emits a
    // signal.
    link_cell& link = m_links[senderId][senderChannel][receiverId][receiverChannel];
    link.linked = flag;
    // While the layout is stale, link.rect may still describe the previous one, so the whole
    // widget is asked for instead of a wrong spot.
    if (m_layoutDirty)
        update();
    else if (!link.rect.isNull())
        repaintItem(link.rect); // a link without a cell changes nothing on the screen
}

bool dlgDevRouteTbl::isLinked(const std::string& senderId, int senderChannel, const std::string& receiverId,
                              int receiverChannel) const
{
    // Walks with find at each level, so asking about an unknown pair adds nothing to m_links.
    const auto s = m_links.find(senderId);
    if (s == m_links.end())
        return false;
    const auto sc = s->second.find(senderChannel);
    if (sc == s->second.end())
        return false;
    const auto r = sc->second.find(receiverId);
    if (r == sc->second.end())
        return false;
    const auto rc = r->second.find(receiverChannel);
    return rc != r->second.end() && rc->second.linked;
}

QString dlgDevRouteTbl::senderHeaderText(const device_info& d)
{
    return QStringLiteral("%1  %2").arg(d.expanded ? QStringLiteral("-") : QStringLiteral("+"),
                                        d.name.empty() ? QStringLiteral("Unknown AES67") : qstringFromStd(d.name));
}

// The sign has a line of its own and the name follows in lines of three: an expanded "Studio"
// gives "-", "Stu", "dio". An empty name still gets the line break, which keeps the sign above an
// empty line.
QString dlgDevRouteTbl::receiverHeaderText(const device_info& d)
{
    // Broken by characters (code points), never inside one.
    const QVector<uint> points = qstringFromStd(d.name).toUcs4();
    QString text = d.expanded ? QStringLiteral("-") : QStringLiteral("+");
    for (int i = 0; i < points.size(); ++i) {
        if (i % 3 == 0)
            text += QLatin1Char('\n');
        const uint cp = points[i];
        text += QString::fromUcs4(&cp, 1);
    }
    if (points.isEmpty())
        text += QLatin1Char('\n');
    return text;
}

// ---------------------------------------------------------------------------------------------
// layout

void dlgDevRouteTbl::invalidateLayout()
{
    // Asks for no repaint; a caller that wants the change seen at once must call update itself.
    // Until the next paint the old lines and grid stay in place, so a press is still matched
    // against what is on the screen.
    m_layoutDirty = true;
    m_canvasValid = false;
}

void dlgDevRouteTbl::relayout()
{
    // Runs in three steps: list the visible rows and columns, reset what the previous layout left
    // in links and devices, then fill the pair marks and the grid of links. The third step needs
    // the header rectangles and block starts of the first. paintEvent calls this before painting,
    // since paintArea and paintGridCell read these tables.
    m_layoutDirty = false;
    const qreal h = m_headerSize;
    const qreal c = m_cellSize;

    m_rows.clear();
    m_rowBlockStart.clear();
    int block = 0;
    for (auto& entry : m_senders) {
        device_info& s = *entry.second;
        // A block is one device's header line followed by its visible channel lines. Two senders,
        // the first expanded with 2 channels and the second collapsed, give 4 rows and the starts
        // 0, 3 and 4.
        m_rowBlockStart.push_back(static_cast<int>(m_rows.size()));
        s.headerRect = QRectF(0, h + c * static_cast<qreal>(m_rows.size()), h, c);
        // Channel -1 marks a header line; real channels count from 0.
        m_rows.push_back({&s, block, -1});
        for (int j = 0; s.expanded && j < s.channelCount; ++j)
            m_rows.push_back({&s, block, j});
        ++block;
    }
    // A closing entry past the last block, so block b always spans from start[b] up to start[b +
    // 1], the last one included. paintArea relies on it.
    m_rowBlockStart.push_back(static_cast<int>(m_rows.size()));

    m_columns.clear();
    m_columnBlockStart.clear();
    block = 0;
    for (auto& entry : m_receivers) {
        device_info& r = *entry.second;
        m_columnBlockStart.push_back(static_cast<int>(m_columns.size()));
        r.headerRect = QRectF(h + c * static_cast<qreal>(m_columns.size()), 0, c, h);
        m_columns.push_back({&r, block, -1});
        for (int i = 0; r.expanded && i < r.channelCount; ++i)
            m_columns.push_back({&r, block, i});
        ++block;
    }
    m_columnBlockStart.push_back(static_cast<int>(m_columns.size()));

    // Links not laid out below have no cell: their rectangle says so.
    for (auto& [sid, channels] : m_links)
        for (auto& [sch, receivers] : channels)
            for (auto& [rid, rchannels] : receivers)
                for (auto& [rch, link] : rchannels)
                    link.rect = QRectF();

    for (auto& entry : m_senders)
        entry.second->pairCells.clear();
    for (auto& entry : m_receivers)
        entry.second->pairCells.clear();
    // The cell map is not built here; cells() makes it from the grid when somebody asks.
    m_cellsStale = true;
    const size_t columnCount = m_columns.size();
    m_pairOpen.assign(m_senders.size() * m_receivers.size(), 0);
    // Row-major, one slot per visible row and column: with 4 columns, row 2 and column 3 share
    // slot 2 * 4 + 3 = 11. Slots on a header line stay null, which is how cells() and
    // pressCrossing tell them from crossings.
    m_gridLinks.assign(m_rows.size() * columnCount, nullptr);

    size_t sb = 0;
    for (auto& sEntry : m_senders) {
        device_info& s = *sEntry.second;
        // The subscripts here and below create missing entries, so each visible crossing has a
        // link to point at and to toggle, even if none was ever set.
        auto& senderLinks = m_links[s.id];
        const int row0 = m_rowBlockStart[sb];
        size_t rb = 0;
        for (auto& rEntry : m_receivers) {
            device_info& r = *rEntry.second;
            const int column0 = m_columnBlockStart[rb];
            const qreal x0 = r.headerRect.x();
            const qreal y0 = s.headerRect.y();
            const QRectF pair(x0, y0, c, c);
            s.pairCells.append(pair);
            r.pairCells.append(pair);
            // The marks are set in this order, so a pair cell shows the receiver's mark as it is
            // when its turn comes.
            if (r.expanded && s.expanded) {
                r.open = true;
                s.open = true;
            }
            // Indexed by sender block, then receiver block. With a receiver expanded but not yet
            // marked open, a collapsed first sender records 0; an expanded second sender then sets
            // the mark and records 1.
            m_pairOpen[sb * m_receivers.size() + rb] = r.open ? 1 : 0;
            if (s.expanded && r.expanded) {
                for (int j = 0; j < s.channelCount; ++j) {
                    auto& row = senderLinks[j][r.id];
                    for (int i = 0; i < r.channelCount; ++i) {
                        // The + 1 steps over the header line of each block: channel 0 lies one
                        // cell right of and below the pair cell.
                        const QRectF cross(x0 + c * (i + 1), y0 + c * (j + 1), c, c);
                        link_cell& link = row[i];
                        link.rect = cross;
                        // The grid slot and link.rect must name the same cell: painting and
                        // presses go by row and column, while repaintItem goes by the rectangle.
                        // The stored pointer stays good only as long as the entry is neither moved
                        // nor erased, so links are switched off, not removed, and m_links must
                        // keep its entries in place when others are added.
                        m_gridLinks[static_cast<size_t>(row0 + 1 + j) * columnCount + column0 + 1 + i] = &link;
                    }
                }
            }
            ++rb;
        }
        ++sb;
    }
}

const std::map<QRectF, dlgDevRouteTbl::crossing, RectOrder>& dlgDevRouteTbl::cells() const
{
    // Built on the first call after a layout and then reused, so painting does not pay for it. It
    // describes the last layout, which can be older than the devices if one was added since and no
    // paint has come yet.
    if (m_cellsStale) {
        m_cells.clear();
        const size_t columnCount = m_columns.size();
        for (size_t row = 0; row < m_rows.size(); ++row) {
            for (size_t column = 0; column < columnCount; ++column) {
                const link_cell* link = m_gridLinks[row * columnCount + column];
                if (link == nullptr)
                    continue;
                const line_info& s = m_rows[row];
                const line_info& r = m_columns[column];
                m_cells.emplace(link->rect, crossing{s.device->id, r.device->id, s.channel, r.channel});
            }
        }
        m_cellsStale = false;
    }
    return m_cells;
}

std::pair<int, int> dlgDevRouteTbl::linesIn(double from, double to, int origin, int step, int count)
{
    if (count <= 0 || to <= origin)
        return {0, 0};
    const int first = std::max(0, static_cast<int>(std::floor((from - origin) / step)));
    const int last = std::min(count, static_cast<int>(std::floor((to - origin) / step)) + 1);
    // A span beyond the last line would give first > last; the minimum turns that into an empty
    // range at the end, such as {10, 10} for 10 lines.
    return {std::min(first, last), last};
}

// The two captions may run past the corner square, so the area is the union of the square and both
// text boxes, measured with the font they are painted in.
QRectF dlgDevRouteTbl::cornerInk(const QFont& font) const
{
    const QFontMetricsF metrics(font);
    QRectF ink = m_cornerRect.adjusted(0, 0, kInkReach, kInkReach); // the diagonal's square cap
    ink |= metrics.boundingRect(kSenderText).translated(kSenderAt);
    ink |= metrics.boundingRect(kReceiverText).translated(kReceiverAt);
    return ink;
}

// ---------------------------------------------------------------------------------------------
// paint

void dlgDevRouteTbl::paintEvent(QPaintEvent* event)
{
    // The picture is kept in m_canvas and renewed as little as possible: in full after a layout
    // change, a resize or an invalidation, in the m_stale parts after a small change, and not at
    // all when the window was merely uncovered.
    if (m_layoutDirty) {
        relayout();
        m_canvasValid = false;
    }
    if (!m_canvasValid || m_canvas.size() != size()) {
        m_canvas = QPixmap(size());
        m_canvas.fill(Qt::transparent);
        QPainter p(&m_canvas);
        p.setRenderHint(QPainter::Antialiasing, true);
        paintArea(p, rect());
        m_canvasValid = true;
        // The full picture already contains whatever was waiting for a partial repaint.
        m_stale = QRegion();
        // A new picture asked for by part of the screen: the rest of the screen follows.
        if (!event->region().contains(rect()))
            update();
    } else if (!m_stale.isEmpty()) {
        QPainter p(&m_canvas);
        p.setRenderHint(QPainter::Antialiasing, true);
        for (const QRect& r : m_stale)
            paintArea(p, r);
        m_stale = QRegion();
    }
    // Only the exposed part of the picture goes to the screen.
    QPainter w(this);
    // Canvas and widget share their coordinates, so the same rectangle serves as target and
    // source.
    for (const QRect& r : event->region())
        w.drawPixmap(r, m_canvas, r);
    w.end();
    QDialog::paintEvent(event);
}

void dlgDevRouteTbl::paintArea(QPainter& p, const QRect& area)
{
    const Tools& t = tools();
    const int h = m_headerSize;
    const int c = m_cellSize;
    p.save();
    // The background fill below takes in the whole widget, and the clip limits it to the area. It
    // has to come first: the pair and unlinked colours are translucent and would build up if
    // painted again over their own earlier result.
    p.setClipRect(area);
    // Items just outside the area can reach into it with their outline, and the fill has wiped
    // that ink as well. Widening the search by kInkReach brings those neighbours back; the clip
    // cuts off the rest of them.
    const QRectF reach = QRectF(area).adjusted(-kInkReach, -kInkReach, kInkReach, kInkReach);

    // Corner.
    fillBox(p, rect(), t.background, t.none);
    // Kept for mouseMoveEvent, which has no painter to take the font from and repaints exactly
    // this area.
    m_cornerInk = cornerInk(p.font());
    if (reach.intersects(m_cornerInk)) {
        // The expanded colour goes before the hover colour, so moving over the corner has no
        // visible effect while everything is expanded.
        fillBox(p, m_cornerRect,
                m_allExpanded     ? QColor(35, 80, 35)
                : m_cornerHovered ? QColor(35, 50, 35)
                                  : QColor(12, 12, 12),
                t.none);
        p.setPen(linePen(QColor(100, 100, 100), 2));
        p.drawLine(QPointF(0, 0), QPointF(h, h));
        p.setPen(t.text);
        p.drawText(kSenderAt, kSenderText);
        p.drawText(kReceiverAt, kReceiverText);
    }

    // Half-open ranges of the lines to draw; the loops below visit these lines alone, so a
    // one-cell repaint does not walk the whole table.
    const auto [row0, row1] = linesIn(reach.top(), reach.bottom(), h, c, static_cast<int>(m_rows.size()));
    const auto [col0, col1] = linesIn(reach.left(), reach.right(), h, c, static_cast<int>(m_columns.size()));

    // Sender rows.
    if (reach.left() < h + kInkReach) {
        for (int r = row0; r < row1; ++r) {
            const line_info& line = m_rows[r];
            // For a header line this equals the headerRect that relayout stored and pressHeader
            // tests, so the box seen is the box that reacts.
            const QRectF box(0, h + c * r, h, c);
            if (line.channel < 0) {
                fillBox(p, box, t.header, t.outline);
                centredText(p, box, senderHeaderText(*line.device));
            } else {
                fillBox(p, box, t.channel, t.outline);
                // Labels count from 1: sender channel 0 reads "Out1", and receiver channel 0 reads
                // "In1" below.
                centredText(p, box, QStringLiteral("Out%1").arg(line.channel + 1));
            }
        }
    }

    // Receiver columns.
    if (reach.top() < h + kInkReach) {
        const QFont previous = p.font();
        p.setFont(QFont(QStringLiteral("Consolas"), 9));
        for (int col = col0; col < col1; ++col) {
            const line_info& line = m_columns[col];
            const QRectF box(h + c * col, 0, c, h);
            if (line.channel < 0) {
                fillBox(p, box, t.header, t.outline);
                centredText(p, box, receiverHeaderText(*line.device));
            } else {
                fillBox(p, box, t.channel, t.outline);
                centredText(p, box, QStringLiteral("In%1").arg(line.channel + 1));
            }
        }
        // Put back before the crossings, whose plus and minus signs are drawn in the painter's own
        // font.
        p.setFont(previous);
    }

    // Crossings, in the order of the full paint: sender by sender, receiver by receiver, and
    // row by row within the pair, so overlapping outlines come out the same.
    if (row0 < row1 && col0 < col1) {
        // The check above guarantees that row0 and row1 - 1 are real lines, so their blocks bound
        // the loop. Each block is then cut to the wanted rows: with starts 0, 3 and 4 and rows 1
        // to 3 wanted, block 0 gives rows 1 and 2 and block 1 gives row 3.
        for (int sb = m_rows[row0].block; sb <= m_rows[row1 - 1].block; ++sb) {
            const int rFirst = std::max(row0, m_rowBlockStart[sb]);
            const int rLast = std::min(row1, m_rowBlockStart[sb + 1]);
            for (int rb = m_columns[col0].block; rb <= m_columns[col1 - 1].block; ++rb) {
                const int cFirst = std::max(col0, m_columnBlockStart[rb]);
                const int cLast = std::min(col1, m_columnBlockStart[rb + 1]);
                for (int r = rFirst; r < rLast; ++r)
                    for (int col = cFirst; col < cLast; ++col)
                        paintGridCell(p, r, col);
            }
        }
    }
    p.restore();
}

void dlgDevRouteTbl::paintGridCell(QPainter& p, int row, int column)
{
    const Tools& t = tools();
    const line_info& sender = m_rows[row];
    const line_info& receiver = m_columns[column];
    const qreal c = m_cellSize;
    // Must agree with the rectangles of relayout, since repaintItem marks a cell by link.rect
    // while this draws it by row and column.
    const QRectF cell(m_headerSize + c * column, m_headerSize + c * row, c, c);
    // Two header lines meet in the pair cell with its sign, one header line and a channel in a
    // plain strip, and two channels in a link cell.
    if (sender.channel < 0 && receiver.channel < 0) {
        fillBox(p, cell, t.pair, t.none);
        const bool open = m_pairOpen[static_cast<size_t>(sender.block) * m_receivers.size() + receiver.block] != 0;
        centredText(p, cell, open ? QStringLiteral("-") : QStringLiteral("+"));
    } else if (sender.channel < 0 || receiver.channel < 0) {
        fillBox(p, cell, t.pair, t.none);
    } else {
        const link_cell* link = m_gridLinks[static_cast<size_t>(row) * m_columns.size() + column];
        fillBox(p, cell, link != nullptr && link->linked ? t.linked : t.unlinked, t.outline);
    }
}

void dlgDevRouteTbl::repaintItem(const QRectF& r)
{
    // Without a valid picture there is nothing to patch, and with a stale layout the rectangle may
    // no longer be where the item goes.
    if (m_layoutDirty || !m_canvasValid) {
        update(); // the next paint makes the whole picture anew
        return;
    }
    // Grown to whole pixels, widened for the ink and cut to the widget: a cell at (150, 180) of 30
    // by 30 gives (148, 178) of 34 by 34.
    const QRect area = r.toAlignedRect().adjusted(-kInkReach, -kInkReach, kInkReach, kInkReach) & rect();
    if (area.isEmpty())
        return;
    // Both calls are needed: m_stale makes paintEvent renew this part of the picture, and update
    // brings that paint about. With update alone the old picture would be copied to the screen
    // again.
    m_stale += area;
    update(area);
}

// ---------------------------------------------------------------------------------------------
// mouse

void dlgDevRouteTbl::mouseMoveEvent(QMouseEvent* event)
{
    // Only a change of the corner's hover look needs a new picture, and of the corner alone.
    const bool hovered = m_cornerRect.contains(event->localPos());
    if (hovered != m_cornerHovered) {
        m_cornerHovered = hovered;
        // The ink area rather than the square, because the background fill also wipes the caption
        // ends that reach past it.
        repaintItem(m_cornerInk);
    }
    QDialog::mouseMoveEvent(event);
}

void dlgDevRouteTbl::mousePressEvent(QMouseEvent* event)
{
    // The helpers are tried in turn and the first that takes the press ends the search, so on a
    // border shared by the corner and a header the corner wins. Each of the first three changes
    // the devices but repaints nothing; pressCrossing does its own repainting.
    const QPointF at = event->localPos();
    // Expansion moves every line: a new layout and a full picture. A link changes its cells only.
    if (pressCorner(at) || pressHeader(at) || pressPair(at)) {
        invalidateLayout();
        update();
    } else {
        pressCrossing(at);
    }
    QDialog::mousePressEvent(event);
}

bool dlgDevRouteTbl::pressCorner(const QPointF& at)
{
    if (!m_cornerRect.contains(at))
        return false;
    // Brings all devices to the same state, whatever they were individually: with one of three
    // expanded and the flag false, a press expands all three. The open marks follow so that the
    // pair signs agree.
    m_allExpanded = !m_allExpanded;
    for (DeviceMap* devices : {&m_senders, &m_receivers}) {
        for (auto& entry : *devices) {
            entry.second->expanded = m_allExpanded;
            entry.second->open = m_allExpanded;
        }
    }
    return true;
}

bool dlgDevRouteTbl::pressHeader(const QPointF& at)
{
    for (DeviceMap* devices : {&m_receivers, &m_senders}) {
        for (auto& entry : *devices) {
            if (entry.second->headerRect.contains(at)) {
                // Leaves the open mark alone; relayout sets it for both devices of a pair once
                // both are expanded.
                entry.second->expanded = !entry.second->expanded;
                return true;
            }
        }
    }
    return false;
}

bool dlgDevRouteTbl::pressPair(const QPointF& at)
{
    // relayout gives the same rectangle to the sender and the receiver of a pair, so searching
    // each side separately finds the two devices that meet under the point.
    auto holding = [&at](const DeviceMap& devices) -> device_info* {
        for (const auto& entry : devices) {
            for (const QRectF& r : entry.second->pairCells) {
                if (r.contains(at))
                    return entry.second.get();
            }
        }
        return nullptr;
    };
    device_info* r = holding(m_receivers);
    device_info* s = r != nullptr ? holding(m_senders) : nullptr;
    if (r == nullptr || s == nullptr)
        return false;
    r->open = !r->open;
    s->open = !s->open;
    // Both sides follow the receiver's mark, the one relayout takes the sign from. A mark that was
    // true becomes false and collapses both devices, even if only one of them was expanded.
    r->expanded = r->open;
    s->expanded = r->open;
    return true;
}

bool dlgDevRouteTbl::pressCrossing(const QPointF& at)
{
    // The crossing under the point by division, not by a walk of every cell. On a shared border
    // the cell that sorts first in the cell map wins: the left one, then the upper one.
    auto candidates = [](double v, int origin, int step, int count) {
        std::vector<int> lines;
        const double offset = (v - origin) / step;
        const int k = static_cast<int>(std::floor(offset));
        if (k > 0 && offset == k && k - 1 < count)
            lines.push_back(k - 1);
        if (k >= 0 && k < count)
            lines.push_back(k);
        return lines;
    };
    // The lines of the last layout: the cells on the screen until the next paint.
    const int columnCount = static_cast<int>(m_columns.size());
    // Columns are tried outside and rows inside, which yields the left cell before the upper one.
    // A candidate on a header line has no link and is passed over, so a border between a header
    // line and a channel still finds the crossing.
    std::optional<crossing> hit;
    for (const int column : candidates(at.x(), m_headerSize, m_cellSize, columnCount)) {
        for (const int row : candidates(at.y(), m_headerSize, m_cellSize, static_cast<int>(m_rows.size()))) {
            if (m_gridLinks[static_cast<size_t>(row) * columnCount + column] == nullptr)
                continue;
            const line_info& s = m_rows[row];
            const line_info& r = m_columns[column];
            hit = crossing{s.device->id, r.device->id, s.channel, r.channel};
            break;
        }
        if (hit)
            break;
    }
    if (!hit)
        return false;
    // A copy: the receivers of the signal may change the table.
    const crossing x = *hit;
    // Looked up again by id, because the hit comes from the last layout. A device without a name
    // cannot be linked by a press: the click is ignored and no signal goes out.
    const auto s = m_senders.find(x.sender);
    const auto r = m_receivers.find(x.receiver);
    if (s == m_senders.end() || r == m_receivers.end() || s->second->name.empty() || r->second->name.empty())
        return false;
    link_cell& link = m_links[x.sender][x.senderChannel][x.receiver][x.receiverChannel];
    link.linked = !link.linked;
    const bool now = link.linked;
    // A device may have been added since the last paint. The rectangles are then due to change, so
    // single cells are not repainted and one update at the end covers the whole table.
    const bool laidOut = !m_layoutDirty;
    if (laidOut)
        repaintItem(link.rect);
    if (now) {
        // A receiver channel takes one sender channel at a time, shown or collapsed.
        for (auto& [sid, channels] : m_links) {
            for (auto& [sch, receivers] : channels) {
                // The pressed crossing itself must survive the sweep. Other receivers of the same
                // sender channel are untouched too, so one sender channel can feed several
                // receiver channels.
                if (sid == x.sender && sch == x.senderChannel)
                    continue;
                const auto rit = receivers.find(x.receiver);
                if (rit == receivers.end())
                    continue;
                const auto cit = rit->second.find(x.receiverChannel);
                if (cit == rit->second.end() || !cit->second.linked)
                    continue;
                // Switched off but kept in the map, since m_gridLinks may point at this entry. For
                // example, with sender A channel 0 linked to receiver channel 1, pressing sender B
                // channel 2 on that same receiver channel clears A's link here.
                cit->second.linked = false;
                // A link of a collapsed device has a null rectangle: it is dropped all the same,
                // with nothing to repaint.
                if (laidOut && !cit->second.rect.isNull())
                    repaintItem(cit->second.rect);
            }
        }
    }
    if (!laidOut)
        update();
    // Sent last, when the table is already consistent, so a receiver calling isLinked sees the
    // final state. It names the pressed crossing alone; links dropped by the sweep above get no
    // signal of their own.
    emit onsig_linkbox_changed(x.sender, x.receiver, x.senderChannel, x.receiverChannel, now);
    return true;
}
