// The network cards offered for the network search: card names with their IPv4 addresses.
#pragma once

#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QString>

#include <functional>
#include <set>

// Human-readable card name -> dotted IPv4 addresses, both in plain text order.
using NetCardMap = QMap<QString, std::set<QString>>;
// Where the main window gets the list; tests hand in their own.
using NetCardProvider = std::function<NetCardMap()>;

// What the list needs of one interface of the system.
struct NetCardEntry {
    QString name;
    bool up = false;
    bool loopback = false;
    QList<QHostAddress> addresses;
};

// Skips loopback cards and cards that are down; keeps IPv4 addresses only.
NetCardMap ipv4CardList(const QList<NetCardEntry>& interfaces);

// The system's cards through QNetworkInterface.
NetCardMap listIpv4Interfaces();

// True for an address of the link-local range 169.254.0.0/16 (APIPA), which cannot serve DHCP.
bool isApipaAddress(const QString& dotted);
