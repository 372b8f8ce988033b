// Delay block of a device page.
#include "orvikview/views/viewDelay.h"

#include "ui_viewDelay.h"

#include <QVBoxLayout>

// Stacks one delay row per channel and passes each row's edits on with the channel's index. The
// rows are created once and kept in m_rows; later calls go to one row through row() or loop over
// all of them.
viewDelay::viewDelay(QWidget* parent) : QWidget(parent), m_ui(new Ui::viewDelay)
{
    registerVwDataTypes();
    m_ui->setupUi(this);
    auto* lay = new QVBoxLayout(m_ui->frame_delays);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(1);
    for (int i = 0; i < kRows; ++i) {
        auto* item = new viewDelayItem(m_ui->frame_delays);
        item->setTitle(rowTitle(i));
        item->setIndex(i);
        item->setFixedHeight(50);
        lay->addWidget(item);
        m_rows[i] = item;
        // The index is captured by value, so each row keeps reporting its own channel after the
        // loop has moved on.
        connect(item, &viewDelayItem::onSigDelayMsValue, this,
                [this, i](double ms, bool pressed) { emit onSigDelayMs(i, ms, pressed); });
    }
    // Takes up the spare height below, so the rows stay together at the top when some are hidden.
    lay->addStretch();
}

viewDelay::~viewDelay()
{
    delete m_ui;
}

// Index 2 reads "C" in input mode and "OUT3" in output mode.
QString viewDelay::rowTitle(int chaidx) const
{
    return m_inMode ? QString(QChar('A' + chaidx)) : QStringLiteral("OUT%1").arg(chaidx + 1);
}

// An index without a row gives null: the setters then do nothing and delayMs returns 0.0.
viewDelayItem* viewDelay::row(int chaidx) const
{
    const auto it = m_rows.find(chaidx);
    return it == m_rows.end() ? nullptr : it->second;
}

void viewDelay::setMaxMs(double ms)
{
    for (auto& [i, item] : m_rows)
        item->setMaxMs(ms);
}

void viewDelay::setDelayMs(int chaidx, double ms)
{
    if (viewDelayItem* r = row(chaidx))
        r->setDelayMs(ms);
}

double viewDelay::delayMs(int chaidx) const
{
    const viewDelayItem* r = row(chaidx);
    return r == nullptr ? 0.0 : r->delayMs();
}

void viewDelay::setBypass(int chaidx, bool flag)
{
    if (viewDelayItem* r = row(chaidx))
        r->setBypass(flag);
}

void viewDelay::setInMode(bool isin)
{
    // Stored before the loop because rowTitle reads it.
    m_inMode = isin;
    for (auto& [i, item] : m_rows)
        item->setTitle(rowTitle(i));
}

void viewDelay::setTitle(const QString& text)
{
    m_ui->label_title->setText(text);
}

void viewDelay::setEnglishUnits()
{
    for (auto& [i, item] : m_rows)
        item->setEnglishUnits();
}

void viewDelay::setChineseUnits()
{
    for (auto& [i, item] : m_rows)
        item->setChineseUnits();
}

// A count of 4 shows rows 0 to 3 and hides the rest. Hidden rows stay in m_rows and still take new
// values.
void viewDelay::setChannelCount(int count)
{
    for (auto& [i, item] : m_rows)
        item->setVisible(i < count);
}
