// Painted table of one device side: per channel and processing block whether it is bypassed.
#include "orvikview/views/dlgBypassRouteTbl.h"

#include "ui_dlgBypassRouteTbl.h"

#include "orvikview/app/kit/GuiLog.h"

#include <QMetaType>
#include <QMouseEvent>
#include <QPainter>

#include <string>

namespace {

const QColor kBackground(35, 35, 35);
const QColor kCorner(8, 8, 8);
const QColor kHeader(60, 60, 35);
const QColor kText(180, 180, 180);
const QColor kBypassed(130, 0, 0);
const QColor kActive(0, 130, 0);

QPen outlinePen(const QColor& c, qreal width)
{
    return QPen(c, width, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
}

// Leaves the painter with the text pen and the box's brush set. A caller that goes on drawing must
// therefore set its own tools first, as paintEvent does for the corner before it reaches the
// boxes.
void drawBox(QPainter& p, const QRectF& r, const QColor& fill, const QString& text)
{
    p.setPen(outlinePen(Qt::black, 2));
    p.setBrush(fill);
    p.drawRect(r);
    p.setPen(kText);
    p.drawText(r, Qt::AlignCenter, text);
}

} // namespace

dlgBypassRouteTbl::dlgBypassRouteTbl(QWidget* parent) : QDialog(parent), m_ui(new Ui::dlgBypassRouteTbl)
{
    m_ui->setupUi(this);
    setWindowTitle(QStringLiteral("Bypass Table"));
    setMouseTracking(true);
    qRegisterMetaType<std::string>("std::string");
    qRegisterMetaType<int32_t>("int32_t"); // the signal names its arguments so
    // Changing window flags hides a window that is already showing; here, in the constructor,
    // nothing is on screen yet.
    setWindowFlags(windowFlags() | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
}

dlgBypassRouteTbl::~dlgBypassRouteTbl()
{
    delete m_ui;
}

void dlgBypassRouteTbl::setChannelCount(int n)
{
    if (n < 0) {
        GuiLog::warn(QStringLiteral("bypass table: channel count %1 taken as 0").arg(n));
        n = 0;
    }
    // Stored before fitToTable, which reads it through tableSize. States of channels beyond a
    // smaller count stay in m_states and show again if the count grows.
    m_channelCount = n;
    fitToTable();
    update();
}

QSize dlgBypassRouteTbl::tableSize() const
{
    // The extra row is the header: 3 blocks and 8 channels give 85 + 85 * 3 = 340 by 30 * 9 = 270.
    return QSize(kHeaderWidth + kCellWidth * int(m_blocks.size()), kCellHeight * (1 + m_channelCount));
}

// The window opens around its table instead of the form's placeholder size.
void dlgBypassRouteTbl::fitToTable()
{
    resize(tableSize());
}

void dlgBypassRouteTbl::setRows(const QMap<int, QString>& names)
{
    // Merges into the known blocks: a repeated id takes the new name, and ids absent from names
    // keep their column.
    for (auto it = names.cbegin(); it != names.cend(); ++it)
        m_blocks[it.key()] = it.value();
    fitToTable();
    update();
}

void dlgBypassRouteTbl::setRowName(int blockId, const QString& name)
{
    m_blocks[blockId] = name;
}

void dlgBypassRouteTbl::setCell(int channel, int blockId, bool bypassed)
{
    // Emits no onsig_bypass_changed, so loading states from outside does not echo back as an
    // operator's edit.
    m_states[channel][blockId] = bypassed;
    update();
}

bool dlgBypassRouteTbl::isBypassed(int channel, int blockId) const
{
    const auto ch = m_states.find(channel);
    if (ch == m_states.end())
        return false;
    const auto b = ch->second.find(blockId);
    return b != ch->second.end() && b->second;
}

bool dlgBypassRouteTbl::hasState(int channel, int blockId) const
{
    // Painting stores a flag for each cell it draws, so this is also true for a cell that was
    // painted but never set.
    const auto ch = m_states.find(channel);
    return ch != m_states.end() && ch->second.count(blockId) != 0;
}

QRectF dlgBypassRouteTbl::cellRect(int channel, int column)
{
    // Takes the column's position, not the block id: channel 2, column 1 gives x = 85 + 85 = 170
    // and y = 30 + 60 = 90.
    return QRectF(kHeaderWidth + kCellWidth * column, kCellHeight + kCellHeight * channel, kCellWidth, kCellHeight);
}

void dlgBypassRouteTbl::paintEvent(QPaintEvent* event)
{
    m_canvas = QPixmap(size());
    m_canvas.fill(Qt::transparent);
    {
        QPainter p(&m_canvas);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(Qt::NoPen);
        p.setBrush(kBackground);
        p.drawRect(rect());

        const QRectF corner(0, 0, kHeaderWidth, kCellHeight);
        p.setBrush(kCorner);
        p.drawRect(corner);
        p.setPen(outlinePen(QColor(100, 100, 100), 2));
        p.drawLine(corner.topLeft(), corner.bottomRight());

        const QString prefix = m_isInput ? QStringLiteral("In") : QStringLiteral("Out");
        for (int i = 0; i < m_channelCount; ++i) {
            drawBox(p, QRectF(0, kCellHeight + kCellHeight * i, kHeaderWidth, kCellHeight), kHeader,
                    prefix + QString::number(i + 1));
        }
        // k counts columns while ids may have gaps: blocks 3, 7 and 9 are drawn in columns 0, 1
        // and 2.
        int k = 0;
        for (const auto& [id, name] : m_blocks) {
            (void)id;
            drawBox(p, QRectF(kHeaderWidth + kCellWidth * k, 0, kCellWidth, kCellHeight), kHeader, name);
            ++k;
        }

        // Rebuilt with the picture, so a press is matched against the cells on the screen even
        // after blocks or the channel count changed.
        m_cells.clear();
        for (int i = 0; i < m_channelCount; ++i) {
            k = 0;
            for (const auto& block : m_blocks) {
                const int id = block.first;
                const bool off = m_states[i][id]; // a missing flag is stored as active
                const QRectF r = cellRect(i, k);
                drawBox(p, r, off ? kBypassed : kActive, off ? QStringLiteral("OFF") : QStringLiteral("ON"));
                m_cells.emplace(r, std::make_pair(i, id));
                ++k;
            }
        }
    }
    // The inner scope has ended the painter on m_canvas by now, so the finished pixmap can be
    // drawn from.
    QPainter w(this);
    w.drawPixmap(0, 0, m_canvas);
    w.end();
    QDialog::paintEvent(event);
}

void dlgBypassRouteTbl::mousePressEvent(QMouseEvent* event)
{
    const QPointF at = event->localPos();
    for (const auto& [r, key] : m_cells) {
        if (!r.contains(at))
            continue;
        // Copies: a receiver may repaint at once, which rebuilds the cell map.
        const int channel = key.first;
        const int id = key.second;
        bool& flag = m_states[channel][id];
        flag = !flag;
        const bool now = flag;
        update();
        emit onsig_bypass_changed(channel, id, now);
        // One press flips one cell: neighbours share an edge, and QRectF::contains counts edges as
        // inside. Stopping here also keeps the loop from advancing through a map that a receiver's
        // repaint has rebuilt.
        break;
    }
    QDialog::mousePressEvent(event);
}
