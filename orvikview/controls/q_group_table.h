// Painted table that assigns device channels (columns) to groups (rows); every channel in one group.
#pragma once

#include <QColor>
#include <QMap>
#include <QPixmap>
#include <QRectF>
#include <QSet>
#include <QWidget>

#include <cstdint>
#include <set>
#include <vector>

// Group colours 1 to 9, shared by every table and the LN page; refilled by each table's
// constructor. Read-only: a lookup of a missing id never adds one (use groupColor for 10..32).
extern const QMap<int, QColor>& groupPalette;

// The colour of a group id: 1..9 from groupPalette, 10..32 fixed and distinct colours of their
// own, an invalid colour for anything else. Paint and the device pages both use it.
QColor groupColor(int gid);

class q_group_table : public QWidget
{
    Q_OBJECT

public:
    // A channel cell of the last paint, for hit tests.
    struct Hit {
        QRectF rect;
        int group = 0;
        int channel = 0;
    };

    static constexpr int kMaxCount = 32;

    explicit q_group_table(QWidget* parent = nullptr);

    // Channels and groups shown, kept within 0..32.
    void setCount(int n);
    int count() const { return m_count; }
    // Lookups count from 1 and never add entries.
    std::set<int> sameGroupMembers(int channel) const;
    std::set<int> membersOf(int gid) const;
    int groupOf(int channel) const { return m_channelGroup.value(channel, 0); }
    void setInMode(bool on) { m_inMode = on; }
    bool inMode() const { return m_inMode; }
    int cellWidth() const { return m_cellWidth; }
    int cellHeight() const { return m_cellHeight; }

    const std::vector<Hit>& hits() const { return m_hits; }
    // Column header: "INA", "INB" ... for inputs, "OUT1", "OUT2" ... for outputs.
    static QString columnHeader(int column, bool inMode);

signals:
    // Channel and groups from 0: channel 0 is column 1, group 0 is G1.
    void sig_group_changed(int32_t chaidx, int32_t oldG, int32_t newG);

public slots:
    // Channels and group from 0, as the device stores them; a gid outside 0..31 refuses the
    // call, channels outside 0..31 are skipped, each with a log line. Emits nothing.
    void slot_group_changed(int32_t gid, QSet<int32_t> members);
    void slot_reset();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void moveChannel(int channel, int group);
    QRectF cell(int row, int column) const;

    QPixmap m_canvas;
    bool m_inMode = true;
    int m_maxCount = kMaxCount;
    int m_count = 8;
    int m_cellWidth = 45;
    int m_cellHeight = 22;
    QColor m_cellColor{60, 60, 60};
    QColor m_textColor{180, 180, 180};
    std::vector<Hit> m_hits;
    QMap<int, QSet<int>> m_groupMembers; // group (from 1) -> its channels (from 1)
    QMap<int, int> m_channelGroup;       // channel (from 1) -> its group (from 1)
};
