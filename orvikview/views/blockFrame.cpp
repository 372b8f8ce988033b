// Common frame of the processing-block views.
#include "orvikview/views/blockFrame.h"

#include "orvikview/app/kit/GuiLog.h"

#include <QAbstractSlider>
#include <QKeyEvent>
#include <QLabel>
#include <QMetaObject>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdint>

// Gives a view its bypass overlay, index checks for its channel records and input rules for its
// child widgets. The frame installs itself as event filter on each registered widget;
// eventFilter() looks among the tracked sliders first, whose events go to sliderEvent(), then
// among the wheel-blocked and select-all widgets. setBypass() just stores the state and asks for a
// repaint, and placeOverlay(), run from the view's paint, makes it visible. Blocked stands apart:
// a scope guard that silences objects while they are filled in.
blockFrame::Blocked::Blocked(std::initializer_list<QObject*> objects)
{
    m_held.reserve(objects.size());
    for (QObject* o : objects) {
        if (o == nullptr)
            continue;
        // blockSignals() returns the earlier state, which is kept so that an object already
        // silenced by an outer guard stays silent when this one ends.
        m_held.emplace_back(QPointer<QObject>(o), o->blockSignals(true));
    }
}

blockFrame::Blocked::~Blocked()
{
    // Restored in reverse, so an object listed twice ends as it began: held as false, then true,
    // it gets true back first and false last. The pointer is null for an object deleted meanwhile.
    for (auto it = m_held.rbegin(); it != m_held.rend(); ++it)
        if (it->first)
            it->first->blockSignals(it->second);
}

void blockFrame::registerSignalTypes()
{
    qRegisterMetaType<int32_t>("int32_t");
    qRegisterMetaType<uint8_t>("uint8_t");
}

blockFrame::blockFrame(QWidget* view, int overlayPt) : QObject(view), m_view(view), m_overlay(new QLabel(view))
{
    registerSignalTypes();
    m_overlay->setObjectName(QStringLiteral("label_bypass"));
    m_overlay->setStyleSheet(overlayStyle(overlayPt));
    m_overlay->setAlignment(Qt::AlignCenter);
    m_overlay->setGeometry(0, 0, 0, 0);
    // Zero size keeps the overlay out of sight until placeOverlay() first runs with bypass on.
    m_overlay->setFixedSize(0, 0);
}

QString blockFrame::overlayStyle(int pointSize)
{
    return QStringLiteral("background-color:rgba(255,0,0,40); color:#BDBDBD; font: bold %1pt Microsoft YaHei;")
        .arg(pointSize);
}

void blockFrame::setBypass(bool on)
{
    m_bypass = on;
    // Without the repaint the overlay would wait for an unrelated paint (a bypass-table click).
    m_view->update();
}

void blockFrame::placeOverlay()
{
    if (m_bypass) {
        m_overlay->setText(QStringLiteral("OFF"));
        // Taken anew at each paint, so the overlay follows a resized view; raise() then puts it
        // above children created after it.
        m_overlay->setFixedSize(m_view->size());
        m_overlay->move(0, 0);
        m_overlay->raise();
        m_overlay->show();
    } else {
        m_overlay->setText(QString());
        m_overlay->setFixedSize(0, 0);
    }
}

void blockFrame::selectAllOnFocus(QWidget* box)
{
    m_selectAll.push_back(box);
    box->installEventFilter(this);
}

void blockFrame::swallowWheel(QWidget* w)
{
    m_noWheel.push_back(w);
    w->installEventFilter(this);
}

void blockFrame::trackSlider(QAbstractSlider* slider, SliderChange onChange)
{
    trackSlider(slider, std::move(onChange), SliderRules());
}

void blockFrame::trackSlider(QAbstractSlider* slider, SliderChange onChange, SliderRules rules)
{
    // Tracking the same slider again replaces its callback and rules, and Qt does not run a filter
    // twice when it is installed twice.
    m_sliders[slider] = Tracked{std::move(onChange), rules};
    slider->installEventFilter(this);
}

QString blockFrame::viewName() const
{
    return QString::fromLatin1(m_view->metaObject()->className());
}

bool blockFrame::canLoad(int chaidx, std::size_t count) const
{
    // The sign is tested before the cast, since -1 as an unsigned size would be a huge number.
    // With a count of 0 every index is refused.
    if (chaidx >= 0 && static_cast<std::size_t>(chaidx) < count)
        return true;
    GuiLog::warn(
        QStringLiteral("%1: channel %2 not loaded, the view holds %3 channels").arg(viewName()).arg(chaidx).arg(count));
    return false;
}

bool blockFrame::canEdit(int chaidx, std::size_t count) const
{
    if (chaidx >= 0 && static_cast<std::size_t>(chaidx) < count)
        return true;
    GuiLog::warn(QStringLiteral("%1: edit dropped, no record for channel %2").arg(viewName()).arg(chaidx));
    return false;
}

void blockFrame::selectAllSoon(QWidget* box)
{
    // The box is the timer's context: a box destroyed first drops the timer.
    QTimer::singleShot(kSelectAllDelayMs, box, [box]() { QMetaObject::invokeMethod(box, "selectAll"); });
}

bool blockFrame::sliderEvent(QAbstractSlider* slider, const Tracked& t, QEvent* event)
{
    switch (event->type()) {
        // Swallowed, so the wheel does not change the slider's value, and accepted, so Qt does not
        // offer it to the parent.
        case QEvent::Wheel: event->accept(); return true;
        case QEvent::MouseButtonPress:
            m_pressed = true;
            m_view->setCursor(Qt::ClosedHandCursor);
            if (t.rules.reportPress)
                t.onChange(slider->value(), true);
            // False lets the slider handle the event afterwards, so mouse reports carry the value
            // it had before this event.
            return false;
        case QEvent::MouseMove:
            // With mouse tracking on, moves also arrive while no button is down; those are not a
            // drag.
            if (static_cast<QMouseEvent*>(event)->buttons() == Qt::NoButton)
                return false;
            m_pressed = true;
            t.onChange(slider->value(), true);
            return false;
        case QEvent::MouseButtonRelease:
            m_pressed = false;
            m_view->setCursor(Qt::ArrowCursor);
            t.onChange(slider->value(), false);
            return false;
        case QEvent::KeyPress: {
            switch (static_cast<QKeyEvent*>(event)->key()) {
                case Qt::Key_Up:
                case Qt::Key_Down:
                case Qt::Key_Left:
                case Qt::Key_Right:
                case Qt::Key_PageUp:
                case Qt::Key_PageDown:
                case Qt::Key_Home:
                case Qt::Key_End: break;
                default: return false;
            }
            // The slider steps first, so the report carries the value it then shows.
            const int before = slider->value();
            // Called directly, the slider's handler does not pass through this filter again. The
            // cast is needed because event() is public in QObject but protected in the slider
            // class.
            static_cast<QObject*>(slider)->event(event);
            // A key that cannot move the slider, such as End when it is already at its maximum,
            // reports nothing.
            if (slider->value() != before) {
                m_pressed = false;
                t.onChange(slider->value(), false);
            }
            // The slider has already handled the key; letting it through would step it a second
            // time.
            return true;
        }
        default: return false;
    }
}

bool blockFrame::eventFilter(QObject* watched, QEvent* event)
{
    auto slider = m_sliders.find(watched);
    if (slider != m_sliders.end()) {
        // Copied: the report may run code that tracks another slider.
        const Tracked t = slider->second;
        // Checked, not cast: a slider being destroyed still sends events from QObject's destructor,
        // when it is no longer a slider.
        auto* s = qobject_cast<QAbstractSlider*>(watched);
        if (s != nullptr && sliderEvent(s, t, event))
            return true;
        return QObject::eventFilter(watched, event);
    }
    if (event->type() == QEvent::Wheel && std::find(m_noWheel.begin(), m_noWheel.end(), watched) != m_noWheel.end()) {
        event->accept();
        return true;
    }
    // The focus event itself still goes on to the box; only the selection is scheduled for later.
    if (event->type() == QEvent::FocusIn &&
        std::find(m_selectAll.begin(), m_selectAll.end(), watched) != m_selectAll.end())
        selectAllSoon(static_cast<QWidget*>(watched));
    return QObject::eventFilter(watched, event);
}
