// Painted route table of network-audio streams (senders, rows) to speaker processors (receivers,
// columns): devices expand to one row or column per channel, and a click on the crossing of two
// channels links or unlinks them.
#pragma once

#include "orvikview/app/kit/LinkMetaTypes.h"
#include "orvikview/views/RectOrder.h"

#include <QDialog>
#include <QList>
#include <QPixmap>
#include <QRectF>
#include <QRegion>
#include <QString>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Ui {
class dlgDevRouteTbl;
}

class dlgDevRouteTbl : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kMaxChannels = 64;

    // One sender or receiver.
    struct device_info {
        bool open = false;     // its device-pair cells show "-" instead of "+"
        bool expanded = false; // shows its channel rows or columns
        int channelCount = 0;
        QRectF headerRect;       // as last laid out for a paint
        QList<QRectF> pairCells; // as last laid out for a paint
        std::string id;          // device address
        std::string name;
    };
    using device_ptr = std::shared_ptr<device_info>;
    using DeviceMap = std::map<std::string, device_ptr>;

    struct link_cell {
        bool linked = false;
        QRectF rect; // as last laid out for a paint
    };
    // sender id -> sender channel -> receiver id -> receiver channel.
    using LinkMap = std::map<std::string, std::map<int, std::map<std::string, std::map<int, link_cell>>>>;

    struct crossing {
        std::string sender;
        std::string receiver;
        int senderChannel = 0;
        int receiverChannel = 0;
    };

    // --- construction ---
    explicit dlgDevRouteTbl(QWidget* parent = nullptr);
    ~dlgDevRouteTbl() override;

    // --- devices (never removed; channel counts kept within 0..64, a known id keeps its first) ---
    // A known id with a name is renamed and repainted; with an empty name nothing changes.
    void addReceiver(const std::string& id, const std::string& name, int channelCount);
    void addSender(const std::string& id, const std::string& name, int channelCount);
    // Stores the link and repaints; emits nothing.
    void setLink(const std::string& senderId, const std::string& receiverId, int senderChannel, int receiverChannel,
                 bool flag);

    // --- accessors ---
    bool isLinked(const std::string& senderId, int senderChannel, const std::string& receiverId,
                  int receiverChannel) const;
    const DeviceMap& senders() const { return m_senders; }
    const DeviceMap& receivers() const { return m_receivers; }
    const LinkMap& links() const { return m_links; }
    // The channel crossings as last laid out for a paint, by rectangle.
    const std::map<QRectF, crossing, RectOrder>& cells() const;
    QRectF cornerRect() const { return m_cornerRect; }
    bool cornerHovered() const { return m_cornerHovered; }
    bool allExpanded() const { return m_allExpanded; }
    int headerSize() const { return m_headerSize; }
    int cellSize() const { return m_cellSize; }

    // Header texts: "+  name" (or "-" when expanded; "Unknown AES67" for no name) for a sender;
    // the sign, a line break and the name broken after every third character for a receiver.
    static QString senderHeaderText(const device_info& d);
    static QString receiverHeaderText(const device_info& d);

signals:
    void onsig_linkbox_changed(std::string sender_addr, std::string recver_addr, int s_ch, int r_ch, bool flag);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    // One row (a sender or one of its channels) or one column (a receiver or one of its channels)
    // of the table. Rows and columns are cellSize apart from headerSize on, so a pixel finds its
    // line by division.
    struct line_info {
        device_info* device = nullptr;
        int block = 0;    // the device's position among its side
        int channel = -1; // -1 for the device's header line
    };

    void addDevice(DeviceMap& devices, const char* side, const std::string& id, const std::string& name,
                   int channelCount);
    bool pressCorner(const QPointF& at);
    bool pressHeader(const QPointF& at);
    bool pressPair(const QPointF& at);
    bool pressCrossing(const QPointF& at);

    // Geometry, hit maps and open marks from the devices and their expansion; run by the paint
    // after anything that moves lines (a device added, expanded or collapsed).
    void relayout();
    void invalidateLayout();
    // Repaints one area of the canvas as a full paint would: every item whose ink reaches the area
    // is drawn again, in the order of the full paint, clipped to the area.
    void paintArea(QPainter& p, const QRect& area);
    void paintGridCell(QPainter& p, int row, int column);
    // Marks the canvas pixels an item at r touches as stale and asks for their repaint only.
    void repaintItem(const QRectF& r);
    // Where the corner's square, diagonal and texts can leave ink, for the font they are drawn in.
    QRectF cornerInk(const QFont& font) const;

    // Half-open ranges of lines whose cells meet [from, to) along one axis.
    static std::pair<int, int> linesIn(double from, double to, int origin, int step, int count);

    Ui::dlgDevRouteTbl* m_ui;
    QPixmap m_canvas;
    bool m_cornerHovered = false;
    bool m_allExpanded = false;
    int m_headerSize = 150;
    int m_cellSize = 35;
    QRectF m_cornerRect{0, 0, 150, 150};
    DeviceMap m_senders;
    DeviceMap m_receivers;
    LinkMap m_links;
    // Built from the layout when asked for: the table itself finds its cells by division.
    mutable std::map<QRectF, crossing, RectOrder> m_cells;
    mutable bool m_cellsStale = true;

    // Layout of the last relayout; the canvas holds its picture.
    bool m_layoutDirty = true;
    std::vector<line_info> m_rows;
    std::vector<line_info> m_columns;
    std::vector<int> m_rowBlockStart;    // first row of each sender, then the row count
    std::vector<int> m_columnBlockStart; // first column of each receiver, then the column count
    std::vector<char> m_pairOpen;        // per sender x receiver: the pair cell shows "-"
    std::vector<link_cell*> m_gridLinks; // per row x column: the crossing's link, else null
    bool m_canvasValid = false;
    QRectF m_cornerInk{0, 0, 150, 150};
    QRegion m_stale; // canvas pixels to paint again before the next blit
};
