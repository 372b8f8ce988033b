// One band row of the PEQ view.
#include "orvikview/views/viewPeqItem.h"

#include "orvikview/app/kit/GuiLog.h"
#include "orvikview/controls/PeqTypeRules.h"
#include "orvikview/views/ViewsResources.h"
#include "orvikview/views/blockFrame.h"
#include "ui_viewPeqItem.h"

#include <QEvent>
#include <QIcon>

// The length comes from sizeof at compile time, less the terminating null, so "Peaking" gives 7.
// The argument must be a string literal; a pointer would give the size of the pointer.
#define PEQ_NAME(s)                                                                                                    \
    {                                                                                                                  \
        s, static_cast<int>(sizeof(s) - 1)                                                                             \
    }
// The position in the table is the type code, so the order is fixed: code 0 is Off, code 1 is
// Peaking, code 5 is BandPass.
const peqTypeName peqTypeNames[g_peqTypeCount] = {
    PEQ_NAME("Off"),     PEQ_NAME("Peaking"), PEQ_NAME("HiShelf"),
    PEQ_NAME("LoShelf"), PEQ_NAME("Notch"),   PEQ_NAME("BandPass"),
};
#undef PEQ_NAME
// setType indexes the name table with a code that only PeqTypeRules has checked, so both tables
// must have the same size.
static_assert(g_peqTypeCount == PeqTypeRules::kRowCount, "a name for every PEQ type");

namespace {

const QString g_iconGray = QStringLiteral(":/resource/menuicon/bypass-gray.png");
const QString g_iconLight = QStringLiteral(":/resource/menuicon/bypass-light.png");

// Does no range check of its own. setTypes compares the code with g_peqTypeCount first, and
// setType goes on only with a code that has a rule.
QString peqName(int code)
{
    return QString::fromLatin1(peqTypeNames[code].text, peqTypeNames[code].length);
}

} // namespace

viewPeqItem::viewPeqItem(QWidget* parent) : QWidget(parent), m_ui(new Ui::viewPeqItem)
{
    initViewsResources();
    registerVwDataTypes();
    m_ui->setupUi(this);
    // Fills the list before the connections below exist, so building the row reports no change.
    setTypes({0, 1, 2, 3, 4, 5});
    m_ui->label_q->hide();
    m_ui->label_hz->hide();
    m_ui->label_db->hide();

    m_ui->label_id->setFixedSize(18, 30);
    m_ui->pushButton_color_map->setFixedSize(20, 20);
    m_ui->pushButton_color_map->setIconSize(QSize(18, 18));
    m_ui->comboBox_filter->setFixedSize(90, 30);
    m_ui->doubleSpinBox_hz->setFixedSize(105, 30);
    m_ui->doubleSpinBox_db->setFixedSize(95, 30);
    m_ui->doubleSpinBox_Q->setFixedSize(90, 30);

    // The filter acts on the wheel over the list, on hover and press of the chip, and on focus
    // entering one of the three number boxes.
    for (QObject* o : {static_cast<QObject*>(m_ui->pushButton_color_map), static_cast<QObject*>(m_ui->doubleSpinBox_Q),
                       static_cast<QObject*>(m_ui->doubleSpinBox_hz), static_cast<QObject*>(m_ui->doubleSpinBox_db),
                       static_cast<QObject*>(m_ui->comboBox_filter)})
        o->installEventFilter(this);

    using Spin = void (QDoubleSpinBox::*)(double);
    // The typed member pointer selects the double overload where valueChanged also has a text one.
    const Spin changed = &QDoubleSpinBox::valueChanged;
    connect(m_ui->doubleSpinBox_Q, changed, this, &viewPeqItem::onValueChanged);
    connect(m_ui->doubleSpinBox_hz, changed, this, &viewPeqItem::onValueChanged);
    connect(m_ui->doubleSpinBox_db, changed, this, &viewPeqItem::onValueChanged);
    connect(m_ui->comboBox_filter, &QComboBox::currentTextChanged, this, &viewPeqItem::onTypeChosen);
}

viewPeqItem::~viewPeqItem()
{
    delete m_ui;
}

// Builds the record from what the widgets hold now, including boxes that are disabled for the
// current type. Values are narrowed from double to float.
vwData::peq viewPeqItem::data() const
{
    vwData::peq eq;
    eq.type = type();
    eq.freq = static_cast<float>(m_ui->doubleSpinBox_hz->value());
    eq.gain = static_cast<float>(m_ui->doubleSpinBox_db->value());
    eq.q = static_cast<float>(m_ui->doubleSpinBox_Q->value());
    return eq;
}

// An empty list has no current item, its data does not convert to a number, and the result is 0,
// the same code as Off.
uint8_t viewPeqItem::type() const
{
    bool ok = false;
    const int code = m_ui->comboBox_filter->currentData().toInt(&ok);
    if (!ok || code < 0 || code > 255)
        return 0;
    return static_cast<uint8_t>(code);
}

int viewPeqItem::id() const
{
    bool ok = false;
    const int n = m_ui->label_id->text().toInt(&ok);
    return ok ? n : 0;
}

void viewPeqItem::setId(int n)
{
    m_ui->label_id->setText(QString::number(n));
}

void viewPeqItem::setColor(const QColor& c)
{
    const QString sheet =
        QStringLiteral("background-color: rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
    if (sheet == m_colorSheet)
        return;
    m_colorSheet = sheet;
    m_ui->pushButton_color_map->setStyleSheet(sheet);
}

// Signals stay blocked until the method returns, so a loaded value does not come back through
// onValueChanged as an operator edit. The box clamps a value outside its range.
void viewPeqItem::setFreq(double v)
{
    blockFrame::Blocked quiet({m_ui->doubleSpinBox_hz});
    m_ui->doubleSpinBox_hz->setValue(v);
}

void viewPeqItem::setGain(double v)
{
    blockFrame::Blocked quiet({m_ui->doubleSpinBox_db});
    m_ui->doubleSpinBox_db->setValue(v);
}

void viewPeqItem::setQ(double v)
{
    blockFrame::Blocked quiet({m_ui->doubleSpinBox_Q});
    m_ui->doubleSpinBox_Q->setValue(v);
}

// A narrower range can move the current value: 10 dB becomes 6 dB when the maximum drops to 6. The
// block keeps that move from being reported as an edit.
void viewPeqItem::setGainRange(double min, double max)
{
    blockFrame::Blocked quiet({m_ui->doubleSpinBox_db});
    m_ui->doubleSpinBox_db->setMinimum(min);
    m_ui->doubleSpinBox_db->setMaximum(max);
}

// Refilling makes the first offered code current, and the set is ordered, so {1, 4} leaves Peaking
// selected. The block keeps this from running onTypeChosen. The enabled state of the boxes is not
// touched here; setType or a choice in the list sets it.
void viewPeqItem::setTypes(const std::set<uint8_t>& codes)
{
    blockFrame::Blocked quiet({m_ui->comboBox_filter});
    m_ui->comboBox_filter->clear();
    for (uint8_t code : codes) {
        if (code >= g_peqTypeCount) {
            GuiLog::warn(QStringLiteral("PEQ band row: type code %1 has no name, not offered").arg(code));
            continue;
        }
        m_ui->comboBox_filter->addItem(peqName(code), static_cast<int>(code));
    }
}

// Loads a type silently: the rule decides which boxes can be edited, then the list and the chip
// follow. A code without a rule changes nothing in the row.
void viewPeqItem::setType(uint8_t code)
{
    const PeqTypeRules::Row* rule = PeqTypeRules::ofCode(code);
    if (rule == nullptr) {
        GuiLog::warn(QStringLiteral("PEQ band row %1: type code %2 ignored").arg(id()).arg(code));
        return;
    }
    blockFrame::Blocked quiet(
        {m_ui->doubleSpinBox_db, m_ui->doubleSpinBox_hz, m_ui->doubleSpinBox_Q, m_ui->comboBox_filter});
    if (rule->gain == PeqTypeRules::Gain::Zero)
        m_ui->doubleSpinBox_db->setValue(0.0);
    // Only a free gain can be edited. A type without gain disables the box but keeps its number,
    // while a zero-gain type has just had it overwritten with 0.0.
    m_ui->doubleSpinBox_db->setEnabled(rule->gain == PeqTypeRules::Gain::Free);
    m_ui->doubleSpinBox_hz->setEnabled(rule->freq);
    m_ui->doubleSpinBox_Q->setEnabled(rule->q); // a shelf's Q keeps its value
    const int at = m_ui->comboBox_filter->findText(peqName(code));
    if (at >= 0)
        m_ui->comboBox_filter->setCurrentIndex(at);
    // Only a type other than Off is remembered. Loading 4 and then 0 leaves m_lastType at 4, which
    // is the type a press on the chip brings back.
    if (code != 0) {
        m_ui->pushButton_color_map->setIcon(QIcon());
        m_lastType = code;
    } else {
        m_ui->pushButton_color_map->setIcon(QIcon(g_iconGray));
    }
}

void viewPeqItem::onValueChanged()
{
    emit onsigDataChanged(data());
}

// Runs when the operator picks another type in the list; setType blocks the list and does not come
// through here. The boxes are adjusted first and the whole record is emitted once at the end.
void viewPeqItem::onTypeChosen()
{
    const uint8_t t = type();
    if (t != 0)
        m_lastType = t;
    if (const PeqTypeRules::Row* rule = PeqTypeRules::ofCode(t)) {
        // The list leaves a notch's or band-pass's gain as it is; only the row's loader zeroes it.
        m_ui->doubleSpinBox_Q->setEnabled(rule->q);
        m_ui->doubleSpinBox_db->setEnabled(rule->gain != PeqTypeRules::Gain::None);
        m_ui->doubleSpinBox_hz->setEnabled(rule->freq);
        // setQ is silent, so a type that brings its own Q does not cause an extra signal from
        // onValueChanged; the new Q goes out with the record below.
        if (rule->rowQ)
            setQ(*rule->rowQ);
    } else {
        m_ui->doubleSpinBox_Q->setEnabled(true);
        m_ui->doubleSpinBox_db->setEnabled(true);
        m_ui->doubleSpinBox_hz->setEnabled(true);
    }
    emit onsigDataChanged(data());
}

bool viewPeqItem::eventFilter(QObject* watched, QEvent* event)
{
    // Swallows the wheel, so scrolling with the pointer over the list cannot change the band's
    // type.
    if (watched == m_ui->comboBox_filter && event->type() == QEvent::Wheel) {
        event->accept();
        return true;
    }
    if (watched == m_ui->pushButton_color_map) {
        const uint8_t t = type();
        switch (event->type()) {
            case QEvent::Enter:
                if (t == 0)
                    m_ui->pushButton_color_map->setIcon(QIcon(g_iconLight));
                break;
            case QEvent::Leave:
                if (t == 0)
                    m_ui->pushButton_color_map->setIcon(QIcon(g_iconGray));
                break;
            // The chip switches the band between Off and its last type. With Peaking current, the
            // first press selects Off and keeps 1 in m_lastType, and the second press loads 1
            // again. Since setType is silent, the change is emitted by hand below.
            case QEvent::MouseButtonPress: {
                const uint8_t s = m_lastType;
                if (t != 0) {
                    setType(0);
                    m_lastType = s;
                    m_ui->pushButton_color_map->setIcon(QIcon(g_iconGray));
                } else {
                    setType(s);
                    m_ui->pushButton_color_map->setIcon(QIcon());
                }
                emit onsigDataChanged(data());
                break;
            }
            default: break;
        }
    } else if (event->type() == QEvent::FocusIn &&
               (watched == m_ui->doubleSpinBox_Q || watched == m_ui->doubleSpinBox_hz ||
                watched == m_ui->doubleSpinBox_db)) {
        blockFrame::selectAllSoon(static_cast<QWidget*>(watched));
    }
    // The base filter returns false, so the watched widget still handles the event itself; only
    // the wheel over the list is stopped.
    return QWidget::eventFilter(watched, event);
}
