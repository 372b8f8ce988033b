// Fader strip of a device page.
#include "orvikview/views/viewPushers.h"

#include "orvikview/views/blockFrame.h"
#include "ui_viewPushers.h"

#include "orvikview/app/kit/GuiTables.h"
#include "orvikview/controls/ControlsResources.h"
#include "orvikview/controls/q_push_finger.h"

#include <QHBoxLayout>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cstdlib>

// Builds the row of faders in a scroll area and stands between them and the page. Fader signals go
// out again, all but the group press with the channel index added, and device state comes in
// through setters that look a fader up by index. The constructor alone fills m_items, so a failed
// lookup means an index outside the row, which setters skip and getters answer with false or 0.
// Clicks and setSelected share m_selected, the highlighted fader, which is null until something is
// selected.
viewPushers::viewPushers(QWidget* parent) : QWidget(parent), m_ui(new Ui::viewPushers)
{
    blockFrame::registerSignalTypes();
    initControlsResources();
    m_ui->setupUi(this);
    auto* lay = new QHBoxLayout(m_ui->frame);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(2);
    for (int i = 0; i < kFaders; ++i) {
        auto* item = new viewPusherItem(m_ui->frame);
        q_push_finger* f = item->finger();
        f->set_vol_max(35.0);
        f->setPixmap(QStringLiteral(":/resource/icon/finger2.png"));
        f->setChannelIndex(i);
        f->set_inmode(m_inMode);
        f->set_title(faderTitle(i));
        f->set_background_color(Qt::transparent);
        item->setFixedWidth(75);
        lay->addWidget(item);
        m_items[i] = item;
    }
    m_ui->scrollArea->horizontalScrollBar()->setSingleStep(kWheelStep);
    // A floor for the scrolled contents: when the strip sits in a narrower layout the scroll area
    // would squeeze the fixed-width faders over each other instead of scrolling them.
    m_ui->scrollAreaWidgetContents->setMinimumWidth(lay->minimumSize().width());

    for (auto& [i, item] : m_items) {
        q_push_finger* f = item->finger();
        // Lambdas in C++17 cannot capture structured bindings, so index and item are copied to
        // plain locals. Captured by value, they stay valid after the loop has ended.
        const int index = i;
        viewPusherItem* it = item;
        connect(f, &q_push_finger::sig_selectted_group, this, &viewPushers::onSigGroupPressed, Qt::DirectConnection);
        connect(
            f, &q_push_finger::sig_db_changed, this, [this, index](double v, bool p) { emit onSigDb(index, v, p); },
            Qt::DirectConnection);
        connect(
            f, &q_push_finger::sig_checked_mute, this, [this, index](bool c) { emit onSigMute(index, c); },
            Qt::DirectConnection);
        connect(
            f, &q_push_finger::sig_checked_interved, this, [this, index](bool c) { emit onSigInverse(index, c); },
            Qt::DirectConnection);
        connect(
            f, &q_push_finger::sig_checked_solo, this,
            [this, index, f](bool c) {
                // One soloed output at a time; the others are cleared without a signal.
                for (auto& entry : m_items)
                    entry.second->finger()->set_solo(false);
                // Comes after the loop because the loop cleared this fader too. With c false no
                // fader stays soloed.
                f->set_solo(c);
                emit onSigSolo(index, c);
            },
            Qt::DirectConnection);
        connect(
            f, &q_push_finger::sig_selectted, this,
            [this, index, it](bool isleft) {
                // The highlight moves before the signal goes out, so a slot of onSigItemSelectted
                // already gets this fader from selectedItem().
                select(it, Qt::transparent);
                emit onSigItemSelectted(index, isleft);
            },
            Qt::DirectConnection);
    }
    // The widget filters its own events, so eventFilter sees them before QWidget's handlers do.
    installEventFilter(this);
}

viewPushers::~viewPushers()
{
    // Frees only the struct of pointers; the widgets belong to their Qt parents and go with them.
    delete m_ui;
}

QString viewPushers::faderTitle(int chaidx) const
{
    // Index 2 gives "C" for inputs and "OUT3" for outputs.
    return m_inMode ? QString(QChar('A' + chaidx)) : QStringLiteral("OUT%1").arg(chaidx + 1);
}

viewPusherItem* viewPushers::item(int chaidx) const
{
    // Uses find because operator[] would insert a null item for an unknown index, and the loops
    // over m_items would then dereference it.
    const auto it = m_items.find(chaidx);
    return it == m_items.end() ? nullptr : it->second;
}

q_push_finger* viewPushers::finger(int chaidx) const
{
    viewPusherItem* i = item(chaidx);
    return i == nullptr ? nullptr : i->finger();
}

void viewPushers::setInMode(bool isin)
{
    // Must be set before the loop, since faderTitle reads it.
    m_inMode = isin;
    for (auto& [i, item] : m_items) {
        item->finger()->set_inmode(isin);
        item->finger()->set_title(faderTitle(i));
    }
}

void viewPushers::setDbRange(double min, double max)
{
    for (auto& [i, item] : m_items)
        item->setDbRange(min, max);
}

void viewPushers::setVolumeRange(double min, double max)
{
    for (auto& [i, item] : m_items) {
        q_push_finger* f = item->finger();
        f->set_vol_min(min);
        f->set_vol_max(max);
        // Puts the meter at the new bottom, so a level shown earlier is lost and has to be set
        // again.
        f->set_vol_value(min);
    }
}

void viewPushers::setChannelCount(int count)
{
    // A count of 8 enables items 0 to 7 and shades 8 to 11; 20 is cut to 12, and 0 or less shades
    // the whole row.
    const int n = std::min(count, kFaders);
    for (auto& [i, item] : m_items)
        item->setEnableFunc(i < n);
}

void viewPushers::setDb(int chaidx, double db)
{
    if (viewPusherItem* i = item(chaidx))
        i->setDb(db);
}

void viewPushers::setMute(int chaidx, bool flag)
{
    if (q_push_finger* f = finger(chaidx))
        f->set_mute(flag);
}

void viewPushers::setInvert(int chaidx, bool flag)
{
    if (q_push_finger* f = finger(chaidx))
        f->set_invert(flag);
}

void viewPushers::setSolo(int chaidx, bool flag)
{
    // Unlike a click on solo, this leaves the other faders as they are.
    if (q_push_finger* f = finger(chaidx))
        f->set_solo(flag);
}

void viewPushers::setDrc(int chaidx, bool flag)
{
    if (q_push_finger* f = finger(chaidx))
        f->set_drc(flag);
}

void viewPushers::setVolume(int chaidx, int value)
{
    // The sign is dropped: with a top of 35, both 20 and -20 show as 15.
    if (q_push_finger* f = finger(chaidx))
        f->set_vol_value(f->vol_max() - std::abs(value));
}

void viewPushers::setGroupColor(int chaidx, const QColor& color)
{
    if (q_push_finger* f = finger(chaidx))
        f->set_group_color(color);
}

void viewPushers::select(viewPusherItem* chosen, const QColor& previousColor)
{
    // The former fader is repainted before the new one, so choosing the fader that is already
    // selected still ends in the selected colour.
    if (m_selected != nullptr)
        m_selected->finger()->set_background_color(previousColor);
    m_selected = chosen;
    m_selected->finger()->set_background_color(pusherSelectedColor);
}

void viewPushers::setSelected(int chaidx, bool silent)
{
    viewPusherItem* i = item(chaidx);
    if (i == nullptr)
        return;
    select(i, pusherIdleColor);
    // A selection made by code is reported as a left-button one.
    if (!silent)
        emit onSigItemSelectted(chaidx, true);
}

void viewPushers::clearSelection()
{
    if (m_selected != nullptr)
        m_selected->finger()->set_background_color(pusherIdleColor);
    m_selected = nullptr;
}

bool viewPushers::isMute(int chaidx) const
{
    const q_push_finger* f = finger(chaidx);
    return f != nullptr && f->mute();
}

bool viewPushers::isInvert(int chaidx) const
{
    const q_push_finger* f = finger(chaidx);
    return f != nullptr && f->invert();
}

double viewPushers::db(int chaidx) const
{
    const q_push_finger* f = finger(chaidx);
    return f == nullptr ? 0.0 : f->db_value();
}

int viewPushers::volume(int chaidx) const
{
    const q_push_finger* f = finger(chaidx);
    return f == nullptr ? 0 : static_cast<int>(f->vol_value());
}

bool viewPushers::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == this && event->type() == QEvent::Wheel) {
        QScrollBar* bar = m_ui->scrollArea->horizontalScrollBar();
        const bool towardsStart = static_cast<QWheelEvent*>(event)->angleDelta().y() > 0;
        // Only the sign of the wheel delta counts, so each event moves one single step however
        // large the delta is. The bar limits the value to its own range.
        bar->setValue(bar->value() + (towardsStart ? -bar->singleStep() : bar->singleStep()));
    }
    // The base returns false, so the wheel event still reaches its normal handling after the
    // scroll.
    return QWidget::eventFilter(watched, event);
}
