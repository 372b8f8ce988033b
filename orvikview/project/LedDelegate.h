// Item delegate of the project tree: a blinking state LED at the right end of every device row.
#pragma once

#include <QColor>
#include <QRect>
#include <QStyledItemDelegate>

#include <cstdint>

class LedDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit LedDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    bool blinkPhase() const { return m_blink; }
    void setBlinkPhase(bool bright) { m_blink = bright; }

    // Colour of a device state in a blink phase: red, yellow, green for 0, 1, 2 (bright or
    // dark), grey for any other state in both phases.
    static QColor ledColor(uint8_t stat, bool bright);
    // The LED's square at the right end of a row.
    static QRect ledRect(const QRect& row);

private:
    // True when all that is to be painted of this row lies inside its LED's column (a blink).
    static bool onlyLedExposed(const QPainter* painter, const QRect& row, const QRect& ledColumn);
    void paintLed(QPainter* painter, const QRect& led, uint8_t stat) const;

    bool m_blink = false;
};
