// Painted route table of network-audio streams to speaker processors.
#include "orvikview/views/dlgDevRouteTbl.h"

#include "ui_dlgDevRouteTbl.h"

#include "orvikview/app/kit/GuiLog.h"
#include "orvikview/app/link/TextBytes.h"

#include <QFont>
#include <QMetaType>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace {

const QColor kBackground(35, 35, 35);
const QColor kText(180, 180, 180);
const QColor kHeader(60, 60, 35);
const QColor kChannel(45, 45, 45);
const QColor kPair(148, 130, 208, 70);
const QColor kLinked(35, 150, 35);
const QColor kUnlinked(35, 60, 35, 100);

QPen linePen(const QColor& c, qreal width)
{
    return QPen(c, width, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
}

void fillBox(QPainter& p, const QRectF& r, const QColor& fill, qreal outline)
{
    p.setPen(outline > 0 ? linePen(Qt::black, outline) : QPen(Qt::NoPen));
    p.setBrush(fill);
    p.drawRect(r);
}

void centredText(QPainter& p, const QRectF& r, const QString& text)
{
    p.setPen(kText);
    p.drawText(r, Qt::AlignCenter, text);
}

} // namespace

dlgDevRouteTbl::dlgDevRouteTbl(QWidget* parent) : QDialog(parent), m_ui(new Ui::dlgDevRouteTbl)
{
    m_ui->setupUi(this);
    setWindowTitle(QStringLiteral("Device Route Table"));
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
    auto known = devices.find(id);
    if (known != devices.end()) {
        if (!name.empty()) {
            known->second->name = name;
            update();
        }
        return;
    }
    // Counts come unchecked from announcements; a wild one would make the table unpaintable.
    if (channelCount < 0 || channelCount > kMaxChannels) {
        GuiLog::warn(QStringLiteral("route table: %1 %2 announces %3 channels, kept within 0..%4")
                         .arg(QLatin1String(side), qstringFromStd(id))
                         .arg(channelCount)
                         .arg(kMaxChannels));
        channelCount = std::clamp(channelCount, 0, kMaxChannels);
    }
    auto d = std::make_shared<device_info>();
    d->channelCount = channelCount;
    d->id = id;
    d->name = name;
    devices.emplace(id, std::move(d));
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
    m_links[senderId][senderChannel][receiverId][receiverChannel].linked = flag;
    update();
}

bool dlgDevRouteTbl::isLinked(const std::string& senderId, int senderChannel, const std::string& receiverId,
                              int receiverChannel) const
{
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
// paint

void dlgDevRouteTbl::paintEvent(QPaintEvent* event)
{
    m_canvas = QPixmap(size());
    m_canvas.fill(Qt::transparent);
    {
        QPainter p(&m_canvas);
        p.setRenderHint(QPainter::Antialiasing, true);
        const qreal h = m_headerSize;
        const qreal c = m_cellSize;

        // Corner.
        fillBox(p, rect(), kBackground, 0);
        m_cornerRect = QRectF(0, 0, h, h);
        fillBox(p, m_cornerRect,
                m_allExpanded     ? QColor(35, 80, 35)
                : m_cornerHovered ? QColor(35, 50, 35)
                                  : QColor(12, 12, 12),
                0);
        p.setPen(linePen(QColor(100, 100, 100), 2));
        p.drawLine(QPointF(0, 0), QPointF(h, h));
        p.setPen(kText);
        p.drawText(QPointF(0, 75), QStringLiteral("   Sender"));
        p.drawText(QPointF(75, 75), QStringLiteral("   Receiver"));

        // Sender rows.
        qreal y = h;
        for (const auto& entry : m_senders) {
            device_info& s = *entry.second;
            s.headerRect = QRectF(0, y, h, c);
            fillBox(p, s.headerRect, kHeader, 1);
            centredText(p, s.headerRect, senderHeaderText(s));
            y += c;
            if (!s.expanded)
                continue;
            for (int j = 0; j < s.channelCount; ++j) {
                const QRectF r(0, y, h, c);
                fillBox(p, r, kChannel, 1);
                centredText(p, r, QStringLiteral("Out%1").arg(j + 1));
                y += c;
            }
        }

        // Receiver columns.
        const QFont previous = p.font();
        p.setFont(QFont(QStringLiteral("Consolas"), 9));
        qreal x = h;
        for (const auto& entry : m_receivers) {
            device_info& r = *entry.second;
            r.headerRect = QRectF(x, 0, c, h);
            fillBox(p, r.headerRect, kHeader, 1);
            centredText(p, r.headerRect, receiverHeaderText(r));
            x += c;
            if (!r.expanded)
                continue;
            for (int i = 0; i < r.channelCount; ++i) {
                const QRectF col(x, 0, c, h);
                fillBox(p, col, kChannel, 1);
                centredText(p, col, QStringLiteral("In%1").arg(i + 1));
                x += c;
            }
        }
        p.setFont(previous);

        paintCrossings(p);
    }
    QPainter w(this);
    w.drawPixmap(0, 0, m_canvas);
    w.end();
    QDialog::paintEvent(event);
}

void dlgDevRouteTbl::paintCrossings(QPainter& p)
{
    const qreal c = m_cellSize;
    for (auto& entry : m_senders)
        entry.second->pairCells.clear();
    for (auto& entry : m_receivers)
        entry.second->pairCells.clear();
    m_cells.clear();

    for (auto& sEntry : m_senders) {
        device_info& s = *sEntry.second;
        auto& senderLinks = m_links[s.id];
        for (auto& rEntry : m_receivers) {
            device_info& r = *rEntry.second;
            const qreal x0 = r.headerRect.x();
            const qreal y0 = s.headerRect.y();

            const QRectF pair(x0, y0, c, c);
            s.pairCells.append(pair);
            r.pairCells.append(pair);
            fillBox(p, pair, kPair, 0);
            if (r.expanded && s.expanded) {
                r.open = true;
                s.open = true;
            }
            centredText(p, pair, r.open ? QStringLiteral("-") : QStringLiteral("+"));

            if (r.expanded) {
                for (int i = 0; i < r.channelCount; ++i)
                    fillBox(p, QRectF(x0 + c * (i + 1), y0, c, c), kPair, 0);
            }
            if (!s.expanded)
                continue;
            for (int j = 0; j < s.channelCount; ++j) {
                const qreal yj = y0 + c * (j + 1);
                fillBox(p, QRectF(x0, yj, c, c), kPair, 0);
                if (!r.expanded)
                    continue;
                auto& row = senderLinks[j][r.id];
                for (int i = 0; i < r.channelCount; ++i) {
                    const QRectF cross(x0 + c * (i + 1), yj, c, c);
                    link_cell& link = row[i];
                    link.rect = cross;
                    fillBox(p, cross, link.linked ? kLinked : kUnlinked, 1);
                    m_cells.emplace(cross, crossing{s.id, r.id, j, i});
                }
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// mouse

void dlgDevRouteTbl::mouseMoveEvent(QMouseEvent* event)
{
    // Only a change of the corner's hover look needs a new picture.
    const bool hovered = m_cornerRect.contains(event->localPos());
    if (hovered != m_cornerHovered) {
        m_cornerHovered = hovered;
        update();
    }
    QDialog::mouseMoveEvent(event);
}

void dlgDevRouteTbl::mousePressEvent(QMouseEvent* event)
{
    const QPointF at = event->localPos();
    if (pressCorner(at) || pressHeader(at) || pressPair(at) || pressCrossing(at))
        update();
    QDialog::mousePressEvent(event);
}

bool dlgDevRouteTbl::pressCorner(const QPointF& at)
{
    if (!m_cornerRect.contains(at))
        return false;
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
                entry.second->expanded = !entry.second->expanded;
                return true;
            }
        }
    }
    return false;
}

bool dlgDevRouteTbl::pressPair(const QPointF& at)
{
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
    r->expanded = r->open;
    s->expanded = r->open;
    return true;
}

bool dlgDevRouteTbl::pressCrossing(const QPointF& at)
{
    const auto hit =
        std::find_if(m_cells.begin(), m_cells.end(), [&at](const auto& cell) { return cell.first.contains(at); });
    if (hit == m_cells.end())
        return false;
    // A copy: the receivers of the signal may repaint, which rebuilds the cell map.
    const crossing x = hit->second;
    const auto s = m_senders.find(x.sender);
    const auto r = m_receivers.find(x.receiver);
    if (s == m_senders.end() || r == m_receivers.end() || s->second->name.empty() || r->second->name.empty())
        return false;
    link_cell& link = m_links[x.sender][x.senderChannel][x.receiver][x.receiverChannel];
    link.linked = !link.linked;
    const bool now = link.linked;
    if (now) {
        // A receiver channel takes one sender channel at a time, shown or collapsed.
        for (auto& [sid, channels] : m_links) {
            for (auto& [sch, receivers] : channels) {
                if (sid == x.sender && sch == x.senderChannel)
                    continue;
                const auto rit = receivers.find(x.receiver);
                if (rit == receivers.end())
                    continue;
                const auto cit = rit->second.find(x.receiverChannel);
                if (cit != rit->second.end())
                    cit->second.linked = false;
            }
        }
    }
    emit onsig_linkbox_changed(x.sender, x.receiver, x.senderChannel, x.receiverChannel, now);
    return true;
}
