// Records the project page hangs on its tree items and canvas items, and the drag payload of a
// device type. All sit under one role / data key and travel in QVariants.
#pragma once

#include "common/kyv/dev_headers.h"

#include <QByteArray>
#include <QMetaType>
#include <QString>
#include <QtCore/qnamespace.h>

class QTreeWidgetItem;
class xImageTextItem;

namespace GuiKey {

// Role of the tree items' data and key of the canvas items' data.
constexpr int dataRole = Qt::UserRole + 1;

// A device kind: family word and model word.
struct mtypePair {
    QString ty1;
    QString ty2;
};

// On a device's project-tree item: its canvas icon and its header.
struct treeNodeData {
    xImageTextItem* item = nullptr;
    kyv::devheader_ptr header;
};

// On a device's canvas icon: its project-tree item and the same header.
struct xitemData {
    QTreeWidgetItem* item = nullptr;
    kyv::devheader_ptr header;
};

// Registers the three records under their own names; safe to call often.
void registerMetaTypes();

// The drag bytes: ty1 then ty2 as QStrings in a Qt 5.12 data stream (big-endian).
QByteArray encodeTypePair(const mtypePair& pair);
// Reads the two strings back; short or corrupt bytes give empty strings where they fail.
mtypePair decodeTypePair(const QByteArray& bytes);
// The same, for bytes from anywhere (a drop from another program): true only when both strings
// were read whole and nothing follows them.
bool readTypePair(const QByteArray& bytes, mtypePair& pair);

} // namespace GuiKey

Q_DECLARE_METATYPE(GuiKey::mtypePair)
Q_DECLARE_METATYPE(GuiKey::treeNodeData)
Q_DECLARE_METATYPE(GuiKey::xitemData)
