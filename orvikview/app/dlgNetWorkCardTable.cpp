// Network card and address chooser for the network search and the DHCP server.
#include "orvikview/app/dlgNetWorkCardTable.h"

#include "orvikview/app/DialogFrame.h"

#include <QFrame>
#include <QGridLayout>
#include <QHeaderView>
#include <QTableWidget>

// Lets the user pick a network card and address by double-clicking a table row. setCards() fills
// one row per address, repeating the card name, and onCellDoubleClicked() sends that row's texts
// out through onsigCard and closes the dialog.
dlgNetWorkCardTable::dlgNetWorkCardTable(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("dlgNetWorkCardTable"));
    resize(576, 434);
    QFrame* frame = makeDialogFrame(this);
    auto* grid = new QGridLayout(frame);
    grid->setObjectName(QStringLiteral("gridLayout_2"));
    grid->setSpacing(0);
    grid->setContentsMargins(0, 0, 0, 0);
    m_table = new QTableWidget(frame);
    m_table->setObjectName(QStringLiteral("tableWidget"));
    grid->addWidget(m_table, 0, 0, 1, 1);

    setWindowTitle(QStringLiteral("Ip Address Table"));
    Qt::WindowFlags flags = windowFlags() | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint;
    flags &= ~Qt::WindowContextHelpButtonHint;
    setWindowFlags(flags);

    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    connect(m_table, &QTableWidget::cellDoubleClicked, this, &dlgNetWorkCardTable::onCellDoubleClicked);
}

void dlgNetWorkCardTable::setCards(const QMap<QString, std::set<QString>>& cards)
{
    // clear() drops the header labels along with the items, so the labels have to be set again
    // after it.
    m_table->clear();
    m_table->setRowCount(kRows);
    m_table->setColumnCount(2);
    m_table->setHorizontalHeaderLabels({QStringLiteral("Network Card"), QStringLiteral("Ip Address")});
    int row = 0;
    // Both loops test the row limit: the inner one stops in the middle of a card's addresses, the
    // outer one before the next card. Entries beyond kRows are not shown.
    for (auto it = cards.cbegin(); it != cards.cend() && row < kRows; ++it) {
        for (const QString& ip : it.value()) {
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
    // Rows past the last address have no items, so item() returns null there; a double click on
    // such a row closes the dialog without a signal.
    const QTableWidgetItem* card = m_table->item(row, 0);
    if (card != nullptr && !card->text().isEmpty()) {
        const QTableWidgetItem* ip = m_table->item(row, 1);
        emit onsigCard(card->text(), ip != nullptr ? ip->text() : QString());
    }
    close();
}
