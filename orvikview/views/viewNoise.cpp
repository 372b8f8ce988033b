// Noise-gate editor of one block.
#include "orvikview/views/viewNoise.h"

#include "orvikview/views/blockFrame.h"
#include "ui_viewNoise.h"

// Edits a noise gate's threshold and two times, each through a slider and a box that mirror each
// other. Whichever control moves, onTime or onThreshold writes the value to the current channel's
// record, updates the other control with its signals blocked and emits the whole record. setIndex
// goes the other way, from record to controls, and emits nothing. Slider moves pass on the press
// state, while box edits report it as false.
viewNoise::viewNoise(QWidget* parent) : BlockView(parent), m_ui(new Ui::viewNoise)
{
    m_ui->setupUi(this);
    initBlock(m_ui->label_title);
    for (QDoubleSpinBox* box : {m_ui->doubleSpinBox_th, m_ui->doubleSpinBox_openms, m_ui->doubleSpinBox_closems})
        box->setFixedSize(150, 35);

    // The %1 stands for the level unit, which apply fills in from m_unit.
    m_texts.add(m_ui->label_th, &QLabel::setText, "Threshold (%1):", "阈值 (%1):")
        .add(m_ui->label_openms, &QLabel::setText, "Start time (MS):", "启动时间 (毫秒):")
        .add(m_ui->label_closems, &QLabel::setText, "Closing Time (MS):", "关闭时间 (毫秒):");

    const auto changed = QOverload<double>::of(&QDoubleSpinBox::valueChanged);
    // The times are whole milliseconds: a fraction typed in the box is cut, 12.7 becoming 12.
    connect(m_ui->doubleSpinBox_openms, changed, this,
            [this](double v) { onTime(&vwData::noiseGate::openms, static_cast<int>(v), false, false); });
    connect(m_ui->doubleSpinBox_closems, changed, this,
            [this](double v) { onTime(&vwData::noiseGate::closems, static_cast<int>(v), false, false); });
    connect(m_ui->doubleSpinBox_th, changed, this,
            [this](double v) { onThreshold(static_cast<float>(v), false, false); });
    m_ui->pushButton_copyto->hide();
    m_ui->pushButton_bypass->hide();

    // The threshold slider counts tenths: position -405 means -40.5.
    m_frame->trackSlider(m_ui->horizontalSlider_th,
                         [this](int pos, bool pressed) { onThreshold(static_cast<float>(pos / 10.0), pressed, true); });
    m_frame->trackSlider(m_ui->horizontalSlider_openms,
                         [this](int pos, bool pressed) { onTime(&vwData::noiseGate::openms, pos, pressed, true); });
    m_frame->trackSlider(m_ui->horizontalSlider_closems,
                         [this](int pos, bool pressed) { onTime(&vwData::noiseGate::closems, pos, pressed, true); });
    m_frame->selectAllOnFocus(m_ui->doubleSpinBox_th);
    m_frame->selectAllOnFocus(m_ui->doubleSpinBox_openms);
    m_frame->selectAllOnFocus(m_ui->doubleSpinBox_closems);
}

viewNoise::~viewNoise()
{
    delete m_ui;
}

void viewNoise::setEnglishText()
{
    m_texts.apply(BilingualText::Lang::English, m_unit);
}

void viewNoise::setChineseText()
{
    m_texts.apply(BilingualText::Lang::Chinese, m_unit);
}

void viewNoise::setIndex(int chaidx)
{
    if (!m_frame->canLoad(chaidx, m_items.size()))
        return;
    m_index = chaidx;
    const vwData::noiseGate& r = m_items[static_cast<size_t>(chaidx)];
    // Six controls are written below; unblocked, the first write would already store and emit an
    // edit.
    blockFrame::Blocked quiet({m_ui->horizontalSlider_th, m_ui->horizontalSlider_openms, m_ui->horizontalSlider_closems,
                               m_ui->doubleSpinBox_th, m_ui->doubleSpinBox_openms, m_ui->doubleSpinBox_closems});
    m_ui->horizontalSlider_openms->setValue(r.openms);
    m_ui->doubleSpinBox_openms->setValue(r.openms);
    m_ui->horizontalSlider_closems->setValue(r.closems);
    m_ui->doubleSpinBox_closems->setValue(r.closems);
    m_ui->horizontalSlider_th->setValue(static_cast<int>(r.threshold * 10.0f));
    m_ui->doubleSpinBox_th->setValue(r.threshold);
}

// Gives the edit handlers the current channel's record, or nullptr when canEdit refuses; they then
// drop the edit.
vwData::noiseGate* viewNoise::record()
{
    if (!m_frame->canEdit(m_index, m_items.size()))
        return nullptr;
    return &m_items[static_cast<size_t>(m_index)];
}

// The member pointer names the time to write, so one handler serves both. It also picks the
// matching pair of controls.
void viewNoise::onTime(int32_t vwData::noiseGate::*field, int ms, bool pressed, bool fromSlider)
{
    vwData::noiseGate* r = record();
    if (r == nullptr)
        return;
    r->*field = ms;
    const bool open = field == &vwData::noiseGate::openms;
    if (fromSlider) {
        QDoubleSpinBox* box = open ? m_ui->doubleSpinBox_openms : m_ui->doubleSpinBox_closems;
        // Unblocked, the box would call onTime again with fromSlider false and send a second
        // signal with pressed false.
        blockFrame::Blocked twin({box});
        box->setValue(ms);
    } else {
        QSlider* slider = open ? m_ui->horizontalSlider_openms : m_ui->horizontalSlider_closems;
        blockFrame::Blocked twin({slider});
        slider->setValue(ms);
    }
    emit onSigData(m_index, *r, pressed);
}

void viewNoise::onThreshold(float db, bool pressed, bool fromSlider)
{
    vwData::noiseGate* r = record();
    if (r == nullptr)
        return;
    r->threshold = db;
    if (fromSlider) {
        blockFrame::Blocked twin({m_ui->doubleSpinBox_th});
        m_ui->doubleSpinBox_th->setValue(db);
    } else {
        blockFrame::Blocked twin({m_ui->horizontalSlider_th});
        // Uses the box's double, not db: -40.1 gives -401 here, while the float is slightly nearer
        // zero and would be cut to -400.
        m_ui->horizontalSlider_th->setValue(static_cast<int>(m_ui->doubleSpinBox_th->value() * 10.0));
    }
    emit onSigData(m_index, *r, pressed);
}
