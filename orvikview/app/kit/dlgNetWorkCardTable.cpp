// Network card and address chooser for the network search and the DHCP server.
#include "orvikview/app/kit/dlgNetWorkCardTable.h"

#include "orvikview/app/kit/DialogFrame.h"

#include <QTableWidget>

// Lists network cards with their addresses and hands a double-clicked pair to the owner through
// onsigCard. setCards may be called again, as it starts by clearing the table. The choice travels
// by the signal alone, so the owner has to be connected before the double-click.
dlgNetWorkCardTable::dlgNetWorkCardTable(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("dlgNetWorkCardTable"));
    resize(576, 434);
    m_table = makeDialogTable(this);

    setWindowTitle(QStringLiteral("Ip Address Table"));
    setDialogButtons(this, Qt::WindowContextHelpButtonHint);

    connect(m_table, &QTableWidget::cellDoubleClicked, this, &dlgNetWorkCardTable::onCellDoubleClicked);
}

void dlgNetWorkCardTable::setCards(const QMap<QString, std::set<QString>>& cards)
{
    m_table->clear();
    // The table keeps all 50 rows: with three addresses, rows 3 to 49 have no items, which is why
    // onCellDoubleClicked tests for null.
    m_table->setRowCount(kRows);
    m_table->setColumnCount(2);
    m_table->setHorizontalHeaderLabels({QStringLiteral("Network Card"), QStringLiteral("Ip Address")});
    int row = 0;
    for (auto it = cards.cbegin(); it != cards.cend() && row < kRows; ++it) {
        for (const QString& ip : it.value()) {
            // The outer test runs only between cards, so one card with many addresses has to be
            // stopped here.
            if (row >= kRows)
                break;
            m_table->setItem(row, 0, new QTableWidgetItem(it.key()));
            m_table->setItem(row, 1, new QTableWidgetItem(ip));
            ++row;
        }
    }
}

void dlgNetWorkCardTable::onCellDoubleClicked(int row, int)
{
    const QTableWidgetItem* card = m_table->item(row, 0);
    if (card != nullptr && !card->text().isEmpty()) {
        const QTableWidgetItem* ip = m_table->item(row, 1);
        emit onsigCard(card->text(), ip != nullptr ? ip->text() : QString());
    }
    close();
}
