// Row of function buttons along a device page.
#include "orvikview/views/viewBtnlist.h"

#include "orvikview/views/blockFrame.h"
#include "ui_viewBtnlist.h"

#include "orvikview/app/kit/GuiTables.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

// Shows a centred row of icon buttons with captions and reports a released button by its id.
// setButtons builds the row and fills two maps from widget to id, which the lookups, the
// visibility switch and the release slot all work from. A real release and setSelected take the
// same path through slot_btn_release, which restyles the row before it emits. A divider line lies
// behind the buttons and follows the button frame at each resize.
viewBtnlist::viewBtnlist(QWidget* parent) : QWidget(parent), m_ui(new Ui::viewBtnlist)
{
    blockFrame::registerSignalTypes();
    m_ui->setupUi(this);
    // The grey line behind the row; the button frame is raised above it at each resize.
    m_divider = new QFrame(this);
    m_divider->setStyleSheet(QStringLiteral("background-color:transparent;"));
    auto* lay = new QVBoxLayout(m_divider);
    auto* line = new QLabel(m_divider);
    line->setObjectName(QStringLiteral("label_divline"));
    line->setFixedHeight(2);
    line->setStyleSheet(QStringLiteral("background-color:rgb(50,50,50);"));
    lay->addWidget(line);
}

viewBtnlist::~viewBtnlist()
{
    delete m_ui;
}

// Deletes the widgets through the map keys, then empties the maps so that no dangling pointers
// stay behind. On the first call the maps are empty and m_layout is null, so nothing happens.
void viewBtnlist::clearButtons()
{
    for (auto it = m_buttons.begin(); it != m_buttons.end(); ++it)
        delete it.key();
    for (auto it = m_captions.begin(); it != m_captions.end(); ++it)
        delete it.key();
    m_buttons.clear();
    m_captions.clear();
    delete m_layout; // its nested columns and spacers go with it
    m_layout = nullptr;
}

void viewBtnlist::setButtons(const std::list<btnInfo>& buttons)
{
    // The old layout must be gone before setLayout below, because Qt does not replace a layout
    // that a widget already has.
    clearButtons();
    m_layout = new QHBoxLayout;
    // One expanding spacer leads the row and one follows each button, so three buttons are spread
    // out by four spacers.
    m_layout->addSpacerItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Expanding));
    for (const btnInfo& b : buttons) {
        auto* caption = new QLabel(b.text, m_ui->frame_btns_list);
        caption->setAlignment(Qt::AlignCenter);
        caption->setFixedHeight(18);
        caption->setStyleSheet(QStringLiteral("color:#D0D0D0; background-color:transparent;"));
        auto* button = new QPushButton(m_ui->frame_btns_list);
        button->setIcon(QIcon(b.icon));
        button->setFixedSize(38, 38);
        button->setIconSize(QSize(38, 38));

        auto* column = new QVBoxLayout;
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(5);
        // This stretch and the one after the caption keep button and caption together in the
        // middle of the column's height.
        column->addStretch();
        auto* centred = new QHBoxLayout;
        centred->addStretch();
        centred->addWidget(button);
        centred->addStretch();
        column->addLayout(centred);
        column->addWidget(caption);
        column->addStretch();
        m_layout->addLayout(column);
        m_layout->addSpacerItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Expanding));

        // Keyed by widget, because the slot starts from the sender. Lookups by id search the
        // values instead, which is why ids have to be unique within a row.
        m_buttons.insert(button, b.id);
        m_captions.insert(caption, b.id);
        connect(button, &QPushButton::released, this, &viewBtnlist::slot_btn_release);
    }
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_ui->frame_btns_list->setLayout(m_layout);
}

QPushButton* viewBtnlist::button(uint8_t id) const
{
    // A linear search over the values; an id that is not in the row gives null, which setSelected
    // relies on.
    return m_buttons.key(id, nullptr);
}

QLabel* viewBtnlist::caption(uint8_t id) const
{
    return m_captions.key(id, nullptr);
}

void viewBtnlist::slot_btn_release()
{
    auto* sender = qobject_cast<QPushButton*>(QObject::sender());
    const auto it = m_buttons.constFind(sender);
    // Also covers a direct call of the slot: without a signal there is no sender, and the null
    // pointer is not in the map.
    if (it == m_buttons.constEnd())
        return;
    // Restyles the whole row, so one button at most looks selected, and does so before listeners
    // hear of the change.
    for (auto b = m_buttons.begin(); b != m_buttons.end(); ++b)
        b.key()->setStyleSheet(b.key() == sender ? btnlistSelectedStyle : btnlistNormalStyle);
    emit sig_btn_release(it.value());
}

void viewBtnlist::setSelected(uint8_t id)
{
    // Emitting the button's own signal makes it the sender, so the slot runs as after a real
    // release; pressed and clicked are not emitted.
    if (QPushButton* b = button(id))
        emit b->released();
}

void viewBtnlist::setButtonText(uint8_t id, const QString& text)
{
    if (QLabel* c = caption(id))
        c->setText(text);
}

// Buttons and captions are separate widgets and need the same switch. Ids outside the set keep
// their present visibility.
void viewBtnlist::setButtonsVisible(const std::set<uint8_t>& ids, bool visible)
{
    for (auto b = m_buttons.begin(); b != m_buttons.end(); ++b)
        if (ids.count(b.value()) != 0)
            b.key()->setVisible(visible);
    for (auto c = m_captions.begin(); c != m_captions.end(); ++c)
        if (ids.count(c.value()) != 0)
            c.key()->setVisible(visible);
}

void viewBtnlist::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const QRect f = m_ui->frame_btns_list->geometry();
    // The divider gets the frame's position and width but 80 percent of its height, cut to whole
    // pixels: a height of 99 gives 79.
    m_divider->setGeometry(f.x(), f.y(), f.width(), static_cast<int>(f.height() * 0.8));
    // Keeps the buttons in front of the divider, where they can be seen and receive the mouse.
    m_ui->frame_btns_list->raise();
}
