// Row of function buttons along a device page: icon buttons with captions, reported by id.
#pragma once

#include <QMap>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <list>
#include <set>

namespace Ui {
class viewBtnlist;
}
class QFrame;
class QHBoxLayout;
class QLabel;
class QPushButton;

class viewBtnlist : public QWidget
{
    Q_OBJECT

public:
    // One button of the row.
    struct btnInfo {
        uint8_t id = 0; // reported by sig_btn_release; unique within a row
        QString text;   // the caption
        QString icon;   // resource path of the icon
    };

    explicit viewBtnlist(QWidget* parent = nullptr);
    ~viewBtnlist() override;

    // Builds one button per entry, in order; a second call replaces the whole row.
    void setButtons(const std::list<btnInfo>& buttons);
    // Releases the button with that id as a click would; an unknown id does nothing.
    void setSelected(uint8_t id);
    void setButtonText(uint8_t id, const QString& text);
    void setButtonsVisible(const std::set<uint8_t>& ids, bool visible);

    QPushButton* button(uint8_t id) const;
    QLabel* caption(uint8_t id) const;

signals:
    void sig_btn_release(uint8_t idx);

public slots:
    void slot_btn_release();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void clearButtons();

    // State
    Ui::viewBtnlist* m_ui;
    QFrame* m_divider;
    QHBoxLayout* m_layout = nullptr;
    QMap<QPushButton*, uint8_t> m_buttons;
    QMap<QLabel*, uint8_t> m_captions;
};
