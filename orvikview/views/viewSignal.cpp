// Signal-generator editor of one block.
#include "orvikview/views/viewSignal.h"

#include "orvikview/views/blockFrame.h"
#include "ui_viewSignal.h"

namespace {
// Item index = the record's type code.
const char* const g_signalTypes[] = {"Sine", "White", "Pink"};
} // namespace

// Edits one generator record at a time, chosen by setIndex. Each edit goes through onFreq, onLevel
// or onType, which get the record from record(), change it, bring the paired control into line and
// emit the whole record with onSigData. Sliders hold integers: whole hertz for frequency and
// tenths of a dB for level, so position -125 means -12.5.
viewSignal::viewSignal(QWidget* parent) : BlockView(parent), m_ui(new Ui::viewSignal)
{
    m_ui->setupUi(this);
    initBlock(m_ui->label_title);
    m_ui->label_signaltype->setFixedWidth(80);
    for (QWidget* w : {static_cast<QWidget*>(m_ui->doubleSpinBox_freq),
                       static_cast<QWidget*>(m_ui->doubleSpinBox_volume), static_cast<QWidget*>(m_ui->comboBox)})
        w->setFixedSize(150, 35);
    // Drops items the form may have brought, so that item indexes start at 0 and match the type
    // codes.
    m_ui->comboBox->clear();
    for (const char* name : g_signalTypes)
        m_ui->comboBox->addItem(QString::fromLatin1(name));

    m_texts.add(m_ui->label_signaltype, &QLabel::setText, "Signal Type: ", "信号类型: ")
        .add(m_ui->label_freq, &QLabel::setText, "Frequency (Hz): ", "频率 (Hz): ")
        .add(m_ui->label_db, &QLabel::setText, "Volume (%1): ", "音量 (%1): ");

    // Names the double overload, since valueChanged also has a text overload in Qt 5.
    const auto changed = QOverload<double>::of(&QDoubleSpinBox::valueChanged);
    connect(m_ui->doubleSpinBox_freq, changed, this, [this](double v) { onFreq(static_cast<float>(v), false, false); });
    connect(m_ui->doubleSpinBox_volume, changed, this,
            [this](double v) { onLevel(static_cast<float>(v), false, false); });
    // activated fires only on a user's choice, so setCurrentIndex in code does not come back
    // through onType.
    connect(m_ui->comboBox, QOverload<int>::of(&QComboBox::activated), this, &viewSignal::onType);
    m_ui->pushButton_copyto->hide();
    m_ui->pushButton_bypass->hide();

    m_frame->trackSlider(m_ui->horizontalSlider_volume,
                         [this](int pos, bool pressed) { onLevel(static_cast<float>(pos / 10.0), pressed, true); });
    m_frame->trackSlider(m_ui->horizontalSlider_freq,
                         [this](int pos, bool pressed) { onFreq(static_cast<float>(pos), pressed, true); });
    m_frame->selectAllOnFocus(m_ui->doubleSpinBox_freq);
    m_frame->selectAllOnFocus(m_ui->doubleSpinBox_volume);
    m_frame->swallowWheel(m_ui->comboBox);
}

viewSignal::~viewSignal()
{
    delete m_ui;
}

void viewSignal::setEnglishText()
{
    m_texts.apply(BilingualText::Lang::English, m_unit);
}

void viewSignal::setChineseText()
{
    m_texts.apply(BilingualText::Lang::Chinese, m_unit);
}

void viewSignal::setIndex(int chaidx)
{
    // Checked before m_index changes, so a refused load leaves the former channel open for
    // editing.
    if (!m_frame->canLoad(chaidx, m_items.size()))
        return;
    m_index = chaidx;
    const vwData::sigGen& r = m_items[static_cast<size_t>(chaidx)];
    // valueChanged also fires on setValue from code. Unblocked, loading would run the edit
    // handlers, which write into the very record being read and emit onSigData.
    blockFrame::Blocked quiet({m_ui->horizontalSlider_freq, m_ui->horizontalSlider_volume, m_ui->doubleSpinBox_freq,
                               m_ui->doubleSpinBox_volume, m_ui->comboBox});
    // A type past the list leaves no current item (Qt's rule for an index it has not).
    m_ui->comboBox->setCurrentIndex(r.type < m_ui->comboBox->count() ? r.type : -1);
    // The slider drops the fraction while the box takes the record's value: 1000.5 Hz puts the
    // slider at 1000.
    m_ui->horizontalSlider_freq->setValue(static_cast<int>(r.freq));
    m_ui->doubleSpinBox_freq->setValue(r.freq);
    m_ui->horizontalSlider_volume->setValue(static_cast<int>(r.level * 10.0f));
    m_ui->doubleSpinBox_volume->setValue(r.level);
}

vwData::sigGen* viewSignal::record()
{
    if (!m_frame->canEdit(m_index, m_items.size()))
        return nullptr;
    // Points into m_items, so use it at once and do not keep it across a change of the records.
    return &m_items[static_cast<size_t>(m_index)];
}

void viewSignal::onFreq(float hz, bool pressed, bool fromSlider)
{
    vwData::sigGen* r = record();
    if (r == nullptr)
        return;
    r->freq = hz;
    if (fromSlider) {
        // The twin is blocked so that its change does not re-enter this method as a second edit
        // and emit twice.
        blockFrame::Blocked twin({m_ui->doubleSpinBox_freq});
        m_ui->doubleSpinBox_freq->setValue(hz);
    } else {
        blockFrame::Blocked twin({m_ui->horizontalSlider_freq});
        m_ui->horizontalSlider_freq->setValue(static_cast<int>(m_ui->doubleSpinBox_freq->value()));
    }
    emit onSigData(m_index, *r, pressed);
}

void viewSignal::onLevel(float db, bool pressed, bool fromSlider)
{
    vwData::sigGen* r = record();
    if (r == nullptr)
        return;
    r->level = db;
    if (fromSlider) {
        blockFrame::Blocked twin({m_ui->doubleSpinBox_volume});
        m_ui->doubleSpinBox_volume->setValue(db);
    } else {
        blockFrame::Blocked twin({m_ui->horizontalSlider_volume});
        // Back to tenths, the reverse of the slider's division: -12.5 in the box gives position
        // -125.
        m_ui->horizontalSlider_volume->setValue(static_cast<int>(m_ui->doubleSpinBox_volume->value() * 10.0));
    }
    emit onSigData(m_index, *r, pressed);
}

void viewSignal::onType(int index)
{
    vwData::sigGen* r = record();
    // A negative index means no item; cast to uint8_t, -1 would be stored as type 255.
    if (r == nullptr || index < 0)
        return;
    r->type = static_cast<uint8_t>(index);
    emit onSigData(m_index, *r, false);
}
