// Records of the project page's items and the device-type drag payload.
#include "orvikview/project/GuiKey.h"

#include <QDataStream>
#include <QIODevice>

namespace GuiKey {

void registerMetaTypes()
{
    // The initialiser of a local static runs once, even with several threads calling, so later
    // calls cost only a check.
    static const bool g_done = [] {
        qRegisterMetaType<mtypePair>("GuiKey::mtypePair");
        qRegisterMetaType<treeNodeData>("GuiKey::treeNodeData");
        qRegisterMetaType<xitemData>("GuiKey::xitemData");
        return true;
    }();
    (void)g_done;
}

QByteArray encodeTypePair(const mtypePair& pair)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // Both readers set the same stream version; changing it in one place alone could make the
    // bytes unreadable.
    out.setVersion(QDataStream::Qt_5_12);
    out << pair.ty1 << pair.ty2;
    return bytes;
}

mtypePair decodeTypePair(const QByteArray& bytes)
{
    mtypePair pair;
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_5_12);
    in >> pair.ty1;
    if (in.status() == QDataStream::Ok)
        in >> pair.ty2;
    return pair;
}

bool readTypePair(const QByteArray& bytes, mtypePair& pair)
{
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_5_12);
    // Reading into a local leaves the caller's pair untouched on failure. The stream keeps its
    // first error, so one status check covers both reads.
    mtypePair read;
    in >> read.ty1 >> read.ty2;
    if (in.status() != QDataStream::Ok || !in.atEnd())
        return false;
    pair = read;
    return true;
}

} // namespace GuiKey
