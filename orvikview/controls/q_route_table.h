// Painted 8 x 8 input-to-output routing matrix with a "Reset" cell; counts from 0.
#pragma once

#include <QColor>
#include <QMap>
#include <QPixmap>
#include <QRectF>
#include <QWidget>

#include <cstdint>

class q_route_table : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QColor title_text_color READ title_text_color WRITE set_title_text_color)
    Q_PROPERTY(QColor block_color READ block_color WRITE set_block_color)
    Q_PROPERTY(QColor block_pressed_color READ block_pressed_color WRITE set_block_pressed_color)

public:
    using StatusMap = QMap<uint32_t, QMap<uint32_t, bool>>; // input -> output -> switched on

    static constexpr uint32_t kInputs = 8;
    static constexpr uint32_t kOutputs = 8;

    explicit q_route_table(QWidget* parent = nullptr);

    // Setters store and repaint; none emits. A crosspoint past the 8 x 8 matrix is refused.
    void setStatus(uint32_t c, uint32_t r, bool flag);
    uint32_t inputCount() const { return m_activeInputs; }
    void setInputCount(uint32_t n);
    uint32_t outputCount() const { return m_activeOutputs; }
    void setOutputCount(uint32_t n);
    const StatusMap& statusMap() const { return m_status; }

    QColor title_text_color() const { return m_titleTextColor; }
    void set_title_text_color(const QColor& c);
    QColor block_color() const { return m_blockColor; }
    void set_block_color(const QColor& c);
    QColor block_pressed_color() const { return m_blockPressedColor; }
    void set_block_pressed_color(const QColor& c);

    // Colour of input 0..7 (A..H), shared by every matrix.
    static QColor inputColor(uint32_t input);

    // Geometry of the last paint (empty before it).
    QRectF resetRect() const { return m_resetRect; }
    QRectF cellRect(uint32_t c, uint32_t r) const;
    bool resetHeld() const { return m_resetPressed; }

signals:
    void sigStatusChanged(uint32_t c, uint32_t r, bool flag);
    void sigReset();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool active(uint32_t c, uint32_t r) const { return c < m_activeInputs && r < m_activeOutputs; }
    void paintHeaders(QPainter& p);

    bool m_resetPressed = false;
    uint32_t m_activeInputs = 2;
    uint32_t m_activeOutputs = 6;
    uint32_t m_outputCount = kOutputs;
    uint32_t m_inputCount = kInputs;
    double m_cellHeight = 0;
    double m_cellWidth = 0;
    QRectF m_matrixRect;
    QRectF m_resetRect;
    QMap<uint32_t, QMap<uint32_t, QRectF>> m_cellRects; // input -> output -> rectangle
    StatusMap m_status;
    QPixmap m_canvas;
    QColor m_titleTextColor{255, 255, 255};
    QColor m_blockColor{50, 50, 50};         // stored for style sheets; painting does not use it
    QColor m_blockPressedColor{119, 119, 0}; // likewise
    QColor m_resetHeldColor{0, 255, 0};
};
