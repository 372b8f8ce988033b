// Preset slot chooser: a table of a device's presets; a double-clicked row is the choice.
#pragma once

#include <QDialog>
#include <QList>
#include <QString>

class QTableWidget;

class dlgPresetTable : public QDialog
{
    Q_OBJECT

public:
    explicit dlgPresetTable(QWidget* parent = nullptr);

    // Refills the table: row i is preset number i + 1 named names[i] ("NULL": empty slot).
    void setPresets(const QList<QString>& names);
    // Shows only the empty slots, or only the used ones; the title gives how many are shown.
    void showEmptySlots();
    void showUsedSlots();
    // Clears the result, then runs modally.
    void run();

    QTableWidget* table() const { return m_table; }

    // Result of the last run, read by the caller: preset number is selectedRow + 1.
    int selectedRow = -1;
    bool selected = false;

private:
    void showSlots(bool empty);

    QTableWidget* m_table = nullptr;
};
