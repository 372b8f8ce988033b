// Submenu whose entries are keyed by text: one entry per key, kept in key order.
#pragma once

#include <QString>

#include <map>

class QAction;
class QMenu;

class KeyedMenu
{
public:
    // --- construction ---
    explicit KeyedMenu(QMenu* menu = nullptr) : m_menu(menu) {}

    // The entry's text for a key: "&" is doubled so it is no mnemonic.
    static QString menuText(const QString& key);

    // --- accessors ---
    QMenu* menu() const { return m_menu; }

    // --- operations ---
    // Adds an entry for the key (its data holds the key) at its place in plain text order, so
    // the menu reads the same whichever backend announced first; null when the key is there.
    QAction* add(const QString& key);

private:
    QMenu* m_menu;
    std::map<QString, QAction*> m_entries; // the index: a new key costs a lookup, not a walk
};
