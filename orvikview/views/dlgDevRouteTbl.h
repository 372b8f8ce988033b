// Painted route table of network-audio streams (senders, rows) to speaker processors (receivers,
// columns): devices expand to one row or column per channel, and a click on the crossing of two
// channels links or unlinks them.
#pragma once

#include "orvikview/app/link/LinkMetaTypes.h"
#include "orvikview/views/RectOrder.h"

#include <QDialog>
#include <QList>
#include <QPixmap>
#include <QRectF>
#include <QString>

#include <map>
#include <memory>
#include <string>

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
        QRectF headerRect;       // as last painted
        QList<QRectF> pairCells; // as last painted
        std::string id;          // device address
        std::string name;
    };
    using device_ptr = std::shared_ptr<device_info>;
    using DeviceMap = std::map<std::string, device_ptr>;

    struct link_cell {
        bool linked = false;
        QRectF rect; // as last painted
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
    const std::map<QRectF, crossing, RectOrder>& cells() const { return m_cells; }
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
    void addDevice(DeviceMap& devices, const char* side, const std::string& id, const std::string& name,
                   int channelCount);
    bool pressCorner(const QPointF& at);
    bool pressHeader(const QPointF& at);
    bool pressPair(const QPointF& at);
    bool pressCrossing(const QPointF& at);
    void paintCrossings(QPainter& p);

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
    std::map<QRectF, crossing, RectOrder> m_cells;
};
