// One channel row of the delay view.
#include "orvikview/views/viewDelayItem.h"

#include "orvikview/views/blockFrame.h"
#include "ui_viewDelayItem.h"

#include <QEvent>

// Keeps one delay value in step across a slider and three boxes, with milliseconds as the common
// unit. An edit in one of the controls is converted to ms and goes through report, which rewrites
// the controls with setDelayMs and then emits onSigDelayMsValue. A caller that uses setDelayMs
// directly gets the same display without a signal. The ms box is where the value lives: delayMs
// reads it back from there.
viewDelayItem::viewDelayItem(QWidget* parent) : QWidget(parent), m_ui(new Ui::viewDelayItem)
{
    m_ui->setupUi(this);
    m_frame = new blockFrame(this, 20);
    m_units.add(m_ui->label_2, &QLabel::setText, "(Ms)", "(毫秒)")
        .add(m_ui->label_3, &QLabel::setText, "(Metres)", "(米)")
        .add(m_ui->label_4, &QLabel::setText, "(Feet)", "(英尺)");

    const auto changed = QOverload<double>::of(&QDoubleSpinBox::valueChanged);
    connect(m_ui->doubleSpinBox_ms, changed, this, [this](double v) { report(v, false); });
    connect(m_ui->doubleSpinBox_feet, changed, this, [this](double f) { report(f / kFeetPerMs, m_frame->pressed()); });
    connect(m_ui->doubleSpinBox_meters, changed, this,
            [this](double m) { report(m / kMetresPerMs, m_frame->pressed()); });

    m_frame->selectAllOnFocus(m_ui->doubleSpinBox_ms);
    m_frame->selectAllOnFocus(m_ui->doubleSpinBox_feet);
    m_frame->selectAllOnFocus(m_ui->doubleSpinBox_meters);
    // The press reports too: the row shows the held value from the first touch on.
    blockFrame::SliderRules rules;
    rules.reportPress = true;
    // Slider steps are tenths of a millisecond: position 125 reports 12.5 ms, which goes to the
    // boxes as 4.25 m and 14.125 ft.
    m_frame->trackSlider(
        m_ui->horizontalSlider, [this](int pos, bool pressed) { report(pos / 10.0, pressed); }, rules);
    // Sets the slider's end to 20000, the metres box to 680 and the feet box to 2260.
    setMaxMs(2000);
}

viewDelayItem::~viewDelayItem()
{
    // Frees just the struct of pointers; the widgets it names are children of this row and go with
    // it.
    delete m_ui;
}

// The edited control is rewritten along with its partners. The signal carries ms as passed in, not
// the value a box has rounded to its decimals.
void viewDelayItem::report(double ms, bool pressed)
{
    setDelayMs(ms);
    emit onSigDelayMsValue(ms, pressed);
}

void viewDelayItem::setDelayMs(double ms)
{
    // While quiet lives the writes below raise no valueChanged; otherwise they would enter report
    // again and emit further signals.
    blockFrame::Blocked quiet(
        {m_ui->doubleSpinBox_ms, m_ui->doubleSpinBox_meters, m_ui->doubleSpinBox_feet, m_ui->horizontalSlider});
    m_ui->horizontalSlider->setValue(static_cast<int>(ms * 10.0));
    m_ui->doubleSpinBox_ms->setValue(ms);
    m_ui->doubleSpinBox_meters->setValue(ms * kMetresPerMs);
    m_ui->doubleSpinBox_feet->setValue(ms * kFeetPerMs);
}

double viewDelayItem::delayMs() const
{
    return m_ui->doubleSpinBox_ms->value();
}

void viewDelayItem::setMaxMs(double ms)
{
    m_ui->label_max->setText(QStringLiteral("(%1)").arg(static_cast<long long>(ms)));
    // Qt clamps a value above a new maximum and announces it; blocked, the shorter range stays
    // silent.
    blockFrame::Blocked quiet(
        {m_ui->doubleSpinBox_ms, m_ui->doubleSpinBox_meters, m_ui->doubleSpinBox_feet, m_ui->horizontalSlider});
    m_ui->doubleSpinBox_ms->setMaximum(ms);
    m_ui->doubleSpinBox_meters->setMaximum(ms * kMetresPerMs);
    m_ui->doubleSpinBox_feet->setMaximum(ms * kFeetPerMs);
    m_ui->horizontalSlider->setMaximum(static_cast<int>(ms * 10.0));
}

void viewDelayItem::setBypass(bool bypass)
{
    m_frame->setBypass(bypass);
}

bool viewDelayItem::bypass() const
{
    return m_frame->bypass();
}

void viewDelayItem::setTitle(const QString& title)
{
    m_ui->label->setText(title);
}

QString viewDelayItem::title() const
{
    return m_ui->label->text();
}

void viewDelayItem::setEnglishUnits()
{
    m_units.apply(BilingualText::Lang::English);
}

void viewDelayItem::setChineseUnits()
{
    m_units.apply(BilingualText::Lang::Chinese);
}

void viewDelayItem::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    m_frame->placeOverlay();
}

void viewDelayItem::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        // The form's texts come back, but the row keeps its channel title.
        const QString title = m_ui->label->text();
        m_ui->retranslateUi(this);
        m_ui->label->setText(title);
    }
    QWidget::changeEvent(event);
}
