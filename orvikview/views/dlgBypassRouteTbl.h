// Painted table of one device side: per channel (row) and processing block (column) whether the
// block is active or bypassed; a click flips one block.
#pragma once

#include "orvikview/views/RectOrder.h"

#include <QDialog>
#include <QMap>
#include <QPixmap>
#include <QRectF>
#include <QString>

#include <cstdint>
#include <map>
#include <utility>

namespace Ui {
class dlgBypassRouteTbl;
}

class dlgBypassRouteTbl : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kHeaderWidth = 85;
    static constexpr int kCellWidth = 85;
    static constexpr int kCellHeight = 30;

    // --- construction ---
    explicit dlgBypassRouteTbl(QWidget* parent = nullptr);
    ~dlgBypassRouteTbl() override;

    // --- settings (the pages set these right after construction) ---
    void setChannelCount(int n);
    int channelCount() const { return m_channelCount; }
    // Row labels "In1", "In2" ... when true, "Out1" ... when false.
    void setInput(bool isInput) { m_isInput = isInput; }
    bool isInput() const { return m_isInput; }

    // --- blocks ("rows" to the pages, drawn as columns in ascending id) ---
    void setRows(const QMap<int, QString>& names);
    // No repaint: the next paint shows it.
    void setRowName(int blockId, const QString& name);
    const std::map<int, QString>& blocks() const { return m_blocks; }

    // --- states ---
    void setCell(int channel, int blockId, bool bypassed);
    // False when never set; adds no entry.
    bool isBypassed(int channel, int blockId) const;
    bool hasState(int channel, int blockId) const;

    // Cell rectangles of the last paint with (channel, block id).
    const std::map<QRectF, std::pair<int, int>, RectOrder>& cells() const { return m_cells; }
    static QRectF cellRect(int channel, int column);
    // Header column and row plus one cell per channel and block.
    QSize tableSize() const;

signals:
    void onsig_bypass_changed(int32_t chaidx, int32_t fid, bool flag);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void fitToTable();

    Ui::dlgBypassRouteTbl* m_ui;
    int m_channelCount = 8;
    bool m_isInput = true;
    std::map<int, QString> m_blocks;
    std::map<int, std::map<int, bool>> m_states;
    std::map<QRectF, std::pair<int, int>, RectOrder> m_cells;
    QPixmap m_canvas;
};
