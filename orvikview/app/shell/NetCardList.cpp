// The network cards offered for the network search (QNetworkInterface).
#include "orvikview/app/shell/NetCardList.h"

#include <QNetworkInterface>

// Lists the IPv4 addresses of usable network cards and recognises link-local ones. System
// interfaces are first copied into plain entries, so the filtering rules work without touching the
// system.
NetCardMap ipv4CardList(const QList<NetCardEntry>& interfaces)
{
    NetCardMap cards;
    for (const NetCardEntry& card : interfaces) {
        if (card.loopback || !card.up)
            continue;
        for (const QHostAddress& address : card.addresses) {
            // The map entry is created by the first IPv4 address, so a card without one is left
            // out. Cards sharing a name are merged, and the set drops duplicates.
            if (address.protocol() == QAbstractSocket::IPv4Protocol)
                cards[card.name].insert(address.toString());
        }
    }
    return cards;
}

NetCardMap listIpv4Interfaces()
{
    QList<NetCardEntry> entries;
    const auto all = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& nic : all) {
        NetCardEntry entry;
        entry.name = nic.humanReadableName();
        entry.up = nic.flags().testFlag(QNetworkInterface::IsUp);
        entry.loopback = nic.flags().testFlag(QNetworkInterface::IsLoopBack);
        const auto addressEntries = nic.addressEntries();
        for (const QNetworkAddressEntry& a : addressEntries)
            entry.addresses << a.ip();
        entries << entry;
    }
    return ipv4CardList(entries);
}

bool isApipaAddress(const QString& dotted)
{
    QHostAddress address;
    if (!address.setAddress(dotted.trimmed()) || address.protocol() != QAbstractSocket::IPv4Protocol)
        return false;
    return address.isInSubnet(QHostAddress(QStringLiteral("169.254.0.0")), 16);
}
