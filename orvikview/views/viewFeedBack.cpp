// Feedback-suppressor editor of one block.
#include "orvikview/views/viewFeedBack.h"

#include "orvikview/views/blockFrame.h"
#include "ui_viewFeedBack.h"

#include "orvikview/app/kit/GuiLog.h"

viewFeedBack::viewFeedBack(QWidget* parent) : BlockView(parent), m_ui(new Ui::viewFeedBack)
{
    m_ui->setupUi(this);
    initBlock(m_ui->label_title);
    m_ui->comboBox->setFixedSize(160, 30);
    m_texts.add(m_ui->label, &QLabel::setText, "Level: ", "级别: ");
    // Also stepped by the wheel: this view leaves the wheel to the box.
    connect(m_ui->comboBox, &QComboBox::textActivated, this, &viewFeedBack::onLevel);
    m_ui->pushButton_copyto->hide();
    m_ui->pushButton_bypass->hide();
}

viewFeedBack::~viewFeedBack()
{
    delete m_ui;
}

void viewFeedBack::setEnglishText()
{
    m_texts.apply(BilingualText::Lang::English);
}

void viewFeedBack::setChineseText()
{
    m_texts.apply(BilingualText::Lang::Chinese);
}

void viewFeedBack::setIndex(int chaidx)
{
    if (!m_frame->canLoad(chaidx, m_items.size()))
        return;
    m_index = chaidx;
    const level_idx_t level = m_items[static_cast<size_t>(chaidx)];
    // -1 when no item has the level: the box must not show a level the channel does not have.
    const int item = m_ui->comboBox->findText(QString::number(level));
    if (item < 0)
        GuiLog::warn(
            QStringLiteral("viewFeedBack: channel %1 has level %2, which no item shows").arg(chaidx).arg(level));
    blockFrame::Blocked quiet({m_ui->comboBox});
    m_ui->comboBox->setCurrentIndex(item);
}

void viewFeedBack::onLevel(const QString& text)
{
    if (!m_frame->canEdit(m_index, m_items.size()))
        return;
    level_idx_t& level = m_items[static_cast<size_t>(m_index)];
    level = text.toInt();
    emit onSigLevel(m_index, level);
}
