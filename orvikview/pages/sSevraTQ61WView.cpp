// Device page of a TQ61W unit.
#include "orvikview/pages/sSevraTQ61WView.h"

#include "ui_sSevraTQ61WView.h"

#include "orvikview/app/kit/GuiLog.h"
#include "orvikview/app/kit/dlgProgress.h"
#include "orvikview/views/dlgBypassRouteTbl.h"
#include "orvikview/views/viewBtnlist.h"
#include "orvikview/views/viewCompress.h"
#include "orvikview/views/viewDelay.h"
#include "orvikview/views/viewExpand.h"
#include "orvikview/views/viewFeedBack.h"
#include "orvikview/views/viewFir.h"
#include "orvikview/views/viewNoise.h"
#include "orvikview/views/viewPeqHlpf.h"
#include "orvikview/views/viewPushers.h"
#include "orvikview/views/viewSignal.h"

#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>

namespace {

// Ids of the output buttons. configureViews hides them and revealOutputSide shows them again. They
// are written as plain numbers, so they must be kept equal to the output ids of the block enum
// whenever that enum changes. A wrong id would leave an output button visible while the panel is
// locked.
const std::set<uint8_t> kOutputBlocks = {9, 10, 11, 12};
// The two icons tell whether the pointer is over the LED button, not whether the LED is on.
// eventFilter swaps them on enter and leave, and the toggle in onLedButton does not touch them.
const QString kLedRest = QStringLiteral(":/resource/menuicon/led-gray.png");
const QString kLedLight = QStringLiteral(":/resource/menuicon/led-light.png");

// Initial dynamics record of every compressor, limiter and expander channel.
vwData::drc initialDrc()
{
    vwData::drc d;
    d.attack = 100.0f;
    d.release = 100.0f;
    d.threshold = -48.0f;
    // A ratio of 1 is 1:1, so a compressor channel still holding this record does not change the
    // level above its threshold.
    d.ratio = 1.0f;
    return d;
}

} // namespace

// The order of the steps matters. setupUi creates the widgets every later step uses, and
// configureViews fills the button list before configureNavigation looks up its captions.
// connectViews attaches to the bypass dialogs after configureNavigation has given them their rows.
// Channels are built once the signals are wired, so whatever a view emits while it is being filled
// already reaches its handler.
sSevraTQ61WView::sSevraTQ61WView(QWidget* parent)
    : tqPageFrame(Model{QStringLiteral("TQ61W"), kSceneBytes, false, kInChannels, kOutChannels, kInBands, kOutBands},
                  parent),
      m_ui(new Ui::sSevraTQ61WView)
{
    m_ui->setupUi(this);
    bindChannelViews(m_ui);
    m_ui->stackedWidget->setCurrentIndex(0);
    configureViews();
    configureNavigation();
    connectViews();
    setInputChannelCount(kInChannels);
    buildOutputs();
    m_ui->widget_btnlist->setSelected(InPeq);
    m_throttle.bindTimer(&m_timer, kSendPeriodMs);
}

// The form object only holds pointers. The widgets are children of the page, and Qt deletes them
// later with the QWidget base, so nothing else is freed here.
sSevraTQ61WView::~sSevraTQ61WView()
{
    delete m_ui;
}

// --- setup ---

void sSevraTQ61WView::configureViews()
{
    // Input and output compressors share one set of limits: threshold -40 to 10, attack 1 to 100,
    // release 100 to 6000.
    for (viewCompress* c : {m_ui->page_in_comp, m_ui->page_out_comp}) {
        // No mode is chosen: the view starts as a compressor.
        c->setUnit(QStringLiteral("dBFS"));
        c->setThresholdRange(-40.0, 10.0);
        c->setAttackRange(1.0, 100.0, 1.0);
        c->setReleaseRange(100.0, 6000.0, 10.0);
    }
    for (viewCompress* l : {m_ui->page_in_limit, m_ui->page_out_limit}) {
        l->setUnit(QStringLiteral("dBFS"));
        l->setLimiterMode(false);
        l->setThresholdRange(-40.0, 10.0);
    }
    // The expander uses the compressors' three ranges, but they are repeated here because
    // viewExpand is a different type and cannot join the loop above. A change to one set does not
    // reach the other.
    m_ui->page_in_expand->setUnit(QStringLiteral("dBFS"));
    m_ui->page_in_expand->setThresholdRange(-40.0, 10.0);
    m_ui->page_in_expand->setAttackRange(1.0, 100.0, 1.0);
    m_ui->page_in_expand->setReleaseRange(100.0, 6000.0, 10.0);
    // This agrees with connectViews, where the import signal is the one FIR signal wired. New
    // coefficients leave the page through onFirImported.
    m_ui->page_in_fir->setImportOnly(true);
    m_ui->page_in_fir->setGainRange(-24.0, 18.0, 6.0);

    m_ui->page_in_peq->setLpfVisible(false); // the input has a high-pass and no low-pass
    configureChannelViews();
    // Each delay view titles its rows after its side, as on the LN page ("A" under "A Delay");
    // the input delay keeps the maximum its rows are built with.
    m_ui->page_in_delay->setInMode(true);
    // The output delay gets its own maximum of 500 ms, set before buildOutputs creates its rows.
    m_ui->page_out_delay->setInMode(false);
    m_ui->page_out_delay->setMaxMs(500.0);

    const QString peq = QStringLiteral(":/resource/icon/peq.png");
    const QString delay = QStringLiteral(":/resource/icon/delay.png");
    const QString comp = QStringLiteral(":/resource/icon/comp.png");
    const QString limit = QStringLiteral(":/resource/icon/limit.png");
    // Each entry ties a block id to a caption and an icon. The id is what comes back in
    // sig_btn_release and what pageOf turns into a page, so an entry added here also needs a case
    // there, or its button does nothing.
    m_ui->widget_btnlist->setButtons({
        {InPeq, QStringLiteral("In PEQ&HLPF"), peq},
        {InDelay, QStringLiteral("In Delay"), delay},
        {InComp, QStringLiteral("In Compress"), comp},
        {InLimit, QStringLiteral("In Limit"), limit},
        {InExpand, QStringLiteral("In Expand"), QStringLiteral(":/resource/icon/expand.png")},
        {InFir, QStringLiteral("In FIR"), QStringLiteral(":/resource/icon/fir.png")},
        {InFeedback, QStringLiteral("In Feedback"), QStringLiteral(":/resource/icon/feedback.png")},
        {InNoise, QStringLiteral("In NoiseGate"), QStringLiteral(":/resource/icon/noise.png")},
        {InSigGen, QStringLiteral("In SigGen"), QStringLiteral(":/resource/icon/signal.png")},
        {OutPeq, QStringLiteral("Out PEQ&HLPF"), peq},
        {OutDelay, QStringLiteral("Out Delay"), delay},
        {OutComp, QStringLiteral("Out Comp"), comp},
        {OutLimit, QStringLiteral("Out Limit"), limit},
    });
    // Only the input blocks show while the panel is locked.
    m_ui->widget_btnlist->setButtonsVisible(kOutputBlocks, false);
}

void sSevraTQ61WView::configureNavigation()
{
    // This has to run before the rest of the method, which uses the bypass dialogs and navigation
    // widgets the frame looks after.
    initFrame(widgetsOf(m_ui));
    m_dlgProgress->finish();
    // The first list belongs to the input table and the second to the output table. Rows are known
    // by block id: setInCell and setOutCell write with it, selectChannel reads with it, and the
    // dialogs hand it back as fid when the user changes a cell. The order in the list therefore
    // need not follow the ids, as the output rows show with Delay ahead of PEQ.
    setBypassRows({{InPeq, QStringLiteral("PEQ")},
                   {InDelay, QStringLiteral("Delay")},
                   {InComp, QStringLiteral("Compress")},
                   {InLimit, QStringLiteral("Limit")},
                   {InExpand, QStringLiteral("Expand")},
                   {InFir, QStringLiteral("FIR")},
                   {InFeedback, QStringLiteral("Feedback")},
                   {InNoise, QStringLiteral("Noise")},
                   {InSigGen, QStringLiteral("SiganlGen")}},
                  {{OutDelay, QStringLiteral("Delay")},
                   {OutPeq, QStringLiteral("PEQ")},
                   {OutComp, QStringLiteral("Compress")},
                   {OutLimit, QStringLiteral("Limit")}});

    // The frame knows nothing of the LED; its icon follows the pointer like the others.
    m_ui->pushButton_led->setText(QString());
    m_ui->pushButton_led->setIcon(QIcon(kLedRest));
    // Enter and leave events go to the button and not to the page, so the page can see them only
    // through a filter.
    m_ui->pushButton_led->installEventFilter(this);
    QFont labelFont(QStringLiteral("Segoe UI"));
    labelFont.setPointSize(8);
    m_ui->label_led->setFont(labelFont);

    sizeNavColumn(m_ui->widget_nav, 30, {m_ui->pushButton_led}, {m_ui->label_led});
    // findChildren searches the whole tree below the navigation column, so labels nested inside
    // other widgets are centred too, not only direct children.
    for (QLabel* l : m_ui->widget_nav->findChildren<QLabel*>())
        l->setAlignment(Qt::AlignCenter);

    viewBtnlist* buttons = m_ui->widget_btnlist;
    // Both helpers find their target by block id, in the button list and in the bypass tables. The
    // buttons and table rows must therefore exist already when the entries below are added.
    const auto caption = [buttons](uint8_t id) { return captionOf(buttons, id); };
    const auto row = &tqPageFrame::rowNameOf;
    dlgBypassRouteTbl* in = m_dlgInBypass;
    dlgBypassRouteTbl* out = m_dlgOutBypass;
    // Each entry pairs one target with its English and its Chinese text. Nothing is shown yet:
    // applyPageTexts later applies the language chosen to all of them. A block has one entry for
    // its button and another for its bypass row, because the row text leaves out the side ("In
    // Delay" against "Delay").
    m_pageTexts.addCall(buttons, caption(InPeq), "In EQ", "输入EQ")
        .addCall(buttons, caption(InDelay), "In Delay", "输入延时")
        .addCall(buttons, caption(InComp), "In Compress", "输入压缩器")
        .addCall(buttons, caption(InLimit), "In Limit", "输入限幅器")
        .addCall(buttons, caption(InExpand), "In Expander", "输入扩展器")
        .addCall(buttons, caption(InFeedback), "In Feedback", "输入反馈抑制")
        .addCall(buttons, caption(InNoise), "In NoiseGate", "输入噪声门")
        .addCall(buttons, caption(InSigGen), "In sigGen", "输入信号发生器")
        .addCall(buttons, caption(InFir), "In FIR(512)", "输入FIR(512)")
        .addCall(buttons, caption(OutPeq), "Out EQ&HLPF", "输出EQ&分频")
        .addCall(buttons, caption(OutDelay), "Out Delay", "输出延时")
        .addCall(buttons, caption(OutComp), "Out Compress", "输出压缩器")
        .addCall(buttons, caption(OutLimit), "Out Limit", "输出限幅器")
        .addCall(in, row(in, InPeq), "EQ", "EQ")
        .addCall(in, row(in, InDelay), "Delay", "延时")
        .addCall(in, row(in, InComp), "Compress", "压缩器")
        .addCall(in, row(in, InLimit), "Limit", "限幅器")
        .addCall(in, row(in, InExpand), "Expander", "扩展器")
        .addCall(in, row(in, InFeedback), "Feedback", "反馈抑制")
        .addCall(in, row(in, InNoise), "NoiseGate", "噪声门")
        .addCall(in, row(in, InSigGen), "sigGen", "信号发生器")
        .addCall(in, row(in, InFir), "FIR", "FIR")
        .addCall(out, row(out, OutPeq), "EQ", "EQ")
        .addCall(out, row(out, OutDelay), "Delay", "延时")
        .addCall(out, row(out, OutComp), "Compress", "压缩器")
        .addCall(out, row(out, OutLimit), "Limit", "限幅器");
}

void sSevraTQ61WView::connectViews()
{
    // Fill both maps before the connections below. sideOf looks the sender up in them, and an edit
    // from a view that is missing here is dropped.
    m_stripSides = {{m_ui->widget_in, true}, {m_ui->widget_out, false}};
    m_peqSides = {{m_ui->page_in_peq, true}, {m_ui->page_out_peq, false}};

    connect(m_ui->widget_btnlist, &viewBtnlist::sig_btn_release, this, [this](uint8_t id) { onButtonList(id); });
    // Both strips run through the same handlers, so each lambda captures its strip s and passes it
    // on as the source. The side is looked up when the signal arrives.
    for (viewPushers* s : {m_ui->widget_in, m_ui->widget_out}) {
        connect(s, &viewPushers::onSigDb, this,
                [this, s](int32_t ch, double db, bool p) { onDbChanged(s, ch, db, p); });
        connect(s, &viewPushers::onSigMute, this, [this, s](int32_t ch, bool v) { onMuteChanged(s, ch, v); });
        connect(s, &viewPushers::onSigInverse, this, [this, s](int32_t ch, bool v) { onInverseChanged(s, ch, v); });
        // The strip's bool is not used. A selection on either strip leads to selectChannel, which
        // is where the page changes its current side and channel.
        connect(s, &viewPushers::onSigItemSelectted, this, [this, s](int32_t ch, bool) {
            bool isin = false;
            if (sideOf(s, &isin))
                selectChannel(ch, isin);
        });
    }
    for (viewDelay* d : {m_ui->page_in_delay, m_ui->page_out_delay}) {
        // For delay and dynamics the side is fixed while connecting and captured by value, so
        // these handlers take isin directly and need no lookup through sideOf. The loops below
        // follow the same pattern.
        const bool isin = d == m_ui->page_in_delay;
        connect(d, &viewDelay::onSigDelayMs, this,
                [this, isin](int ch, double ms, bool p) { onDelayChanged(isin, ch, ms, p); });
    }
    for (viewCompress* c : {m_ui->page_in_comp, m_ui->page_out_comp}) {
        const bool isin = c == m_ui->page_in_comp;
        connect(c, &viewCompress::onSigData, this,
                [this, isin](int ch, vwData::drc d, bool p) { onCompressChanged(isin, ch, d, p); });
    }
    for (viewCompress* l : {m_ui->page_in_limit, m_ui->page_out_limit}) {
        const bool isin = l == m_ui->page_in_limit;
        connect(l, &viewCompress::onSigData, this,
                [this, isin](int ch, vwData::drc d, bool p) { onLimitChanged(isin, ch, d, p); });
    }
    connect(m_ui->page_in_expand, &viewExpand::onSigData, this,
            [this](int ch, vwData::drc d, bool p) { onExpandChanged(ch, d, p); });
    // The feedback signal has no pressed flag, unlike the other dynamics signals, so its handler
    // has nothing to throttle by.
    connect(m_ui->page_in_feedback, &viewFeedBack::onSigLevel, this,
            [this](int32_t ch, int32_t level) { onFeedbackChanged(ch, level); });
    connect(m_ui->page_in_noise, &viewNoise::onSigData, this,
            [this](int32_t ch, vwData::noiseGate d, bool p) { onNoiseGateChanged(ch, d, p); });
    connect(m_ui->page_in_siggen, &viewSignal::onSigData, this,
            [this](int32_t ch, vwData::sigGen d, bool p) { onSigGenChanged(ch, d, p); });
    connect(m_ui->page_in_fir, &viewFir::sig_import, this,
            [this](int32_t ch, std::vector<float> coeff) { onFirImported(ch, coeff); });
    for (viewPeqHlpf* v : {m_ui->page_in_peq, m_ui->page_out_peq})
        connect(v, &viewPeqHlpf::onsigPeqChanged, this,
                [this, v](int ch, int eqid, vwData::peq eq, bool p) { onPeqChanged(v, ch, eqid, eq, p); });
    // The filter handlers receive the side as a captured bool, while the band handler wired above
    // receives the view and asks sideOf. Both loops cover the same two views.
    for (viewPeqHlpf* v : {m_ui->page_in_peq, m_ui->page_out_peq}) {
        const bool isin = v == m_ui->page_in_peq;
        connect(v, &viewPeqHlpf::onsigHpfChanged, this,
                [this, isin](int ch, vwData::hlpf_pair f, bool p) { onHpfChanged(isin, ch, f, p); });
        connect(v, &viewPeqHlpf::onsigLpfChanged, this,
                [this, isin](int ch, vwData::hlpf_pair f, bool p) { onLpfChanged(isin, ch, f, p); });
    }
    // The frame wires the other navigation buttons and the preset actions.
    connect(m_ui->pushButton_led, &QPushButton::released, this, [this]() { onLedButton(); });
    // The dialogs report a changed cell as channel, row id and flag. Input and output have
    // separate handlers because the same kind of block has a different id on each side.
    connect(m_dlgInBypass, &dlgBypassRouteTbl::onsig_bypass_changed, this,
            [this](int32_t ch, int32_t fid, bool f) { onInBypassChanged(ch, fid, f); });
    connect(m_dlgOutBypass, &dlgBypassRouteTbl::onsig_bypass_changed, this,
            [this](int32_t ch, int32_t fid, bool f) { onOutBypassChanged(ch, fid, f); });
}

// The output views are built at their full channel count even though the panel starts locked.
// revealOutputSide does not build them again, so records stored in them before the unlock are
// kept.
void sSevraTQ61WView::buildOutputs()
{
    m_ui->widget_out->setChannelCount(kOutChannels);
    m_ui->page_out_delay->setChannelCount(kOutChannels);
    m_ui->page_out_peq->buildCurves(kOutChannels);
    m_ui->page_out_comp->setData(kOutChannels, initialDrc());
    m_ui->page_out_limit->setData(kOutChannels, initialDrc());
    // The output faders stay shaded until the panel is unlocked.
    m_ui->widget_out->setChannelCount(0);
}

// --- accessors ---

viewDelay* sSevraTQ61WView::inDelay() const
{
    return m_ui->page_in_delay;
}
viewDelay* sSevraTQ61WView::outDelay() const
{
    return m_ui->page_out_delay;
}
viewCompress* sSevraTQ61WView::inComp() const
{
    return m_ui->page_in_comp;
}
viewCompress* sSevraTQ61WView::inLimit() const
{
    return m_ui->page_in_limit;
}
viewExpand* sSevraTQ61WView::inExpand() const
{
    return m_ui->page_in_expand;
}
viewFir* sSevraTQ61WView::inFir() const
{
    return m_ui->page_in_fir;
}
viewFeedBack* sSevraTQ61WView::inFeedback() const
{
    return m_ui->page_in_feedback;
}
viewNoise* sSevraTQ61WView::inNoise() const
{
    return m_ui->page_in_noise;
}
viewSignal* sSevraTQ61WView::inSigGen() const
{
    return m_ui->page_in_siggen;
}
viewCompress* sSevraTQ61WView::outComp() const
{
    return m_ui->page_out_comp;
}
viewCompress* sSevraTQ61WView::outLimit() const
{
    return m_ui->page_out_limit;
}
viewBtnlist* sSevraTQ61WView::blockButtons() const
{
    return m_ui->widget_btnlist;
}
QWidget* sSevraTQ61WView::currentPage() const
{
    return m_ui->stackedWidget->currentWidget();
}

// The one place that maps a block id to its page. An unknown id gives nullptr, and onButtonList
// then returns before it has changed anything.
QWidget* sSevraTQ61WView::pageOf(uint8_t id) const
{
    switch (id) {
        case InPeq: return m_ui->page_in_peq;
        case InDelay: return m_ui->page_in_delay;
        case InComp: return m_ui->page_in_comp;
        case InLimit: return m_ui->page_in_limit;
        case InExpand: return m_ui->page_in_expand;
        case InFir: return m_ui->page_in_fir;
        case InFeedback: return m_ui->page_in_feedback;
        case InNoise: return m_ui->page_in_noise;
        case InSigGen: return m_ui->page_in_siggen;
        case OutDelay: return m_ui->page_out_delay;
        case OutPeq: return m_ui->page_out_peq;
        case OutComp: return m_ui->page_out_comp;
        case OutLimit: return m_ui->page_out_limit;
        default: return nullptr;
    }
}

// Finds the side of a strip or PEQ view. The cast picks the map: a viewPushers is looked up among
// the strips, anything else among the PEQ views. *isin is written only when true is returned, so
// callers must test the result first. source must not be null, because its name is read for the
// log line.
bool sSevraTQ61WView::sideOf(QObject* source, bool* isin) const
{
    const QMap<QObject*, bool>& map = qobject_cast<viewPushers*>(source) != nullptr ? m_stripSides : m_peqSides;
    const auto it = map.constFind(source);
    if (it == map.constEnd()) {
        // Counting it as output would send an input edit to the outputs.
        GuiLog::error(QStringLiteral("TQ61W page: edit from an unwired view %1 dropped").arg(source->objectName()));
        return false;
    }
    *isin = it.value();
    return true;
}

// --- setters ---

void sSevraTQ61WView::setInputChannelCount(int count)
{
    // Gives every input view the same channel count, and gives the dynamics, feedback, noise gate,
    // generator and FIR views a start record as well. Since those records are handed over on each
    // call, device state has to be set after it.
    m_ui->widget_in->setChannelCount(count);
    m_ui->page_in_peq->buildCurves(count);
    m_ui->page_in_delay->setChannelCount(count);
    for (viewCompress* v : {m_ui->page_in_comp, m_ui->page_in_limit})
        v->setData(count, initialDrc());
    m_ui->page_in_expand->setData(count, initialDrc());
    m_ui->page_in_feedback->setData(count, 0);
    m_ui->page_in_noise->setData(count, vwData::noiseGate{});
    m_ui->page_in_siggen->setData(count, vwData::sigGen{});
    m_ui->page_in_fir->setData(count, vwData::firData{});
}

// vol is already signed here: a level of -20 arrives as -20, while the TQ508RW page takes the same
// level as the raw meter byte 236 (236 - 256 = -20).
void sSevraTQ61WView::setVoltage(bool enableDrc, int8_t vol, int chaidx, bool isin)
{
    showMeter(enableDrc, vol, chaidx, isin);
}

// Unlike the dynamics setters, this one gives a negative chaidx no special meaning. The index goes
// to the channel check as it is.
void sSevraTQ61WView::setDelay(double ms, int chaidx, bool isin)
{
    if (builtChannel("delay", chaidx, isin))
        (isin ? m_ui->page_in_delay : m_ui->page_out_delay)->setDelayMs(chaidx, ms);
}

// A negative chaidx means the channel the view is on: -1 with m_index at 0 writes record 0. The
// replacement comes before the channel check, so the check sees the real index. The record is
// overwritten through the pointer from itemAt, which may be null, and no redraw is asked for. The
// new values appear when selectChannel next loads the channel.
void sSevraTQ61WView::setCompress(const vwData::drc& drc, int chaidx, bool isin)
{
    viewCompress* v = isin ? m_ui->page_in_comp : m_ui->page_out_comp;
    const int ch = chaidx < 0 ? v->m_index : chaidx;
    if (builtChannel("compressor", ch, isin))
        if (vwData::drc* item = v->itemAt(ch))
            *item = drc;
}

// Stores like setCompress, with the same rule for a negative chaidx, but into the limiter view of
// the side.
void sSevraTQ61WView::setLimit(const vwData::drc& drc, int chaidx, bool isin)
{
    viewCompress* v = isin ? m_ui->page_in_limit : m_ui->page_out_limit;
    const int ch = chaidx < 0 ? v->m_index : chaidx;
    if (builtChannel("limiter", ch, isin))
        if (vwData::drc* item = v->itemAt(ch))
            *item = drc;
}

// The expander exists on the input side only, so the channel check is always made against the
// inputs. The same holds for feedback, noise gate, signal generator and FIR below.
void sSevraTQ61WView::setExpand(const vwData::drc& drc, int chaidx)
{
    viewExpand* v = m_ui->page_in_expand;
    const int ch = chaidx < 0 ? v->m_index : chaidx;
    if (builtChannel("expander", ch, true))
        if (vwData::drc* item = v->itemAt(ch))
            *item = drc;
}

void sSevraTQ61WView::setFeedback(int level, int chaidx)
{
    viewFeedBack* v = m_ui->page_in_feedback;
    const int ch = chaidx < 0 ? v->m_index : chaidx;
    if (builtChannel("feedback", ch, true))
        if (auto* item = v->itemAt(ch))
            *item = level;
}

void sSevraTQ61WView::setNoiseGate(const vwData::noiseGate& data, int chaidx)
{
    viewNoise* v = m_ui->page_in_noise;
    const int ch = chaidx < 0 ? v->m_index : chaidx;
    if (builtChannel("noise gate", ch, true))
        if (vwData::noiseGate* item = v->itemAt(ch))
            *item = data;
}

void sSevraTQ61WView::setSigGen(const vwData::sigGen& data, int chaidx)
{
    viewSignal* v = m_ui->page_in_siggen;
    const int ch = chaidx < 0 ? v->m_index : chaidx;
    if (builtChannel("signal generator", ch, true))
        if (vwData::sigGen* item = v->itemAt(ch))
            *item = data;
}

void sSevraTQ61WView::setFir(const vwData::firData& data, int chaidx)
{
    viewFir* v = m_ui->page_in_fir;
    const int ch = chaidx < 0 ? v->m_index : chaidx;
    // The curves are not rebuilt: the next channel load shows the coefficients.
    if (builtChannel("FIR", ch, true))
        if (vwData::firData* item = v->itemAt(ch))
            item->coeffs = data.coeffs;
}

// A null pointer means there is nothing to set and is skipped without a log line. Otherwise the
// frame's by-reference setter does the work. The two filter setters below follow the same rule.
void sSevraTQ61WView::setPeq(const vwData::peq* eq, int chaidx, int eqid, bool isin)
{
    if (eq != nullptr)
        setPeqBand(*eq, chaidx, eqid, isin);
}

void sSevraTQ61WView::setHpf(const vwData::hlpf_pair* v, int chaidx, bool isin)
{
    if (v != nullptr)
        setHighPass(*v, chaidx, isin);
}

void sSevraTQ61WView::setLpf(const vwData::hlpf_pair* v, int chaidx, bool isin)
{
    if (v != nullptr)
        setLowPass(*v, chaidx, isin);
}

// Writes one cell of the input bypass table once the channel is known to exist. what names the
// setting for that check. The overlay on the block's view is not touched here: selectChannel reads
// it back from the table, so the table is the state to keep right.
void sSevraTQ61WView::setInCell(const char* what, int row, bool bypass, int chaidx)
{
    if (builtChannel(what, chaidx, true))
        m_dlgInBypass->setCell(chaidx, row, bypass);
}

void sSevraTQ61WView::setOutCell(const char* what, int row, bool bypass, int chaidx)
{
    if (builtChannel(what, chaidx, false))
        m_dlgOutBypass->setCell(chaidx, row, bypass);
}

// The side decides both the table and the row, because a PEQ has one id among the input blocks and
// another among the outputs. The delay, compressor and limiter setters below choose in the same
// way.
void sSevraTQ61WView::setPeqBypass(bool bypass, int chaidx, bool isin)
{
    isin ? setInCell("PEQ bypass", InPeq, bypass, chaidx) : setOutCell("PEQ bypass", OutPeq, bypass, chaidx);
}

void sSevraTQ61WView::setDelayBypass(bool bypass, int chaidx, bool isin)
{
    isin ? setInCell("delay bypass", InDelay, bypass, chaidx) : setOutCell("delay bypass", OutDelay, bypass, chaidx);
}

void sSevraTQ61WView::setCompBypass(bool bypass, int chaidx, bool isin)
{
    isin ? setInCell("compressor bypass", InComp, bypass, chaidx)
         : setOutCell("compressor bypass", OutComp, bypass, chaidx);
}

void sSevraTQ61WView::setLimitBypass(bool bypass, int chaidx, bool isin)
{
    isin ? setInCell("limiter bypass", InLimit, bypass, chaidx)
         : setOutCell("limiter bypass", OutLimit, bypass, chaidx);
}

void sSevraTQ61WView::setExpandBypass(bool bypass, int chaidx)
{
    setInCell("expander bypass", InExpand, bypass, chaidx);
}
void sSevraTQ61WView::setFirBypass(bool bypass, int chaidx)
{
    setInCell("FIR bypass", InFir, bypass, chaidx);
}
void sSevraTQ61WView::setFeedbackBypass(bool bypass, int chaidx)
{
    setInCell("feedback bypass", InFeedback, bypass, chaidx);
}
void sSevraTQ61WView::setNoiseGateBypass(bool bypass, int chaidx)
{
    setInCell("noise gate bypass", InNoise, bypass, chaidx);
}
void sSevraTQ61WView::setSigGenBypass(bool bypass, int chaidx)
{
    setInCell("signal generator bypass", InSigGen, bypass, chaidx);
}

// Sends the off signal even if the LED was off already, so the unit and m_ledOn agree whatever
// came before. It then selects the first input strip.
void sSevraTQ61WView::resetLed()
{
    m_ledOn = false;
    emit onsigLed(false);
    m_ui->widget_in->setSelected(0, false);
}

// --- selection and blocks ---

void sSevraTQ61WView::selectChannel(int chaidx, bool isin)
{
    // An unbuilt channel is refused before any state changes, so m_isIn and the two indexes always
    // name a channel that passed this check.
    if (!builtChannel("selection", chaidx, isin))
        return;
    // The previous side is kept because m_isIn is overwritten below, and the end of the method
    // needs both to see whether the side changed.
    const bool wasIn = m_isIn;
    // At most one strip shows a selection, so the one on the other side is cleared. Each side
    // still keeps its own index, which lets onButtonList return to the channel last used there.
    strip(!isin)->clearSelection();
    (isin ? m_inIndex : m_outIndex) = chaidx;
    m_isIn = isin;

    if (isin) {
        // setIndex moves each view to the channel and loads its record, which is also how values
        // stored by the setters reach the screen. The delay view has no setIndex call: it shows
        // its channels as rows and takes the channel with each bypass instead.
        m_ui->page_in_peq->setIndex(chaidx);
        m_ui->page_in_comp->setIndex(chaidx);
        m_ui->page_in_limit->setIndex(chaidx);
        m_ui->page_in_expand->setIndex(chaidx);
        m_ui->page_in_feedback->setIndex(chaidx);
        m_ui->page_in_noise->setIndex(chaidx);
        m_ui->page_in_siggen->setIndex(chaidx);
        m_ui->page_in_fir->setIndex(chaidx);
        // The unit has one input: its titles name it whatever the column.
        m_ui->page_in_peq->setTitle(QStringLiteral("A PEQ"));
        m_ui->page_in_delay->setTitle(QStringLiteral("A Delay"));
        m_ui->page_in_comp->setTitle(QStringLiteral("A Compress"));
        m_ui->page_in_limit->setTitle(QStringLiteral("A Limit"));
        m_ui->page_in_expand->setTitle(QStringLiteral("A Expand"));
        m_ui->page_in_feedback->setTitle(QStringLiteral("A FeedBack"));
        m_ui->page_in_noise->setTitle(QStringLiteral("A NoiseGate"));
        m_ui->page_in_siggen->setTitle(QStringLiteral("A SignalGen"));
        m_ui->page_in_fir->setTitle(QStringLiteral("A FIR"));
        const dlgBypassRouteTbl* t = m_dlgInBypass;
        // The overlays are read from table channel 0, like the fixed "A" titles. This holds only
        // while the unit has a single input; the output branch reads by chaidx.
        m_ui->page_in_peq->setBypass(t->isBypassed(0, InPeq));
        m_ui->page_in_delay->setBypass(chaidx, t->isBypassed(0, InDelay));
        m_ui->page_in_comp->setBypass(t->isBypassed(0, InComp));
        m_ui->page_in_limit->setBypass(t->isBypassed(0, InLimit));
        m_ui->page_in_expand->setBypass(t->isBypassed(0, InExpand));
        m_ui->page_in_feedback->setBypass(t->isBypassed(0, InFeedback));
        m_ui->page_in_noise->setBypass(t->isBypassed(0, InNoise));
        m_ui->page_in_siggen->setBypass(t->isBypassed(0, InSigGen));
        m_ui->page_in_fir->setBypass(t->isBypassed(0, InFir));
    } else {
        m_ui->page_out_peq->setIndex(chaidx);
        m_ui->page_out_comp->setIndex(chaidx);
        m_ui->page_out_limit->setIndex(chaidx);
        // Channels count from 0 in the code and from 1 on screen, so chaidx 0 is titled OUT1.
        const QString name = QStringLiteral("OUT%1").arg(chaidx + 1);
        m_ui->page_out_delay->setTitle(QStringLiteral("%1 Delay").arg(name));
        m_ui->page_out_comp->setTitle(QStringLiteral("%1 Compress").arg(name));
        m_ui->page_out_limit->setTitle(QStringLiteral("%1 Limit").arg(name));
        m_ui->page_out_peq->setTitle(QStringLiteral("%1 PEQ").arg(name));
        const dlgBypassRouteTbl* t = m_dlgOutBypass;
        m_ui->page_out_peq->setBypass(t->isBypassed(chaidx, OutPeq));
        m_ui->page_out_comp->setBypass(t->isBypassed(chaidx, OutComp));
        m_ui->page_out_limit->setBypass(t->isBypassed(chaidx, OutLimit));
        m_ui->page_out_delay->setBypass(chaidx, t->isBypassed(chaidx, OutDelay));
    }

    // The marked button moves only when the side changes. Going from the input to an output marks
    // OutPeq, while going from one output to another leaves the marked block alone, so the user
    // can compare the same block across channels.
    if (isin && !wasIn)
        m_ui->widget_btnlist->setSelected(InPeq);
    else if (!isin && wasIn)
        m_ui->widget_btnlist->setSelected(OutPeq);
}

// Shows the page of the pressed block and, when the block belongs to the other side, selects that
// side's last channel. Example: with the input active, OutComp brings up its page, then the output
// strip selects m_outIndex, and OutComp is marked again at the end. Pressing InComp instead
// changes the page and returns early, because the side stays the same.
void sSevraTQ61WView::onButtonList(uint8_t id)
{
    const bool wasIn = m_isIn;
    QWidget* page = pageOf(id);
    if (page == nullptr)
        return;
    m_ui->stackedWidget->setCurrentWidget(page);
    // The delay page lists all outputs at once, while selectChannel refreshes only the selected
    // one. Every row is therefore brought in line with the table when the page opens.
    if (id == OutDelay)
        for (int ch = 0; ch < kOutChannels; ++ch)
            m_ui->page_out_delay->setBypass(ch, m_dlgOutBypass->isBypassed(ch, OutDelay));
    // The side is read from the id's position, so input ids must all be at or below InSigGen and
    // output ids at or above OutDelay. A block added outside its range would select the wrong
    // strip.
    if (wasIn && id >= OutDelay)
        m_ui->widget_out->setSelected(m_outIndex, false);
    else if (!wasIn && id <= InSigGen)
        m_ui->widget_in->setSelected(m_inIndex, false);
    else
        return;
    // The selection moved the list to the side's first block; the pressed one stays marked.
    m_ui->widget_btnlist->setSelected(id);
}

void sSevraTQ61WView::onLedButton()
{
    m_ledOn = !m_ledOn;
    emit onsigLed(m_ledOn);
}

void sSevraTQ61WView::onHomeButton()
{
    // Leaving the page always switches the unit's LED off.
    m_ledOn = false;
    // The off signal goes out before onsigReturn, so a directly connected receiver handles the LED
    // before it starts leaving the page.
    emit onsigLed(false);
    emit onsigReturn();
}

// --- edits ---

void sSevraTQ61WView::onMuteChanged(QObject* source, int32_t chaidx, bool flag)
{
    bool isin = false;
    if (sideOf(source, &isin))
        emit onsigMute(chaidx, isin, flag);
}

void sSevraTQ61WView::onInverseChanged(QObject* source, int32_t chaidx, bool flag)
{
    bool isin = false;
    if (sideOf(source, &isin))
        emit onsigInverse(chaidx, isin, flag);
}

void sSevraTQ61WView::onDbChanged(QObject* source, int32_t chaidx, double db, bool pressed)
{
    bool isin = false;
    // The side is tested first, so an edit from an unwired view never reaches the throttle and
    // cannot hold back the next real one.
    if (sideOf(source, &isin) && m_throttle.passDb(db, pressed))
        emit onsigDb(chaidx, isin, db);
}

// The throttle compares the delay in milliseconds, but the signal carries it converted to samples.
void sSevraTQ61WView::onDelayChanged(bool isin, int chaidx, double ms, bool pressed)
{
    vwData::delay d;
    d.flag = 0;
    d.samples = delaySamples(ms);
    if (m_throttle.passDelay(ms, pressed))
        emit onsigDelay(chaidx, isin, d);
}

// The throttle is shown only threshold and ratio, yet the signal carries the whole record, attack
// and release included. Input and output edits go through the same throttle object.
void sSevraTQ61WView::onCompressChanged(bool isin, int chaidx, vwData::drc drc, bool pressed)
{
    if (m_throttle.passDrc(drc.threshold, drc.ratio, true, pressed))
        emit onsigCompress(chaidx, isin, drc);
}

void sSevraTQ61WView::onLimitChanged(bool isin, int chaidx, vwData::drc drc, bool pressed)
{
    // The third argument is false for the limiter, where the compressor and expander pass true.
    if (m_throttle.passDrc(drc.threshold, drc.ratio, false, pressed))
        emit onsigLimit(chaidx, isin, drc);
}

void sSevraTQ61WView::onExpandChanged(int chaidx, vwData::drc drc, bool pressed)
{
    if (m_throttle.passDrc(drc.threshold, drc.ratio, true, pressed))
        emit onsigExpand(chaidx, true, drc);
}

void sSevraTQ61WView::onFeedbackChanged(int32_t chaidx, int32_t level)
{
    emit onsigFeedback(chaidx, true, level);
}

// Rate limit for the noise gate and signal generator, whose records the throttle has no test for.
// While the timer runs, an edit with the control held down is dropped, not queued. An edit with
// pressed false always passes, so the final value is sent even straight after another one. Each
// edit that passes restarts the timer, which is the same one the throttle is bound to.
bool sSevraTQ61WView::passTimer(bool pressed)
{
    if (m_timer.isActive() && pressed)
        return false;
    m_timer.start(kSendPeriodMs);
    return true;
}

void sSevraTQ61WView::onNoiseGateChanged(int32_t chaidx, vwData::noiseGate data, bool pressed)
{
    if (passTimer(pressed))
        emit onsigNoiseGate(chaidx, true, data);
}

void sSevraTQ61WView::onSigGenChanged(int32_t chaidx, vwData::sigGen data, bool pressed)
{
    if (passTimer(pressed))
        emit onsigSigGen(chaidx, true, data);
}

// An import is one complete event, so it is sent without a rate limit. The coefficients are
// wrapped in a fresh record whose other fields keep their defaults.
void sSevraTQ61WView::onFirImported(int32_t chaidx, const std::vector<float>& coeff)
{
    vwData::firData d;
    d.coeffs = coeff;
    emit onsigFir(chaidx, true, d);
}

// eqid is the band within the channel. The throttle looks at frequency, gain and Q together, so it
// sees a change to any of the three.
void sSevraTQ61WView::onPeqChanged(QObject* source, int chaidx, int eqid, vwData::peq eq, bool pressed)
{
    bool isin = false;
    if (sideOf(source, &isin) && m_throttle.passPeq(eq.freq, eq.gain, eq.q, pressed))
        emit onsigPeq(chaidx, isin, eqid, eq);
}

// Only the frequency is given to the throttle, but the whole filter record is sent. High-pass and
// low-pass have separate throttle calls, so they must not be swapped here.
void sSevraTQ61WView::onHpfChanged(bool isin, int chaidx, vwData::hlpf_pair v, bool pressed)
{
    if (m_throttle.passHpf(v.freq, pressed))
        emit onsigHpf(chaidx, isin, v);
}

void sSevraTQ61WView::onLpfChanged(bool isin, int chaidx, vwData::hlpf_pair v, bool pressed)
{
    if (m_throttle.passLpf(v.freq, pressed))
        emit onsigLpf(chaidx, isin, v);
}

// The signal goes out before the overlay changes, so the unit hears of it first.
void sSevraTQ61WView::onInBypassChanged(int32_t chaidx, int32_t fid, bool flag)
{
    switch (static_cast<uint8_t>(fid)) {
        case InPeq:
            emit onsigPeqBypass(chaidx, true, flag);
            m_ui->page_in_peq->setBypass(flag);
            break;
        case InDelay:
            emit onsigDelayBypass(chaidx, true, flag);
            m_ui->page_in_delay->setBypass(chaidx, flag);
            break;
        case InComp:
            emit onsigCompBypass(chaidx, true, flag);
            m_ui->page_in_comp->setBypass(flag);
            break;
        case InLimit:
            emit onsigLimitBypass(chaidx, true, flag);
            m_ui->page_in_limit->setBypass(flag);
            break;
        case InExpand:
            emit onsigExpandBypass(chaidx, true, flag);
            m_ui->page_in_expand->setBypass(flag);
            break;
        case InFir:
            emit onsigFirBypass(chaidx, true, flag);
            m_ui->page_in_fir->setBypass(flag);
            break;
        case InFeedback:
            emit onsigFeedbackBypass(chaidx, true, flag);
            m_ui->page_in_feedback->setBypass(flag);
            break;
        case InNoise:
            emit onsigNoiseGateBypass(chaidx, true, flag);
            m_ui->page_in_noise->setBypass(flag);
            break;
        case InSigGen:
            emit onsigSigGenBypass(chaidx, true, flag);
            m_ui->page_in_siggen->setBypass(flag);
            break;
        default: break;
    }
}

// The signal always goes out, whichever output is on screen. With output 0 selected, a limiter
// change for output 1 is sent but leaves the view alone; selectChannel reads it from the table
// when that output is chosen. The delay overlay is set at once, since its rows cover all outputs.
void sSevraTQ61WView::onOutBypassChanged(int32_t chaidx, int32_t fid, bool flag)
{
    // The PEQ and dynamics views show one output; another output's overlay waits for its selection.
    const bool shown = chaidx == m_outIndex;
    switch (static_cast<uint8_t>(fid)) {
        case OutDelay:
            emit onsigDelayBypass(chaidx, false, flag);
            m_ui->page_out_delay->setBypass(chaidx, flag);
            break;
        case OutPeq:
            emit onsigPeqBypass(chaidx, false, flag);
            if (shown)
                m_ui->page_out_peq->setBypass(flag);
            break;
        case OutComp:
            emit onsigCompBypass(chaidx, false, flag);
            if (shown)
                m_ui->page_out_comp->setBypass(flag);
            break;
        case OutLimit:
            emit onsigLimitBypass(chaidx, false, flag);
            if (shown)
                m_ui->page_out_limit->setBypass(flag);
            break;
        default: break;
    }
}

// --- unlock, texts, events, layout ---

void sSevraTQ61WView::revealOutputSide()
{
    m_ui->widget_out->setChannelCount(kOutChannels);
    m_ui->widget_btnlist->setButtonsVisible(kOutputBlocks, true);
}

// Button captions and bypass rows come from m_pageTexts, while each block view switches its own
// inner texts. A view added to the page therefore needs a line here, or it stays in its old
// language.
void sSevraTQ61WView::applyPageTexts(BilingualText::Lang lang)
{
    m_pageTexts.apply(lang);
    const bool english = lang == BilingualText::Lang::English;
    english ? m_ui->page_in_delay->setEnglishUnits() : m_ui->page_in_delay->setChineseUnits();
    for (viewCompress* v : {m_ui->page_in_comp, m_ui->page_in_limit})
        english ? v->setEnglishText() : v->setChineseText();
    english ? m_ui->page_in_expand->setEnglishText() : m_ui->page_in_expand->setChineseText();
    english ? m_ui->page_in_feedback->setEnglishText() : m_ui->page_in_feedback->setChineseText();
    english ? m_ui->page_in_noise->setEnglishText() : m_ui->page_in_noise->setChineseText();
    english ? m_ui->page_in_siggen->setEnglishText() : m_ui->page_in_siggen->setChineseText();
    for (viewCompress* v : {m_ui->page_out_comp, m_ui->page_out_limit})
        english ? v->setEnglishText() : v->setChineseText();
    english ? m_ui->page_out_delay->setEnglishUnits() : m_ui->page_out_delay->setChineseUnits();
}

bool sSevraTQ61WView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_ui->pushButton_led) {
        if (event->type() == QEvent::Enter)
            m_ui->pushButton_led->setIcon(QIcon(kLedLight));
        else if (event->type() == QEvent::Leave)
            m_ui->pushButton_led->setIcon(QIcon(kLedRest));
    }
    // The event is always passed on, so the button still gets its enter and leave events and the
    // frame can handle the widgets it watches itself.
    return tqPageFrame::eventFilter(watched, event);
}

void sSevraTQ61WView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Both spacers are shrunk to nothing. Qt picks up a changed spacer size only after the layout
    // is invalidated, hence the call that follows.
    m_ui->horizontalSpacer->changeSize(0, 0, QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_ui->horizontalSpacer_2->changeSize(0, 0, QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_ui->horizontalLayout->invalidate();
    m_ui->widget_btnlist->setFixedHeight(70);
    // Block pages take 46 percent of the height and the preset area 15 percent of the width, both
    // cut to whole pixels. A page of 1370 by 905 gives 416 (from 416.3) and 205 (from 205.5).
    m_ui->stackedWidget->setFixedHeight(static_cast<int>(height() * 0.46));
    m_ui->widget_presetroi->setFixedWidth(static_cast<int>(width() * 0.15));
}
