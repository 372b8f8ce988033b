// Painted 8 x 8 input-to-output routing matrix with a "Reset" cell; counts from 0.
#include "orvikview/controls/q_route_table.h"

#include "orvikview/app/kit/GuiLog.h"

#include <QApplication>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace {

QMap<uint32_t, QColor> g_inputPalette;

void fillInputPalette()
{
    g_inputPalette = {{0, QColor(255, 0, 0)},    {1, QColor(214, 92, 12)},  {2, QColor(95, 241, 241)},
                      {3, QColor(217, 38, 176)}, {4, QColor(227, 149, 17)}, {5, QColor(165, 7, 233)},
                      {6, QColor(128, 128, 0)},  {7, QColor(0, 128, 255)}};
}

QLinearGradient greySteps(const QRectF& r, int first)
{
    QLinearGradient grad(r.topLeft(), r.bottomLeft());
    for (int k = 0; k < 10; ++k)
        grad.setColorAt(0.1 * (k + 1), QColor(first - 2 * k, first - 2 * k, first - 2 * k));
    return grad;
}

} // namespace

q_route_table::q_route_table(QWidget* parent) : QWidget(parent)
{
    qRegisterMetaType<uint32_t>("uint32_t");
    fillInputPalette();
    setFocusPolicy(Qt::StrongFocus);
    for (uint32_t c = 0; c < m_inputCount; ++c)
        for (uint32_t r = 0; r < m_outputCount; ++r)
            m_status[c][r] = false;
}

QColor q_route_table::inputColor(uint32_t input)
{
    if (g_inputPalette.isEmpty())
        fillInputPalette();
    return g_inputPalette.value(input);
}

void q_route_table::setStatus(uint32_t c, uint32_t r, bool flag)
{
    if (c >= m_inputCount || r >= m_outputCount) {
        // The routing view sends the whole map on: an extra entry would reach the device.
        GuiLog::warn(QStringLiteral("q_route_table: crosspoint input %1 output %2 outside the 8 x 8 matrix refused")
                         .arg(c)
                         .arg(r));
        return;
    }
    m_status[c][r] = flag;
    update();
}

void q_route_table::setInputCount(uint32_t n)
{
    m_activeInputs = n;
    update();
}

void q_route_table::setOutputCount(uint32_t n)
{
    m_activeOutputs = n;
    update();
}

void q_route_table::set_title_text_color(const QColor& c)
{
    m_titleTextColor = c;
    update();
}
void q_route_table::set_block_color(const QColor& c)
{
    m_blockColor = c;
    update();
}
void q_route_table::set_block_pressed_color(const QColor& c)
{
    m_blockPressedColor = c;
    update();
}

QRectF q_route_table::cellRect(uint32_t c, uint32_t r) const
{
    return m_cellRects.value(c).value(r);
}

void q_route_table::paintEvent(QPaintEvent*)
{
    const double w = width();
    const double h = height();
    m_cellWidth = w / (m_inputCount + 1);
    m_cellHeight = h / (m_outputCount + 1);
    m_resetRect = QRectF(0, 0, m_cellWidth - 2, m_cellHeight);
    m_matrixRect = QRectF(m_resetRect.bottomRight(), QPointF(w - 1, h - 1));

    m_canvas = QPixmap(size());
    m_canvas.fill(Qt::transparent);
    {
        QPainter p(&m_canvas);
        p.setRenderHint(QPainter::Antialiasing);

        p.setPen(QPen(Qt::black, 1));
        p.setBrush(greySteps(m_resetRect, 78));
        p.drawRoundedRect(m_resetRect, 6, 6);
        QFont resetFont = p.font();
        resetFont.setPixelSize(std::max(1, int(m_cellHeight / 2)));
        resetFont.setItalic(true);
        p.setFont(resetFont);
        p.setPen(m_resetPressed ? m_resetHeldColor : m_titleTextColor);
        p.drawText(m_resetRect, Qt::AlignCenter, QStringLiteral("Reset"));

        paintHeaders(p);

        p.setPen(QColor(60, 60, 60));
        p.setBrush(QColor(60, 60, 60));
        p.drawRect(m_matrixRect);

        const QPointF origin = m_matrixRect.topLeft();
        for (uint32_t c = 0; c < m_inputCount; ++c) {
            for (uint32_t r = 0; r < m_outputCount; ++r) {
                const QRectF cell(origin.x() + c * m_cellWidth + 1, origin.y() + r * m_cellHeight + 1, m_cellWidth - 2,
                                  m_cellHeight - 2);
                if (!active(c, r)) {
                    p.setBrush(QColor(15, 15, 15));
                } else if (m_status.value(c).value(r)) {
                    QColor on = inputColor(c);
                    on.setAlpha(130);
                    p.setBrush(on);
                } else {
                    p.setBrush(greySteps(cell, 48));
                }
                p.setPen(QPen(Qt::black, 1));
                p.drawRect(cell);
                m_cellRects[c][r] = cell;
            }
        }
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_canvas);
}

void q_route_table::paintHeaders(QPainter& p)
{
    QFont inFont = QApplication::font();
    inFont.setItalic(true);
    inFont.setHintingPreference(QFont::PreferFullHinting);
    p.setFont(inFont);
    for (uint32_t k = 1; k <= m_inputCount; ++k) {
        p.setPen(inputColor(k - 1));
        p.drawText(QRectF(k * m_cellWidth, 0, m_cellWidth - 2, m_cellHeight), Qt::AlignCenter,
                   QStringLiteral("%1").arg(QChar('A' + int(k) - 1)));
    }
    QFont outFont = inFont;
    if (outFont.pointSizeF() > 1)
        outFont.setPointSizeF(outFont.pointSizeF() - 1);
    p.setFont(outFont);
    p.setPen(m_titleTextColor);
    for (uint32_t k = 1; k <= m_outputCount; ++k)
        p.drawText(QRectF(0, k * m_cellHeight, m_cellWidth - 2, m_cellHeight), Qt::AlignCenter,
                   QStringLiteral("OUT%1").arg(k));
}

void q_route_table::mousePressEvent(QMouseEvent* event)
{
    const QPointF at = event->localPos();
    for (auto c = m_cellRects.cbegin(); c != m_cellRects.cend(); ++c) {
        for (auto r = c->cbegin(); r != c->cend(); ++r) {
            if (!r->contains(at))
                continue;
            if (!active(c.key(), r.key()))
                return; // a route the device lacks: no change, and nothing else sees the press
            bool& on = m_status[c.key()][r.key()];
            on = !on;
            emit sigStatusChanged(c.key(), r.key(), on);
            update();
        }
    }
    if (m_resetRect.contains(at)) {
        m_resetPressed = true;
        for (auto c = m_cellRects.cbegin(); c != m_cellRects.cend(); ++c)
            for (auto r = c->cbegin(); r != c->cend(); ++r)
                m_status[c.key()][r.key()] = false;
        // A to OUT1 and OUT5, B to OUT2 and OUT6, C and D likewise, active or not.
        for (uint32_t i = 0; i < 4; ++i) {
            m_status[i][i] = true;
            m_status[i][i + 4] = true;
        }
        update();
        emit sigReset();
    }
    QWidget::mousePressEvent(event);
}

void q_route_table::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_resetPressed) {
        m_resetPressed = false;
        update();
    }
    QWidget::mouseReleaseEvent(event);
}
