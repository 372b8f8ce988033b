// Feedback-suppressor editor of one block: one of the levels 1, 2 and 3 per channel.
#pragma once

#include "orvikview/app/kit/BilingualText.h"
#include "orvikview/controls/viewDataMans.h"
#include "orvikview/controls/vwData.h"
#include "orvikview/views/BlockView.h"

#include <QString>
#include <QWidget>

#include <cstdint>

namespace Ui {
class viewFeedBack;
}

class viewFeedBack : public BlockView, public viewDataMans<level_idx_t>
{
    Q_OBJECT

public:
    explicit viewFeedBack(QWidget* parent = nullptr);
    ~viewFeedBack() override;

    void setEnglishText();
    void setChineseText();

    // Selects the item of the channel's level, emitting nothing; a level no item has shows no
    // current item (the record keeps it). An index past the records changes nothing, one log line.
    void setIndex(int chaidx) override;

signals:
    void onSigLevel(int32_t chaidx, int32_t level);

private:
    void onLevel(const QString& text);

    // State
    Ui::viewFeedBack* m_ui;
    BilingualText m_texts;
};
