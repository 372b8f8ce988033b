// Device page of a TQ508RW unit.
#include "orvikview/pages/sSevraTQ508RWView.h"

#include "ui_sSevraTQ508RWView.h"

#include "orvikview/app/kit/GuiLog.h"
#include "orvikview/app/kit/dlgProgress.h"
#include "orvikview/views/dlgBypassRouteTbl.h"
#include "orvikview/views/viewBtnlist.h"
#include "orvikview/views/viewCompress.h"
#include "orvikview/views/viewDelay.h"
#include "orvikview/views/viewPeqHlpf.h"
#include "orvikview/views/viewPushers.h"

#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>

namespace {

// Block ids of the output side, whose buttons are switched as one group: configureViews hides them
// and revealOutputSide brings them back. A new output block needs its id here too, or its button
// would already show on a locked panel.
const std::set<uint8_t> kOutputBlocks = {1, 2, 3, 4};

} // namespace

// The steps depend on their order. The form must exist before its widgets are bound and
// configured, configureNavigation comes before connectViews because the latter connects the bypass
// tables, and the input block is selected only once buttons and channels are in place.
sSevraTQ508RWView::sSevraTQ508RWView(QWidget* parent)
    : tqPageFrame(Model{QStringLiteral("TQ508RW"), kSceneBytes, true, kInChannels, kOutChannels, kInBands, kOutBands},
                  parent),
      m_ui(new Ui::sSevraTQ508RWView)
{
    m_ui->setupUi(this);
    bindChannelViews(m_ui);
    m_ui->stackedWidget->setCurrentIndex(0);
    configureViews();
    configureNavigation();
    connectViews();
    buildChannels();
    m_ui->widget_btnlist->setSelected(InPeq);
    // The handlers of value edits (level, delay, dynamics, PEQ and filters) ask this throttle
    // before they emit. Mute, polarity and bypass are single switches and go out without it.
    m_throttle.bindTimer(&m_timer, kSendPeriodMs);
}

// The form object is no QObject, so the parent chain does not free it. The widgets it points to
// are children of the page and go with the QWidget base afterwards.
sSevraTQ508RWView::~sSevraTQ508RWView()
{
    delete m_ui;
}

// --- setup ---

void sSevraTQ508RWView::configureViews()
{
    configureChannelViews();
    m_ui->page_out_delay->setInMode(false);
    m_ui->page_out_delay->setMaxMs(500);

    // Compressor and limiter pages are the same class, told apart by the mode call. Both take
    // thresholds from -40 to 10 dBFS; attack and release ranges are set for the compressor alone.
    m_ui->page_out_comp->setUnit(QStringLiteral("dBFS"));
    m_ui->page_out_comp->setCompressorMode();
    m_ui->page_out_comp->setAttackRange(1.0, 100.0, 1.0);
    m_ui->page_out_comp->setReleaseRange(1.0, 6000.0, 1.0);
    m_ui->page_out_comp->setThresholdRange(-40.0, 10.0);
    m_ui->page_out_limit->setUnit(QStringLiteral("dBFS"));
    m_ui->page_out_limit->setThresholdRange(-40.0, 10.0);
    m_ui->page_out_limit->setLimiterMode(false);

    // Each id is also the index of its page in stackedWidget, so the block ids and the page order
    // of the form must stay in step. The captions stand only until m_pageTexts is applied: "In
    // PEQ&HLPF" then becomes "In EQ".
    m_ui->widget_btnlist->setButtons({
        {InPeq, QStringLiteral("In PEQ&HLPF"), QStringLiteral(":/resource/icon/peq.png")},
        {OutDelay, QStringLiteral("Out Delay"), QStringLiteral(":/resource/icon/delay.png")},
        {OutPeq, QStringLiteral("Out PEQ&HLPF"), QStringLiteral(":/resource/icon/peq.png")},
        {OutComp, QStringLiteral("Out Comp"), QStringLiteral(":/resource/icon/comp.png")},
        {OutLimit, QStringLiteral("Out Limit"), QStringLiteral(":/resource/icon/limit.png")},
    });
    // Only the input block shows while the panel is locked.
    m_ui->widget_btnlist->setButtonsVisible(kOutputBlocks, false);
}

void sSevraTQ508RWView::configureNavigation()
{
    initFrame(widgetsOf(m_ui));
    // The row ids are the block ids again, so the value a table reports on a change is the same
    // one that setCell and isBypassed take.
    setBypassRows({{InPeq, QStringLiteral("PEQ")}}, {{OutDelay, QStringLiteral("Delay")},
                                                     {OutPeq, QStringLiteral("PEQ")},
                                                     {OutComp, QStringLiteral("Compress")},
                                                     {OutLimit, QStringLiteral("Limit")}});
    sizeNavColumn(m_ui->widget_nav, 40);

    viewBtnlist* buttons = m_ui->widget_btnlist;
    dlgBypassRouteTbl* in = m_dlgInBypass;
    dlgBypassRouteTbl* out = m_dlgOutBypass;
    // Each row ties one caption or table row to its English and Chinese text; applyPageTexts
    // applies them later. The button list and both bypass tables must exist by now, since the rows
    // are built from their pointers.
    m_pageTexts.addCall(buttons, captionOf(buttons, InPeq), "In EQ", "输入EQ")
        .addCall(buttons, captionOf(buttons, OutDelay), "Out Delay", "输出延时")
        .addCall(buttons, captionOf(buttons, OutPeq), "Out EQ&HLPF", "输出EQ&分频")
        .addCall(buttons, captionOf(buttons, OutComp), "Out Compress", "输出压缩器")
        .addCall(buttons, captionOf(buttons, OutLimit), "Out Limit", "输出限幅器")
        .addCall(in, rowNameOf(in, InPeq), "EQ", "EQ")
        .addCall(out, rowNameOf(out, OutDelay), "Delay", "延时")
        .addCall(out, rowNameOf(out, OutPeq), "EQ", "EQ")
        .addCall(out, rowNameOf(out, OutComp), "Compress", "压缩器")
        .addCall(out, rowNameOf(out, OutLimit), "Limit", "限幅器");
}

void sSevraTQ508RWView::connectViews()
{
    // sideOf depends on this table, and the strip loop below already calls it while connecting, so
    // the table is filled first. A view added to the shared edit handlers needs an entry here.
    m_sides = {
        {m_ui->widget_in, true}, {m_ui->page_in_peq, true}, {m_ui->widget_out, false}, {m_ui->page_out_peq, false}};

    for (viewPushers* s : {m_ui->widget_in, m_ui->widget_out}) {
        const bool isin = sideOf(s);
        // The side of a strip is fixed, so it is captured by value once instead of being looked up
        // on each signal.
        connect(s, &viewPushers::onSigItemSelectted, this, [this, isin](int32_t ch, bool) { selectChannel(ch, isin); });
        connect(s, &viewPushers::onSigDb, this,
                [this, s](int32_t ch, double db, bool p) { onDbChanged(s, ch, db, p); });
        connect(s, &viewPushers::onSigMute, this, [this, isin](int32_t ch, bool v) { emit onsigMute(ch, isin, v); });
        connect(s, &viewPushers::onSigInverse, this,
                [this, isin](int32_t ch, bool v) { emit onsigInverse(ch, isin, v); });
    }
    connect(m_ui->page_out_delay, &viewDelay::onSigDelayMs, this,
            [this](int ch, double ms, bool p) { onDelayChanged(ch, ms, p); });
    connect(m_ui->page_out_comp, &viewCompress::onSigData, this,
            [this](int ch, vwData::drc d, bool p) { onCompressChanged(ch, d, p); });
    connect(m_ui->page_out_limit, &viewCompress::onSigData, this,
            [this](int ch, vwData::drc d, bool p) { onLimitChanged(ch, d, p); });
    for (viewPeqHlpf* v : {m_ui->page_in_peq, m_ui->page_out_peq}) {
        connect(v, &viewPeqHlpf::onsigPeqChanged, this,
                [this, v](int ch, int eqid, vwData::peq eq, bool p) { onPeqChanged(v, ch, eqid, eq, p); });
        connect(v, &viewPeqHlpf::onsigHpfChanged, this,
                [this, v](int ch, vwData::hlpf_pair f, bool p) { onHpfChanged(v, ch, f, p); });
        connect(v, &viewPeqHlpf::onsigLpfChanged, this,
                [this, v](int ch, vwData::hlpf_pair f, bool p) { onLpfChanged(v, ch, f, p); });
    }
    connect(m_dlgInBypass, &dlgBypassRouteTbl::onsig_bypass_changed, this,
            [this](int32_t ch, int32_t block, bool f) { onInBypassChanged(ch, block, f); });
    connect(m_dlgOutBypass, &dlgBypassRouteTbl::onsig_bypass_changed, this,
            [this](int32_t ch, int32_t block, bool f) { onOutBypassChanged(ch, block, f); });
    connect(m_ui->widget_btnlist, &viewBtnlist::sig_btn_release, this, [this](uint8_t id) { onBlockButton(id); });
}

// The output pages get their full channel count although the panel is still locked. Unlocking
// therefore only has to restore the strip and the buttons, not build the pages.
void sSevraTQ508RWView::buildChannels()
{
    m_ui->widget_in->setChannelCount(kInChannels);
    m_ui->page_in_peq->buildCurves(kInChannels);
    m_ui->widget_out->setChannelCount(kOutChannels);
    m_ui->page_out_delay->setChannelCount(kOutChannels);
    m_ui->page_out_peq->buildCurves(kOutChannels);
    // Every output channel starts from a default drc, which setCompress and setLimit overwrite per
    // channel.
    m_ui->page_out_comp->setData(kOutChannels, vwData::drc{});
    m_ui->page_out_limit->setData(kOutChannels, vwData::drc{});
    // The output fader stays shaded until the panel is unlocked.
    m_ui->widget_out->setChannelCount(0);
}

// --- accessors ---

viewDelay* sSevraTQ508RWView::outDelay() const
{
    return m_ui->page_out_delay;
}
viewCompress* sSevraTQ508RWView::outComp() const
{
    return m_ui->page_out_comp;
}
viewCompress* sSevraTQ508RWView::outLimit() const
{
    return m_ui->page_out_limit;
}
viewBtnlist* sSevraTQ508RWView::blockButtons() const
{
    return m_ui->widget_btnlist;
}
int sSevraTQ508RWView::currentBlock() const
{
    // The stack index can be returned as the block id because onBlockButton uses the id as the
    // index.
    return m_ui->stackedWidget->currentIndex();
}

// --- setters ---

void sSevraTQ508RWView::setVoltage(bool drcActive, uint8_t level, int chaidx, bool isin)
{
    // The byte carries a signed level, so it is reinterpreted before it widens to int: 246 (0xF6)
    // becomes -10, while 12 stays 12. Without the cast no reading could fall below zero.
    showMeter(drcActive, static_cast<int8_t>(level), chaidx, isin);
}

void sSevraTQ508RWView::setPeq(const vwData::peq& eq, int chaidx, int eqid, bool isin)
{
    setPeqBand(eq, chaidx, eqid, isin);
}

void sSevraTQ508RWView::setHpf(const vwData::hlpf_pair& v, int chaidx, bool isin)
{
    setHighPass(v, chaidx, isin);
}

void sSevraTQ508RWView::setLpf(const vwData::hlpf_pair& v, int chaidx, bool isin)
{
    setLowPass(v, chaidx, isin);
}

void sSevraTQ508RWView::setDelay(double ms, int chaidx)
{
    if (builtChannel("delay", chaidx, false))
        m_ui->page_out_delay->setDelayMs(chaidx, ms);
}

// A negative chaidx stands for the channel the page shows now. It is resolved before the range
// check, so that index is checked as well: with m_index 2, a call with -1 writes item 2. The whole
// drc is replaced and nothing is emitted.
void sSevraTQ508RWView::setCompress(const vwData::drc& drc, int chaidx)
{
    viewCompress* v = m_ui->page_out_comp;
    const int ch = chaidx < 0 ? v->m_index : chaidx;
    if (builtChannel("compressor", ch, false))
        if (vwData::drc* item = v->itemAt(ch))
            *item = drc;
}

// Works like setCompress, but on the limiter page, which has its own m_index and items.
void sSevraTQ508RWView::setLimit(const vwData::drc& drc, int chaidx)
{
    viewCompress* v = m_ui->page_out_limit;
    const int ch = chaidx < 0 ? v->m_index : chaidx;
    if (builtChannel("limiter", ch, false))
        if (vwData::drc* item = v->itemAt(ch))
            *item = drc;
}

// The bypass state is kept in the table of the side, under the PEQ row of that side; selectChannel
// reads the tables when it sets the overlays.
void sSevraTQ508RWView::setPeqBypass(bool bypass, int chaidx, bool isin)
{
    if (!builtChannel("PEQ bypass", chaidx, isin))
        return;
    if (isin)
        m_dlgInBypass->setCell(chaidx, InPeq, bypass);
    else
        m_dlgOutBypass->setCell(chaidx, OutPeq, bypass);
}

void sSevraTQ508RWView::setDelayBypass(bool bypass, int chaidx)
{
    if (builtChannel("delay bypass", chaidx, false))
        m_dlgOutBypass->setCell(chaidx, OutDelay, bypass);
}

void sSevraTQ508RWView::setCompBypass(bool bypass, int chaidx)
{
    if (builtChannel("compressor bypass", chaidx, false))
        m_dlgOutBypass->setCell(chaidx, OutComp, bypass);
}

void sSevraTQ508RWView::setLimitBypass(bool bypass, int chaidx)
{
    if (builtChannel("limiter bypass", chaidx, false))
        m_dlgOutBypass->setCell(chaidx, OutLimit, bypass);
}

void sSevraTQ508RWView::selectFirstChannel()
{
    // Goes through the strip rather than calling selectChannel directly, so the strip's own
    // highlight takes part in the change.
    m_ui->widget_in->setSelected(0, false);
}

// --- selection and blocks ---

void sSevraTQ508RWView::selectChannel(int chaidx, bool isin)
{
    // Checked before anything changes, so a refused channel leaves the selection, the stored
    // indexes and the titles as they were.
    if (!builtChannel("selection", chaidx, isin))
        return;
    // Inputs are lettered and outputs numbered from one: index 2 gives "C" on the input side and
    // "OUT3" on the output side, hence the PEQ title "C PEQ" or "OUT3 PEQ".
    const QString title = isin ? QString(QChar('A' + chaidx)) : QStringLiteral("OUT%1").arg(chaidx + 1);
    // Only one side carries a selection at a time. The other side's last channel stays in
    // m_inIndex or m_outIndex, which onBlockButton uses to return to it.
    strip(!isin)->clearSelection();
    (isin ? m_inIndex : m_outIndex) = chaidx;
    // The old side is saved before m_isIn is overwritten, because the last step needs to know
    // whether the side changed.
    const bool wasIn = m_isIn;
    m_isIn = isin;

    peqView(isin)->setIndex(chaidx);
    m_ui->page_out_comp->setIndex(chaidx);
    m_ui->page_out_limit->setIndex(chaidx);

    m_ui->page_out_delay->setTitle(QStringLiteral("Out1 Delay"));
    m_ui->page_out_comp->setTitle(QStringLiteral("Out1 Compress"));
    m_ui->page_out_limit->setTitle(QStringLiteral("Out1 Limit"));
    peqView(isin)->setTitle(title + QStringLiteral(" PEQ"));

    // The overlays follow the tables, which the setters and the operator change.
    if (isin) {
        m_ui->page_in_peq->setBypass(m_dlgInBypass->isBypassed(0, InPeq));
    } else {
        m_ui->page_out_peq->setBypass(m_dlgOutBypass->isBypassed(0, OutPeq));
        m_ui->page_out_comp->setBypass(m_dlgOutBypass->isBypassed(0, OutComp));
        m_ui->page_out_limit->setBypass(m_dlgOutBypass->isBypassed(0, OutLimit));
        m_ui->page_out_delay->setBypass(0, m_dlgOutBypass->isBypassed(0, OutDelay));
    }

    // Moving to another channel of the same side keeps the shown block; only crossing sides
    // switches to that side's PEQ. m_isIn is already updated here, so if the button list reports
    // the switch to onBlockButton, that finds the side matching and selects nothing again.
    if (wasIn != isin)
        m_ui->widget_btnlist->setSelected(isin ? InPeq : OutPeq);
}

// Shows the clicked block and, if it belongs to the other side, selects that side's last channel.
// With an input selected and m_outIndex 2, a click on OutLimit shows its page, then selects output
// 2; selectChannel moves to OutPeq, and the last line returns to OutLimit.
void sSevraTQ508RWView::onBlockButton(uint8_t id)
{
    // The id becomes a stack index below, so ids past the last block are ignored.
    if (id > OutLimit)
        return;
    m_ui->stackedWidget->setCurrentIndex(id);
    if (m_isIn && id != InPeq)
        m_ui->widget_out->setSelected(m_outIndex, false);
    else if (!m_isIn && id == InPeq)
        m_ui->widget_in->setSelected(m_inIndex, false);
    else
        return;
    // The selection moved the page to the side's first block; the clicked one stays shown.
    m_ui->widget_btnlist->setSelected(id);
}

// --- edits ---

void sSevraTQ508RWView::onDbChanged(QObject* source, int ch, double db, bool pressed)
{
    // The throttle decides from the value and the pressed state; when it refuses, this handler
    // emits nothing. The source widget is passed along because both strips share the handler and
    // only sideOf tells them apart.
    if (m_throttle.passDb(db, pressed))
        emit onsigDb(ch, sideOf(source), db);
}

void sSevraTQ508RWView::onDelayChanged(int ch, double ms, bool pressed)
{
    // The throttle judges the milliseconds the operator sets, while the signal carries the delay
    // as a sample count.
    const int32_t samples = delaySamples(ms);
    if (m_throttle.passDelay(ms, pressed)) {
        vwData::delay d;
        d.flag = 0;
        d.samples = samples;
        emit onsigDelay(ch, false, d);
    }
}

void sSevraTQ508RWView::onCompressChanged(int ch, vwData::drc drc, bool pressed)
{
    // Both dynamics pages share passDrc; true marks the compressor here, false the limiter in
    // onLimitChanged.
    if (m_throttle.passDrc(drc.threshold, drc.ratio, true, pressed))
        emit onsigCompress(ch, false, drc);
}

void sSevraTQ508RWView::onLimitChanged(int ch, vwData::drc drc, bool pressed)
{
    if (m_throttle.passDrc(drc.threshold, drc.ratio, false, pressed))
        emit onsigLimit(ch, false, drc);
}

void sSevraTQ508RWView::onPeqChanged(QObject* source, int ch, int eqid, vwData::peq eq, bool pressed)
{
    if (m_throttle.passPeq(eq.freq, eq.gain, eq.q, pressed))
        emit onsigPeq(ch, sideOf(source), eqid, eq);
}

void sSevraTQ508RWView::onHpfChanged(QObject* source, int ch, vwData::hlpf_pair v, bool pressed)
{
    if (m_throttle.passHpf(v.freq, pressed))
        emit onsigHpf(ch, sideOf(source), v);
}

void sSevraTQ508RWView::onLpfChanged(QObject* source, int ch, vwData::hlpf_pair v, bool pressed)
{
    if (m_throttle.passLpf(v.freq, pressed))
        emit onsigLpf(ch, sideOf(source), v);
}

// The signal goes out before the overlay changes, so the unit hears of it first.
void sSevraTQ508RWView::onInBypassChanged(int ch, int block, bool flag)
{
    // PEQ is the only row of the input table, so other block ids have nothing to send.
    if (block != InPeq)
        return;
    emit onsigPeqBypass(ch, true, flag);
    m_ui->page_in_peq->setBypass(flag);
}

// Each block has its own signal and its own overlay. The delay view takes the bypass per channel
// and so gets ch; the other three take one flag for the whole view.
void sSevraTQ508RWView::onOutBypassChanged(int ch, int block, bool flag)
{
    switch (block) {
        case OutDelay:
            emit onsigDelayBypass(ch, false, flag);
            m_ui->page_out_delay->setBypass(ch, flag);
            break;
        case OutPeq:
            emit onsigPeqBypass(ch, false, flag);
            m_ui->page_out_peq->setBypass(flag);
            break;
        case OutComp:
            emit onsigCompBypass(ch, false, flag);
            m_ui->page_out_comp->setBypass(flag);
            break;
        case OutLimit:
            emit onsigLimitBypass(ch, false, flag);
            m_ui->page_out_limit->setBypass(flag);
            break;
        default: break;
    }
}

// --- unlock, texts, layout ---

void sSevraTQ508RWView::revealOutputSide()
{
    // Undoes the two things that hide the output side at start: the strip's channel count of 0
    // from buildChannels and the hidden buttons from configureViews.
    m_ui->widget_out->setChannelCount(kOutChannels);
    m_ui->widget_btnlist->setButtonsVisible(kOutputBlocks, true);
}

// The dynamics and delay views hold texts of their own that are not rows of m_pageTexts, so they
// are told the language separately. Any language other than English selects Chinese.
void sSevraTQ508RWView::applyPageTexts(BilingualText::Lang lang)
{
    m_pageTexts.apply(lang);
    const bool english = lang == BilingualText::Lang::English;
    for (viewCompress* v : {m_ui->page_out_comp, m_ui->page_out_limit})
        english ? v->setEnglishText() : v->setChineseText();
    english ? m_ui->page_out_delay->setEnglishUnits() : m_ui->page_out_delay->setChineseUnits();
}

void sSevraTQ508RWView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_ui->horizontalSpacer->changeSize(0, 0);
    m_ui->horizontalSpacer_2->changeSize(0, 0);
    // A spacer already placed in a layout takes its new size only after the layout is invalidated.
    m_ui->horizontalLayout->invalidate();
    m_ui->widget_btnlist->setFixedHeight(70);
    // The shares are fixed sizes and would not follow the window by themselves, so each resize
    // computes them anew. Fractions are cut off: a height of 768 gives 353, and a width of 1366
    // gives 204 for the header.
    m_ui->stackedWidget->setFixedHeight(static_cast<int>(height() * 0.46));
    m_ui->widget_presetroi->setFixedWidth(static_cast<int>(width() * 0.15));
}
