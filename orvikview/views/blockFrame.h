// Common frame of the processing-block views: the "OFF" overlay, loading with the controls'
// signals blocked, and the event rules of their spin boxes, sliders and combo boxes.
//
// A view owns one frame (a child object) and calls it from its constructor and paint:
//
//     m_frame = new blockFrame(this, 50);          // after the form: the overlay lies above it
//     m_frame->selectAllOnFocus(ui->doubleSpinBox_th);
//     m_frame->trackSlider(ui->horizontalSlider_th, [this](int pos, bool pressed) { onThSlider(pos, pressed); });
//     m_frame->swallowWheel(ui->comboBox);
//     ...
//     void paintEvent(QPaintEvent* e) override { QWidget::paintEvent(e); m_frame->placeOverlay(); }
//     void setIndex(int ch) override {
//         if (!m_frame->canLoad(ch, m_items.size())) return;
//         m_index = ch;
//         blockFrame::Blocked quiet({ui->horizontalSlider_th, ui->doubleSpinBox_th});
//         ... write the record into the controls ...
//     }                                            // unblocked here, in reverse order
//
// Mouse rules of a tracked slider: the press takes the pressed flag and the closed-hand cursor and
// reports nothing (unless reportPress is set); each move reports the position with pressed true;
// the release drops the flag and reports once with pressed false. The frame sees each mouse event
// before the slider does, so a move reports the position of the previous move and the release
// the final one. A keyboard step (arrows, Page Up/Down, Home/End) is reported once, after the
// step, with pressed false: the slider never shows a value that was not reported. The wheel never
// moves a tracked slider nor a combo box given to swallowWheel. GUI thread only.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <map>
#include <vector>

class QAbstractSlider;
class QEvent;
class QLabel;
class QWidget;

class blockFrame : public QObject
{
    Q_OBJECT

public:
    static constexpr int kSelectAllDelayMs = 100;

    // Called with the slider's position and the pressed flag.
    using SliderChange = std::function<void(int position, bool pressed)>;

    struct SliderRules {
        bool reportPress = false; // the press reports the position too, with pressed true
    };

    // Blocks the signals of each object in the given order and unblocks them in reverse order
    // when it goes out of scope; each object gets back the blocked state it had before.
    class Blocked
    {
    public:
        Blocked(std::initializer_list<QObject*> objects);
        ~Blocked();
        Blocked(const Blocked&) = delete;
        Blocked& operator=(const Blocked&) = delete;

    private:
        std::vector<std::pair<QPointer<QObject>, bool>> m_held;
    };

    // Registers the integer names the views' signals use (int32_t, uint8_t) for queued
    // connections and signal spies; repeated calls are harmless.
    static void registerSignalTypes();

    // Creates the overlay as the newest child of view, so it stacks above every control that
    // exists by then; overlayPt is the point size of its "OFF".
    blockFrame(QWidget* view, int overlayPt);

    // Bypass
    // Stores the flag and asks the view for a repaint, where placeOverlay shows it.
    void setBypass(bool on);
    bool bypass() const { return m_bypass; }
    QLabel* overlay() const { return m_overlay; }
    // Call at the end of the view's paint: "OFF" over the whole view, or an empty 0 x 0 label.
    void placeOverlay();
    // The overlay's style sheet for a point size (also for views that place their own overlay).
    static QString overlayStyle(int pointSize);

    // Event rules
    void selectAllOnFocus(QWidget* box); // a spin box or a line edit
    // Selects all text of box kSelectAllDelayMs from now, unless box is gone by then; for
    // widgets that keep their own event filter.
    static void selectAllSoon(QWidget* box);
    void swallowWheel(QWidget* w);
    void trackSlider(QAbstractSlider* slider, SliderChange onChange);
    void trackSlider(QAbstractSlider* slider, SliderChange onChange, SliderRules rules);
    // True while the operator holds a tracked slider.
    bool pressed() const { return m_pressed; }

    // Loading and editing
    // A channel index the view holds a record for; otherwise one log line naming the view, false.
    bool canLoad(int chaidx, std::size_t count) const;
    // Whether an edit has a record to go into; otherwise one log line, and the edit is dropped.
    bool canEdit(int chaidx, std::size_t count) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Tracked {
        SliderChange onChange;
        SliderRules rules;
    };

    bool sliderEvent(QAbstractSlider* slider, const Tracked& t, QEvent* event);
    QString viewName() const;

    // State
    QWidget* m_view;
    QLabel* m_overlay;
    bool m_bypass = false;
    bool m_pressed = false;
    std::vector<QObject*> m_selectAll;
    std::vector<QObject*> m_noWheel;
    std::map<QObject*, Tracked> m_sliders;
};
