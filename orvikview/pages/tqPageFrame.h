// The TQ part of the frame shared by the first-line device pages (TQ508RW, TQ61W), on top of the
// frame of every device page: the two bypass tables and their buttons, the panel lock that hides
// the output side, the TQ header lines (array name, unit id), the parameter file's size check,
// the send throttle with its timer, and the channel views' common configuration. A page derives
// from it, builds its form, then hands the form's navigation and header widgets to initFrame().
//
// Nothing here talks to a backend: every operator action leaves as one of the frame's signals,
// device state comes in through the setters, which never emit. GUI thread only.
#pragma once

#include "orvikview/app/kit/BilingualText.h"
#include "orvikview/controls/vwData.h"
#include "orvikview/pages/devicePageFrame.h"
#include "orvikview/pages/valueThrottle.h"

#include <QMap>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <set>

class QLabel;
class QPushButton;
class dlgBypassRouteTbl;
class dlgPassword;
class viewBtnlist;

class tqPageFrame : public devicePageFrame
{
    Q_OBJECT

public:
    // The form's widgets the frame drives, the common ones and the TQ ones; every pointer must be
    // set (moreNav and moreHeader are the TQ frame's to fill).
    struct Widgets : FrameWidgets {
        QPushButton* bypassIn = nullptr;
        QLabel* inBypassLabel = nullptr;
        QPushButton* bypassOut = nullptr;
        QLabel* outBypassLabel = nullptr;
        QPushButton* lock = nullptr;
        QLabel* lockLabel = nullptr;
        QLabel* arrayName = nullptr;
        QLabel* unitId = nullptr;
    };

    // What the two models differ in.
    struct Model {
        QString name;            // in the refusal of a foreign parameter file and the log lines
        qint64 sceneBytes = 0;   // size of the unit's parameter file
        bool modalBypass = true; // the bypass tables open modally, or as plain windows
        // The channels and PEQ bands the page builds; a setter past them is ignored.
        int inChannels = 0;
        int outChannels = 0;
        int inBands = 0;
        int outBands = 0;
    };

    static constexpr int kSendPeriodMs = 200;

    // Delay in ms to samples at 48 kHz; every device page sends the delay through msToSamples.
    static int32_t delaySamples(double ms);

    ~tqPageFrame() override;

    // Device state set by the main window; none of these emits.
    void setArrayName(const QString& name);
    void setUnitId(int id);
    void showProgress(int ms);
    // The progress bar closed and the first eight faders of both strips back to rest.
    void resetChannels();

    // The panel lock behind its button.
    void unlockPanel();

    // Accessors
    bool isIn() const { return m_isIn; }
    dlgPassword* passwordDialog() const { return m_dlgPassword; }
    dlgBypassRouteTbl* inBypassTable() const { return m_dlgInBypass; }
    dlgBypassRouteTbl* outBypassTable() const { return m_dlgOutBypass; }
    QTimer* sendTimer() { return &m_timer; }
    valueThrottle& throttle() { return m_throttle; }

protected:
    tqPageFrame(const Model& model, QWidget* parent);

    // Dialogs, preset menu, icons, event filters and connections; call once the form is built.
    void initFrame(const Widgets& w);
    // The frame's widgets of a page form that uses the frame's object names.
    template <class Form>
    static Widgets widgetsOf(const Form* ui);
    // Channel counts and block rows of the two bypass tables.
    void setBypassRows(const QMap<int, QString>& inRows, const QMap<int, QString>& outRows);
    // Text setters for a page's own bilingual texts: a block button's caption, a bypass row's name.
    static std::function<void(const QString&)> captionOf(viewBtnlist* buttons, uint8_t id);
    static std::function<void(const QString&)> rowNameOf(dlgBypassRouteTbl* table, int id);

    // Their ranges, side modes, band counts and filter types, the same on both models.
    void configureChannelViews();
    // The page's own items of the output side, revealed after a successful unlock.
    virtual void revealOutputSide() = 0;

    int channelCount(bool isin) const override;
    int bandCount(bool isin) const override;
    QString presetNameRefusal(const QString& name) const override;
    // A TQ parameter file is the unit's packed scene record and nothing else: its size tells a foreign file.
    bool acceptParameterFile(const QString& path) override;
    // Ctrl+D renames the preset, on top of the frame's keys.
    bool eventFilter(QObject* watched, QEvent* event) override;

    // Side and channel of the selection
    bool m_isIn = true;
    int m_inIndex = 0;
    int m_outIndex = 0;

    // Dialogs, children of the page
    dlgPassword* m_dlgPassword = nullptr;
    dlgBypassRouteTbl* m_dlgInBypass = nullptr;
    dlgBypassRouteTbl* m_dlgOutBypass = nullptr;

    // The PEQ filter types both models offer.
    static const std::set<uint8_t> g_peqCodes;
    static const std::set<uint8_t> g_hlpfCodes;

    // The send timer (no parent) and the throttle bound to it at the end of the page's build
    QTimer m_timer;
    valueThrottle m_throttle;

private:
    void showBypassTable(dlgBypassRouteTbl* table);

    Model m_model;
    Widgets m_w;
};

template <class Form>
tqPageFrame::Widgets tqPageFrame::widgetsOf(const Form* ui)
{
    Widgets w;
    static_cast<FrameWidgets&>(w) = frameWidgetsOf(ui);
    w.bypassIn = ui->pushButton_bypass_tbl_in;
    w.inBypassLabel = ui->label_inbypass;
    w.bypassOut = ui->pushButton_bypass_tbl_out;
    w.outBypassLabel = ui->label_outbypass_2;
    w.lock = ui->pushButton_password;
    w.lockLabel = ui->label_lock;
    w.arrayName = ui->label_new_array;
    w.unitId = ui->label_new_arraybox;
    return w;
}
