// Preset slot chooser.
#include "orvikview/app/kit/dlgPresetTable.h"

#include "orvikview/app/kit/DialogFrame.h"

#include <QHeaderView>
#include <QTableWidget>

namespace {
// Shows a device's presets as numbered rows and records which one was double-clicked. The owner
// fills the table with setPresets, may narrow it to empty or used slots, then calls run() and
// reads selected and selectedRow. Filtering hides rows without removing them, so a row index still
// maps to the same preset number.
const char* const kEmptySlot = "NULL";
}

dlgPresetTable::dlgPresetTable(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("dlgPresetTable"));
    resize(423, 456);
    m_table = makeDialogTable(this);

    setWindowTitle(QStringLiteral("Preset List"));
    setDialogButtons(this, Qt::WindowMinimizeButtonHint | Qt::WindowContextHelpButtonHint);

    m_table->verticalHeader()->setVisible(false);
    connect(m_table, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
        selectedRow = row;
        selected = true;
        close();
    });
}

void dlgPresetTable::setPresets(const QList<QString>& names)
{
    selectedRow = -1;
    m_table->clear();
    m_table->setRowCount(names.size());
    m_table->setColumnCount(2);
    m_table->setHorizontalHeaderLabels({QStringLiteral("Preset No"), QStringLiteral("Name")});
    for (int i = 0; i < names.size(); ++i) {
        m_table->setItem(i, 0, new QTableWidgetItem(QString::number(i + 1)));
        m_table->setItem(i, 1, new QTableWidgetItem(names[i]));
        // A row hidden by an earlier filter would stay hidden after a refill, because setRowCount
        // keeps the state of existing rows.
        m_table->setRowHidden(i, false);
    }
}

void dlgPresetTable::showSlots(bool empty)
{
    int shown = 0;
    for (int row = 0; row < m_table->rowCount(); ++row) {
        const QTableWidgetItem* name = m_table->item(row, 1);
        // Only the exact text NULL marks an empty slot; a blank name or a missing item counts as
        // used.
        const bool isEmpty = name != nullptr && name->text() == QLatin1String(kEmptySlot);
        const bool show = (isEmpty == empty);
        m_table->setRowHidden(row, !show);
        if (show)
            ++shown;
    }
    setWindowTitle(QStringLiteral("Preset List. Quantity=%1").arg(shown));
}

void dlgPresetTable::showEmptySlots()
{
    showSlots(true);
}

void dlgPresetTable::showUsedSlots()
{
    showSlots(false);
}

void dlgPresetTable::run()
{
    // Reset first, so closing the dialog without a double-click leaves -1 and false instead of the
    // previous choice.
    selectedRow = -1;
    selected = false;
    exec();
}
