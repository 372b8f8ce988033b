// Submenu whose entries are keyed by text: one entry per key, kept in key order.
#include "orvikview/app/shell/KeyedMenu.h"

#include <QAction>
#include <QMenu>

#include <iterator>

QString KeyedMenu::menuText(const QString& key)
{
    QString escaped = key;
    escaped.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return escaped;
}

QAction* KeyedMenu::add(const QString& key)
{
    const auto [it, inserted] = m_entries.emplace(key, nullptr);
    if (!inserted)
        return nullptr;
    const auto next = std::next(it);
    auto* action = new QAction(menuText(key), m_menu);
    action->setData(key);
    m_menu->insertAction(next == m_entries.end() ? nullptr : next->second, action);
    it->second = action;
    return action;
}
