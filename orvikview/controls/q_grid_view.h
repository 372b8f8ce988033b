// Painted grid that assigns members (columns) to groups (rows), counted from 1.
#pragma once

#include <QColor>
#include <QMap>
#include <QPixmap>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <set>

class q_grid_view : public QWidget
{
    Q_OBJECT

public:
    // One cell; group is the row number while the column's member belongs to this row's group.
    struct Cell {
        int row = 0;
        int column = 0;
        int group = -1; // 0 in the corner cell
        QRectF rect;    // set at paint time
        QColor colour = Qt::transparent;
    };

    explicit q_grid_view(QWidget* parent = nullptr);

    // Rebuilds the grid for n members and n groups, each member alone in its own group. No
    // repaint of its own. A negative n is refused with a log line.
    void setCount(int n);
    int count() const { return m_count; }
    // The group holding the member, or -1.
    int groupOf(int member) const;
    std::set<int32_t> membersOf(int gid) const;

    // The header prefix takes effect at the next paint; the colours repaint.
    void setPrefix(const QString& prefix) { m_prefix = prefix; }
    QString prefix() const { return m_prefix; }
    void setBackgroundColor(const QColor& c);
    void setPenColor(const QColor& c);

    // The rectangle of a cell at the last paint (empty before it or for no such cell).
    QRectF cellRect(int row, int column) const;

signals:
    void sig_group_changed(int32_t chaidx, int32_t oldG, int32_t newG);

public slots:
    // Moves the members into group gid; emits nothing. Numbers from line-array files: a gid
    // outside 1..n refuses the call, members outside 1..n are skipped, each with a log line.
    void slot_group_changed(int32_t gid, std::set<int32_t> members);
    // Every member back alone in its own group; emits nothing.
    void slot_reset();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void resetGroups();

    QPixmap m_canvas;
    int m_count = 0;
    QMap<int, QMap<int, Cell>> m_cells; // row -> column -> cell, rows and columns 0..n
    QString m_prefix = QStringLiteral("IN");
    QColor m_backgroundColor = Qt::transparent;
    QColor m_penColor = Qt::transparent;
};
