// Network card and address chooser for the network search and the DHCP server.
#pragma once

#include <QDialog>
#include <QMap>
#include <QString>

#include <set>

class QTableWidget;

class dlgNetWorkCardTable : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kRows = 50;

    explicit dlgNetWorkCardTable(QWidget* parent = nullptr);

    // One row per (card, address), cards in key order, addresses ascending; at most kRows.
    void setCards(const QMap<QString, std::set<QString>>& cards);

    QTableWidget* table() const { return m_table; }

signals:
    // A row with a card was double-clicked.
    void onsigCard(QString card, QString ip);

private:
    void onCellDoubleClicked(int row, int column);

    QTableWidget* m_table = nullptr;
};
