// Device page of an LN31, LN57 or LN93 unit.
#include "orvikview/pages/CLnView.h"

#include "ui_CLnView.h"

#include "orvikview/app/kit/GuiLog.h"
#include "orvikview/app/kit/TextBytes.h"
#include "orvikview/app/kit/dlgProgress.h"
#include "orvikview/controls/FilterMath.h"
#include "orvikview/controls/base_curve.h"
#include "orvikview/controls/q_curve_share_view.h"
#include "orvikview/controls/q_group_table.h"
#include "orvikview/pages/DelaySamples.h"
#include "orvikview/pages/DevicePageDialogs.h"
#include "orvikview/pages/dlgTovikLnCopy.h"
#include "orvikview/views/dlgGlobal.h"
#include "orvikview/views/dlgGroup.h"
#include "orvikview/views/viewBtnlist.h"
#include "orvikview/views/viewCompress.h"
#include "orvikview/views/viewDelay.h"
#include "orvikview/views/viewPeqHlpf.h"
#include "orvikview/views/viewPushers.h"
#include "orvikview/views/viewRoute.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>

#include <algorithm>

using devicePage::critical;

namespace {

// Strip colour for a channel that shares its group with no other. setGroup and groupColour both
// fall back to it, so a group of one looks the same whichever path painted it.
const QColor kUngrouped(31, 31, 31);
const std::set<uint8_t> kOutHlpfCodes = {0, 2, 3, 4, 5, 6, 10, 11, 12, 13, 14, 17, 18};

// Code of a unit in the first byte of its parameter file: inputs x 16 + outputs; 0 for a size
// that is no LN unit, which no file byte is taken to match.
int unitCode(int inputs, int outputs)
{
    // Worked values: 2 x 6 gives 38 (0x26), 4 x 8 gives 72 (0x48) and 8 x 8 gives 136 (0x88).
    // Another LN size must be added here as well as in resetRoute, or its files are refused.
    if ((inputs == 2 && outputs == 6) || (inputs == 4 && outputs == 8) || (inputs == 8 && outputs == 8))
        return inputs * 16 + outputs;
    // A negative code cannot equal an unsigned byte, so a page with an unknown size accepts no
    // file. A result of 0 would match an empty file, which acceptParameterFile reads as the byte
    // 0.
    return -1;
}

} // namespace

// The order of these steps matters. setupUi creates the widgets that the later steps reach through
// ui, buildDialogs creates the dialogs that connectViews connects to, and the first block is
// selected after connectViews so that a signal raised by the selection finds its handler. From
// then on, view signals enter the on...Changed handlers, which update the group's views and emit
// onsig... signals, while the setters write incoming values into the same views.
CLnView::CLnView(QWidget* parent) : devicePageFrame(QStringLiteral("LN"), parent), ui(new Ui::CLnView)
{
    registerVwDataTypes();
    ui->setupUi(this);
    bindChannelViews(ui);
    configureViews();
    buildDialogs();
    configureNavigation();
    connectViews();
    buildTexts();
    ui->widget_btnlist->setSelected(InPeq);
    // Single shot, so the gate reopens by itself kGateMs after the last edit let through; a
    // repeating timer would stay active and block held edits for good.
    m_groupTimer.setSingleShot(true);
}

// ui holds just pointers. The widgets themselves are children of the page and are deleted by
// QWidget's destructor after this body has run.
CLnView::~CLnView()
{
    delete ui;
}

// --- construction ---

void CLnView::configureViews()
{
    // The range ends at kMeterTop, the same value setVoltage caps readings to, so a meter cannot
    // be driven past its scale.
    ui->widget_in->setInMode(true);
    ui->widget_in->setVolumeRange(0, kMeterTop);
    ui->page_in_delay->setInMode(true);
    ui->page_in_delay->setMaxMs(500);
    ui->page_in_peq->setBandCount(kInBands);
    ui->page_in_peq->setGainRange(-30, 15, 5);
    // Inputs have no high- or low-pass: the controls are hidden here, connectViews listens to the
    // output view's filters alone, and copyChannel offers HLPF for outputs only.
    ui->page_in_peq->setHpfVisible(false);
    ui->page_in_peq->setLpfVisible(false);
    ui->widget_out->setInMode(false);
    ui->widget_out->setVolumeRange(0, kMeterTop);
    ui->page_out_limit->setLimiterMode(false);
    ui->page_out_delay->setInMode(false);
    ui->page_out_delay->setMaxMs(500);
    ui->page_out_peq->setBandCount(kOutBands);
    ui->page_out_peq->setGainRange(-30, 15, 5);
    ui->page_out_peq->setHlpfTypes(kOutHlpfCodes);

    // The ids double as page indexes of stackedWidget in onButtonList, so the order of the enum
    // and of the stacked pages must stay the same. These captions are first values; the texts
    // registered in buildTexts replace them when a language is applied.
    ui->widget_btnlist->setButtons({
        {InPeq, QStringLiteral("In PEQ"), QStringLiteral(":/resource/icon/peq.png")},
        {InDelay, QStringLiteral("In Delay"), QStringLiteral(":/resource/icon/delay.png")},
        {InComp, QStringLiteral("In Compress"), QStringLiteral(":/resource/icon/comp.png")},
        {Route, QStringLiteral("Route"), QStringLiteral(":/resource/icon/route.png")},
        {OutPeq, QStringLiteral("Out PEQ&HLPF"), QStringLiteral(":/resource/icon/peq.png")},
        {OutDelay, QStringLiteral("Out Delay"), QStringLiteral(":/resource/icon/delay.png")},
        {OutLimit, QStringLiteral("Out Limit"), QStringLiteral(":/resource/icon/limit.png")},
    });
}

// Each dialog made here has the page as parent, so Qt deletes it with the page. They must all
// exist before connectViews, which takes the group dialogs' addresses and whose handlers use
// m_globalDlg without a null check.
void CLnView::buildDialogs()
{
    m_inGroupDlg = new dlgGroup(this);
    m_inGroupDlg->setInMode(true);
    m_inGroupDlg->hide();
    m_outGroupDlg = new dlgGroup(this);
    m_outGroupDlg->setInMode(false);
    m_outGroupDlg->hide();

    FrameWidgets frame = frameWidgetsOf(ui);
    frame.moreNav = {
        {ui->pushButton_copy, ui->label_copy, "copy-gray", "copy-light", true, false},
        {ui->pushButton_global, ui->label_global, "global-gray", "global-light", false, false},
    };
    // initFrame comes before the first use of m_progress on the next line.
    initFrame(frame);
    m_progress->close();

    m_globalDlg = new dlgGlobal(this);
    m_globalDlg->close();
    m_copyDlg = new dlgTovikLnCopy(this);
    m_copyDlg->close();
}

void CLnView::configureNavigation()
{
    sizeNavColumn(ui->widget_nav, 30);
}

// Views of both sides share one handler each. The side is worked out once per view by comparing
// pointers and captured by value as isin, because the loop variable is gone when the signal
// arrives.
void CLnView::connectViews()
{
    connect(ui->widget_btnlist, &viewBtnlist::sig_btn_release, this, [this](uint8_t id) { onButtonList(id); });
    for (viewPushers* s : {ui->widget_in, ui->widget_out}) {
        const bool isin = s == ui->widget_in;
        connect(s, &viewPushers::onSigItemSelectted, this, [this, isin](int32_t ch, bool) { selectChannel(ch, isin); });
        connect(s, &viewPushers::onSigGroupPressed, this,
                [this, isin]() { (isin ? m_inGroupDlg : m_outGroupDlg)->show(); });
        connect(s, &viewPushers::onSigDb, this,
                [this, isin](int32_t ch, double db, bool p) { onDbChanged(ch, db, p, isin); });
        // Mute, solo and inverse go straight out for the one channel pressed. Unlike level, delay,
        // PEQ and dynamics edits they do not pass through membersOf or the gate, so the group does
        // not follow them.
        connect(s, &viewPushers::onSigMute, this, [this, isin](int32_t ch, bool v) { emit onsigMute(ch, isin, v); });
        connect(s, &viewPushers::onSigSolo, this, [this, isin](int32_t ch, bool v) { emit onsigSolo(ch, isin, v); });
        connect(s, &viewPushers::onSigInverse, this,
                [this, isin](int32_t ch, bool v) { emit onsigInverse(ch, isin, v); });
    }
    for (dlgGroup* g : {m_inGroupDlg, m_outGroupDlg}) {
        const bool isin = g == m_inGroupDlg;
        connect(g, &dlgGroup::sig_group_changed, this,
                [this, isin](int32_t ch, int32_t oldG, int32_t newG) { onGroupChanged(ch, oldG, newG, isin); });
    }
    for (viewPeqHlpf* v : {ui->page_in_peq, ui->page_out_peq}) {
        const bool isin = v == ui->page_in_peq;
        connect(v, &viewPeqHlpf::onsigPeqChanged, this,
                [this, isin](int ch, int eqid, vwData::peq eq, bool p) { onPeqChanged(ch, eqid, eq, p, isin); });
    }
    viewPeqHlpf* outPeq = ui->page_out_peq;
    connect(outPeq, &viewPeqHlpf::onsigHpfChanged, this,
            [this](int ch, vwData::hlpf_pair f, bool p) { onHpfChanged(ch, f, p); });
    connect(outPeq, &viewPeqHlpf::onsigLpfChanged, this,
            [this](int ch, vwData::hlpf_pair f, bool p) { onLpfChanged(ch, f, p); });
    // These three signals carry gains the view has computed and feed the global dialog's overlay
    // for that one channel. The vector arrives by value and is moved on, which avoids a second
    // copy of the curve.
    connect(outPeq, &viewPeqHlpf::onsigPeqGainChanged, this,
            [this](int ch, int eqid, std::vector<double> g) { m_globalDlg->setPeq(ch, eqid, std::move(g)); });
    connect(outPeq, &viewPeqHlpf::onsigHpfGainChanged, this,
            [this](int ch, std::vector<double> g) { m_globalDlg->setHpf(ch, std::move(g)); });
    connect(outPeq, &viewPeqHlpf::onsigLpfGainChanged, this,
            [this](int ch, std::vector<double> g) { m_globalDlg->setLpf(ch, std::move(g)); });
    for (viewDelay* d : {ui->page_in_delay, ui->page_out_delay}) {
        const bool isin = d == ui->page_in_delay;
        connect(d, &viewDelay::onSigDelayMs, this,
                [this, isin](int ch, double ms, bool p) { onDelayChanged(ch, ms, p, isin); });
    }
    connect(ui->page_in_comp, &viewCompress::onSigData, this,
            [this](int ch, vwData::drc d, bool p) { onCompressChanged(ch, d, p); });
    connect(ui->page_out_limit, &viewCompress::onSigData, this,
            [this](int ch, vwData::drc d, bool p) { onLimitChanged(ch, d, p); });
    // A row edited by hand is already shown by the grid, so it is just passed on. resetRoute
    // differs: it has to draw each row and send it.
    connect(ui->widget_ioroute, &viewRoute::sig_status_changed, this,
            [this](int32_t out, std::vector<float> row) { emit onsigRouteChanged(out, row); });
    connect(ui->widget_ioroute, &viewRoute::sig_reset, this, [this]() { resetRoute(); });

    connect(ui->pushButton_copy, &QPushButton::released, this, [this]() { copyChannel(); });
    connect(ui->pushButton_global, &QPushButton::released, this, [this]() { m_globalDlg->show(); });
}

void CLnView::buildTexts()
{
    using L = QLabel;
    viewBtnlist* buttons = ui->widget_btnlist;
    // The outer lambda fixes the button id and returns the setter that m_pageTexts keeps. Both
    // capture the pointer by value, since the setter runs in applyPageTexts, long after the local
    // variable buttons has gone.
    auto caption = [buttons](uint8_t id) { return [buttons, id](const QString& t) { buttons->setButtonText(id, t); }; };
    m_pageTexts.add(ui->label_global, &L::setText, "Global", "输出曲线")
        .add(ui->label_copy, &L::setText, "Copy", "拷贝")
        .addCall(buttons, caption(InPeq), "In EQ", "输入EQ")
        .addCall(buttons, caption(InDelay), "In Delay", "输入延时")
        .addCall(buttons, caption(InComp), "In Compress", "输入压缩器")
        .addCall(buttons, caption(Route), "Route", "路由")
        .addCall(buttons, caption(OutPeq), "Out EQ&HLPF", "输出EQ&分频")
        .addCall(buttons, caption(OutDelay), "Out Delay", "输出延时")
        .addCall(buttons, caption(OutLimit), "Out Limit", "输出限幅器");
}

// --- accessors ---

viewDelay* CLnView::delayView(bool isin) const
{
    return isin ? ui->page_in_delay : ui->page_out_delay;
}

viewCompress* CLnView::dynamicsView(bool isin) const
{
    return isin ? ui->page_in_comp : ui->page_out_limit;
}

viewRoute* CLnView::routeView() const
{
    return ui->widget_ioroute;
}

viewBtnlist* CLnView::blockButtons() const
{
    return ui->widget_btnlist;
}

// The page index is also the block id, because onButtonList uses the id as the index.
int CLnView::currentBlock() const
{
    return ui->stackedWidget->currentIndex();
}

// Channel 0 is "A" as an input and "OUT1" as an output; input 3 is "D". The index is not checked,
// so it has to be a valid channel.
QString CLnView::channelName(int chaidx, bool isin)
{
    return isin ? QString(QChar('A' + chaidx)) : QStringLiteral("OUT%1").arg(chaidx + 1);
}

int CLnView::channelCount(bool isin) const
{
    return isin ? m_inCount : m_outCount;
}

int CLnView::bandCount(bool isin) const
{
    return isin ? kInBands : kOutBands;
}

// Turns a group number per channel into the member set of each group, with an entry for every id
// in 0..count-1 even when it is empty. Channels past the end of groupOfChannel land in no set.
// Example: {0, 9, 0} with count 3 first gives 0:{0,2}, 1:{} and 2:{}; channel 1 reported 9, is
// held back as a stray and then gets group 1.
std::map<int, std::set<int>> CLnView::groupSets(const std::vector<int>& groupOfChannel, int count)
{
    std::map<int, std::set<int>> sets;
    for (int g = 0; g < count; ++g)
        sets[g];
    // Strays wait until all valid channels are placed. Placing one at once could give it an id
    // that a later channel validly reports, which would join two unrelated channels.
    std::vector<int> strays;
    for (int ch = 0; ch < int(groupOfChannel.size()) && ch < count; ++ch) {
        const int g = groupOfChannel[size_t(ch)];
        if (g >= 0 && g < count)
            sets[g].insert(ch);
        else
            strays.push_back(ch);
    }
    for (int ch : strays) {
        // There are as many ids as channels, so an unused one is always left for a stray.
        const auto unused = std::find_if(sets.begin(), sets.end(), [](const auto& s) { return s.second.empty(); });
        GuiLog::warn(QStringLiteral("LN page: channel %1 reported group %2 outside 0..%3; kept alone in group %4")
                         .arg(ch)
                         .arg(groupOfChannel[size_t(ch)])
                         .arg(count - 1)
                         .arg(unused->first));
        // Inserting here makes the id non-empty, so the next stray's search skips it and two
        // strays never share a group.
        unused->second.insert(ch);
    }
    return sets;
}

// --- binding and page control ---

void CLnView::resetPage()
{
    stopProgress();
    restStrips(kMaxChannels);
    for (int i = 0; i < kMaxChannels; ++i) {
        for (int in = 0; in < kMaxChannels; ++in)
            ui->widget_ioroute->slot_block_changed(in, i, false);
        m_globalDlg->setOutputDb(i, 0.0);
        setGroup(i, {i}, true);
        setGroup(i, {i}, false);
    }
}

// Selecting on the strip, and not calling selectChannel directly, keeps the strip's own highlight
// in step with the page.
void CLnView::selectFirstChannel()
{
    if (m_inCount <= 0)
        return; // a unit without inputs has nothing to select
    ui->widget_in->setSelected(0, false);
}

// Makes one channel current for the whole page: clears the other strip, stores the index per side,
// and points the PEQ and dynamics views at it. When the side changes it also moves the block
// buttons to that side's PEQ. A channel that is not built leaves everything as it was.
void CLnView::selectChannel(int chaidx, bool isin)
{
    if (!builtChannel("selection", chaidx, isin))
        return;
    const bool wasIn = m_selIsInput;
    const QString name = channelName(chaidx, isin);
    // Both strips together show one selection. The other side's index stays in m_curIn or
    // m_curOut, and onButtonList uses it to return to that channel.
    strip(!isin)->clearSelection();
    (isin ? m_curIn : m_curOut) = chaidx;
    // Must be stored before the button is selected below: onButtonList compares the block's side
    // with this flag, and with the old value it would switch the selection back.
    m_selIsInput = isin;
    peqView(isin)->setIndex(chaidx);
    dynamicsView(isin)->setIndex(chaidx);
    delayView(isin)->setTitle(name + QStringLiteral(" Delay"));
    ui->page_in_comp->setTitle(name + QStringLiteral(" Compress"));
    ui->page_out_limit->setTitle(name + QStringLiteral(" Limit"));
    peqView(isin)->setTitle(name + QStringLiteral(" PEQ"));
    // The button moves on a change of side only, so stepping through channels of one side keeps
    // the block that is open.
    if (isin && !wasIn)
        ui->widget_btnlist->setSelected(InPeq);
    else if (!isin && wasIn)
        ui->widget_btnlist->setSelected(OutPeq);
}

// Shows the block and, if it belongs to the other side, moves the channel selection there too.
// Example: with an input selected, pressing OutDelay shows that page and selects output m_curOut;
// selectChannel then sees a new side and picks OutPeq, so OutDelay is selected again at the end.
void CLnView::onButtonList(uint8_t id)
{
    // Ids index the stacked pages, so one past the last block is dropped.
    if (id > OutLimit)
        return;
    ui->stackedWidget->setCurrentIndex(id);
    // Relies on the enum order: input blocks run up to InComp and output blocks start at OutPeq.
    // Route lies outside both tests, so opening it leaves the selection alone.
    const bool otherSide = (m_selIsInput && id >= OutPeq) || (!m_selIsInput && id <= InComp);
    if (!otherSide)
        return;
    const bool wasIn = m_selIsInput;
    if (wasIn)
        ui->widget_out->setSelected(m_curOut, false);
    else
        ui->widget_in->setSelected(m_curIn, false);
    // Pressed again only once the selection moved: a side without channels would loop here.
    if (m_selIsInput != wasIn)
        ui->widget_btnlist->setSelected(id);
}

// --- edit handlers ---

std::set<int> CLnView::membersOf(int chaidx, bool isin) const
{
    std::set<int> m = (isin ? m_inGroupDlg : m_outGroupDlg)->sameGroupMembers(chaidx);
    m.insert(chaidx); // the table has no entry for a channel past its count
    return m;
}

// Limits how often edits go out while a control is held. With pressed true, an edit passes only if
// the timer has run out; with pressed false it passes regardless, so the final value of a drag is
// sent. One timer serves all the edit handlers. Handlers update their views whatever the answer;
// just the outgoing signals are held back.
bool CLnView::passGate(bool pressed)
{
    if (m_groupTimer.isActive() && pressed)
        return false;
    // A refused edit does not reach this line, so a steady drag cannot keep pushing the gate's end
    // forward: one edit gets through about every kGateMs.
    m_groupTimer.start(kGateMs);
    return true;
}

// The members take the level itself and not the change: moving one fader to -6 sets each member to
// -6, whatever offsets they had before.
void CLnView::onDbChanged(int chaidx, double db, bool pressed, bool isin)
{
    const std::set<int> members = membersOf(chaidx, isin);
    for (int m : members) {
        strip(isin)->setDb(m, db);
        if (!isin)
            m_globalDlg->setOutputDb(m, db);
    }
    if (passGate(pressed))
        for (int m : members)
            emit onsigDb(m, isin, db);
}

void CLnView::onDelayChanged(int chaidx, double ms, bool pressed, bool isin)
{
    const std::set<int> members = membersOf(chaidx, isin);
    for (int m : members)
        delayView(isin)->setDelayMs(m, ms);
    if (!passGate(pressed))
        return;
    // Built after the gate because the views work in milliseconds and only the outgoing record
    // needs samples, at 48 kHz. The same record goes to each member.
    vwData::delay d;
    d.flag = 0;
    d.samples = msToSamples(ms);
    for (int m : members)
        emit onsigDelay(m, isin, d);
}

void CLnView::onPeqChanged(int chaidx, int eqid, const vwData::peq& eq, bool pressed, bool isin)
{
    const std::set<int> members = membersOf(chaidx, m_selIsInput);
    viewPeqHlpf* view = peqView(isin);
    // The global dialog overlays output curves only, so nothing is evaluated for an input. For an
    // output the curve is taken once, before the loop, and shared by the members, since they get
    // the same band.
    const std::vector<double> curve = isin ? std::vector<double>() : outPeqCurve(chaidx, eqid);
    for (int m : members) {
        // The edited channel's view already holds the new band; writing it back would be
        // redundant.
        if (m != chaidx)
            view->setPeq(m, uint8_t(eqid), eq);
        if (!isin)
            m_globalDlg->setPeq(m, eqid, curve);
    }
    if (passGate(pressed))
        for (int m : members)
            emit onsigPeq(m, isin, eqid, eq);
}

// Evaluates the band's curve on the view's frequency points, then reads the gains back. An unbuilt
// or out-of-range band skips the evaluation: qobject_cast turns a null pointer into null, so the
// inner test covers a missing curve.
std::vector<double> CLnView::outPeqCurve(int chaidx, int eqid) const
{
    // The view evaluates a curve when it repaints, which comes after this edit: evaluate now, so
    // the members' overlay gets the edited value and not the one before it.
    vwData::peqCurveVector* bands = ui->page_out_peq->itemAt(chaidx);
    if (bands != nullptr && eqid >= 0 && size_t(eqid) < bands->size())
        if (auto* c = qobject_cast<peq_curve*>((*bands)[size_t(eqid)].curve.get()))
            evaluatePeqCurve(*c, ui->page_out_peq->curveView()->m_freqs);
    return ui->page_out_peq->peqGains(chaidx, eqid);
}

// The high- and low-pass counterpart of outPeqCurve. The curves come from the view's m_hlpf
// holder, and high picks both the curve evaluated and the gains returned.
std::vector<double> CLnView::outFilterCurve(int chaidx, bool high) const
{
    if (vwData::hlpfCurveObject* f = ui->page_out_peq->m_hlpf.itemAt(chaidx))
        if (auto* c = qobject_cast<hlpf_curve*>((high ? f->hpf : f->lpf).get()))
            evaluateHlpfCurve(*c, ui->page_out_peq->curveView()->m_freqs);
    return high ? ui->page_out_peq->hpfGains(chaidx) : ui->page_out_peq->lpfGains(chaidx);
}

// Writes the source channel's record over those of the members, directly in the view's store.
// Without a source record nothing changes, and members the view does not hold are skipped. It
// emits nothing; sending is left to the handler.
void CLnView::copyDynamics(viewCompress* view, int src, const std::set<int>& members) const
{
    const vwData::drc* source = view->itemAt(src);
    if (source == nullptr)
        return;
    const vwData::drc record = *source;
    for (int m : members)
        if (vwData::drc* d = view->itemAt(m); d != nullptr && m != src)
            *d = record;
}

void CLnView::onCompressChanged(int chaidx, const vwData::drc& drc, bool pressed)
{
    const std::set<int> members = membersOf(chaidx, m_selIsInput);
    // The members get the record the view holds for chaidx, while the signals below carry the drc
    // argument, so the view must have stored the edit before it emits.
    copyDynamics(ui->page_in_comp, chaidx, members);
    if (passGate(pressed))
        for (int m : members)
            emit onsigCompress(m, true, drc);
}

void CLnView::onLimitChanged(int chaidx, const vwData::drc& drc, bool pressed)
{
    const std::set<int> members = membersOf(chaidx, m_selIsInput);
    copyDynamics(ui->page_out_limit, chaidx, members);
    if (passGate(pressed))
        for (int m : members)
            emit onsigLimit(m, false, drc);
}

void CLnView::onHpfChanged(int chaidx, const vwData::hlpf_pair& f, bool pressed)
{
    // The side is fixed to outputs, as only they have these filters.
    const std::set<int> members = membersOf(chaidx, false);
    // Taken before the loop so that each member's overlay shows the edited filter; the view by
    // itself would evaluate it at its next repaint.
    const std::vector<double> curve = outFilterCurve(chaidx, true);
    for (int m : members) {
        m_globalDlg->setHpf(m, curve);
        if (m != chaidx)
            ui->page_out_peq->setHpf(m, f);
    }
    if (passGate(pressed))
        for (int m : members)
            emit onsigHpf(m, false, f);
}

void CLnView::onLpfChanged(int chaidx, const vwData::hlpf_pair& f, bool pressed)
{
    const std::set<int> members = membersOf(chaidx, false);
    const std::vector<double> curve = outFilterCurve(chaidx, false);
    for (int m : members) {
        m_globalDlg->setLpf(m, curve);
        if (m != chaidx)
            ui->page_out_peq->setLpf(m, f);
    }
    if (passGate(pressed))
        for (int m : members)
            emit onsigLpf(m, false, f);
}

// Colour for a group as the strips show it: the plain one for a single member, otherwise the
// group's own, made translucent. An empty group also gets a colour, but onGroupChanged then has no
// strip to paint.
QColor CLnView::groupColour(int gid, size_t memberCount) const
{
    if (memberCount == 1)
        return kUngrouped;
    QColor c = groupColor(gid + 1); // the table counts groups from 1
    c.setAlpha(120);
    return c;
}

// Announces the move, then repaints both groups from the dialog's member sets. If the dialog now
// reports {0} for the old group and {2, 3} for the new one, strip 0 turns plain and strips 2 and 3
// take the new group's colour. Repainting all members is needed because a group can cross the line
// between one and two members.
void CLnView::onGroupChanged(int chaidx, int oldG, int newG, bool isin)
{
    emit onsigGroup(chaidx, isin, oldG, newG);
    dlgGroup* dlg = isin ? m_inGroupDlg : m_outGroupDlg;
    const std::set<int> oldMembers = dlg->membersOf(oldG);
    const std::set<int> newMembers = dlg->membersOf(newG);
    const QColor oldColour = groupColour(oldG, oldMembers.size());
    const QColor newColour = groupColour(newG, newMembers.size());
    for (int m : oldMembers)
        strip(isin)->setGroupColor(m, oldColour);
    for (int m : newMembers)
        strip(isin)->setGroupColor(m, newColour);
}

// Sets the default routing for the unit's size, drawing each row and sending it. In a 2 x 6 unit
// input 0 feeds outputs 0 to 2 and input 1 feeds outputs 3 to 5; in a 4 x 8 unit outputs 0 to 7
// take inputs 0, 1, 2, 3, 0, 1, 2, 3; in an 8 x 8 unit each output takes its own input. Any other
// size is left as it is.
void CLnView::resetRoute()
{
    const int ins = ui->widget_ioroute->inputCount();
    const int outs = ui->widget_ioroute->outputCount();
    auto feed = [this](int output, int input) {
        // The row has kMaxChannels entries whatever the input count, with a single 1, so setRoute
        // also clears the cells of the inputs not chosen.
        std::vector<float> row(kMaxChannels, 0.0f);
        row[size_t(input)] = 1.0f;
        setRoute(row, output);
        emit onsigRouteChanged(output, row);
    };
    if (ins == 2 && outs == 6) {
        for (int o = 0; o < 6; ++o)
            feed(o, o < 3 ? 0 : 1);
        // Outputs 6 and up do not exist on this unit: their cells are cleared in the grid, and no
        // row is sent for them.
        for (int o = 6; o < kMaxChannels; ++o)
            for (int i = 0; i < kMaxChannels; ++i)
                ui->widget_ioroute->slot_block_changed(i, o, false);
    } else if (ins == 4 && outs == 8) {
        for (int o = 0; o < 8; ++o)
            feed(o, o % 4);
    } else if (ins == 8 && outs == 8) {
        for (int o = 0; o < 8; ++o)
            feed(o, o);
    }
}

// --- setters ---

void CLnView::setInputCount(int n)
{
    if (n < 0 || n > kMaxChannels) {
        GuiLog::warn(QStringLiteral("LN page: %1 inputs kept within 0..%2").arg(n).arg(kMaxChannels));
        n = std::clamp(n, 0, kMaxChannels);
    }
    m_inCount = n;
    // Keeps the remembered channel inside the new size: 7 becomes 3 when n is 4. With n 0 the
    // inner max keeps the upper bound at 0, since std::clamp needs a low bound not above the high
    // one.
    m_curIn = std::clamp(m_curIn, 0, std::max(0, n - 1));
    ui->widget_in->setChannelCount(n);
    ui->page_in_comp->setData(n, vwData::drc{});
    ui->page_in_peq->buildCurves(n);
    ui->page_in_delay->setChannelCount(n);
    ui->widget_ioroute->setInputCount(n);
    m_inGroupDlg->setCount(n);
    m_inGroupDlg->setFixedSize((n + 1) * m_inGroupDlg->cellWidth(), (n + 1) * m_inGroupDlg->cellHeight());
}

// The output counterpart of setInputCount, with the same reset of records. It also sizes the
// global dialog, which shows outputs only.
void CLnView::setOutputCount(int n)
{
    if (n < 0 || n > kMaxChannels) {
        GuiLog::warn(QStringLiteral("LN page: %1 outputs kept within 0..%2").arg(n).arg(kMaxChannels));
        n = std::clamp(n, 0, kMaxChannels);
    }
    m_outCount = n;
    m_curOut = std::clamp(m_curOut, 0, std::max(0, n - 1));
    ui->widget_out->setChannelCount(n);
    ui->page_out_limit->setData(n, vwData::drc{});
    ui->page_out_peq->buildCurves(n);
    ui->page_out_delay->setChannelCount(n);
    ui->widget_ioroute->setOutputCount(n);
    m_globalDlg->setOutputCount(n);
    m_outGroupDlg->setCount(n);
    m_outGroupDlg->setFixedSize((n + 1) * m_outGroupDlg->cellWidth(), (n + 1) * m_outGroupDlg->cellHeight());
}

// Copies an output's level into the global dialog; an input level changes nothing here.
void CLnView::levelSet(double db, int chaidx, bool isin)
{
    if (!isin)
        m_globalDlg->setOutputDb(chaidx, db);
}

void CLnView::setSolo(bool v, int chaidx)
{
    if (builtChannel("solo", chaidx, false))
        ui->widget_out->setSolo(chaidx, v);
}

void CLnView::setDelay(double ms, int chaidx, bool isin)
{
    if (builtChannel("delay", chaidx, isin))
        delayView(isin)->setDelayMs(chaidx, ms);
}

void CLnView::setCompress(const vwData::drc& drc, int chaidx)
{
    viewCompress* v = ui->page_in_comp;
    // A negative channel means the one the view currently shows. The result is checked again
    // because m_index is kept when the channel count changes and may lie past the new end.
    const int ch = chaidx < 0 ? v->m_index : chaidx;
    if (!builtChannel("compressor", ch, true))
        return;
    if (vwData::drc* d = v->itemAt(ch))
        *d = drc;
}

void CLnView::setLimit(const vwData::drc& drc, int chaidx)
{
    viewCompress* v = ui->page_out_limit;
    // As in setCompress, a negative channel stands for the view's current one, here checked
    // against the outputs.
    const int ch = chaidx < 0 ? v->m_index : chaidx;
    if (!builtChannel("limiter", ch, false))
        return;
    if (vwData::drc* d = v->itemAt(ch))
        *d = drc;
}

// A null band is ignored, so a lookup that found nothing can be passed straight in. setHpf and
// setLpf follow the same rule.
void CLnView::setPeq(const vwData::peq* eq, int chaidx, int eqid, bool isin)
{
    if (eq != nullptr)
        setPeqBand(*eq, chaidx, eqid, isin);
}

void CLnView::setHpf(const vwData::hlpf_pair* p, int chaidx)
{
    if (p != nullptr)
        setHighPass(*p, chaidx, false);
}

void CLnView::setLpf(const vwData::hlpf_pair* p, int chaidx)
{
    if (p != nullptr)
        setLowPass(*p, chaidx, false);
}

void CLnView::setRoute(const std::vector<float>& row, int output)
{
    if (!builtChannel("routing", output, false))
        return;
    // Entries past kMaxChannels are ignored, and a short row leaves the cells of the missing
    // inputs as they were.
    const size_t k = std::min<size_t>(row.size(), kMaxChannels);
    // The grid shows on or off, so a gain below 1 appears as off: {1.0, 0.5} lights the first cell
    // and clears the second.
    for (size_t i = 0; i < k; ++i)
        ui->widget_ioroute->slot_block_changed(int32_t(i), output, row[i] >= 1.0f);
}

void CLnView::setGroup(int gid, const std::set<int>& members, bool isin)
{
    // The page serves at most eight channels a side; the reset addresses all eight.
    if (gid < 0 || gid >= kMaxChannels) {
        GuiLog::warn(QStringLiteral("LN page: group %1 outside 0..%2 ignored").arg(gid).arg(kMaxChannels - 1));
        return;
    }
    // Group ids start at 0 here and at 1 in the colour table, so group 0 takes colour 1, as in
    // groupColour.
    QColor colour = groupColor(gid + 1);
    colour.setAlpha(120);
    QSet<int32_t> set;
    for (int m : members) {
        if (m < 0 || m >= kMaxChannels) {
            GuiLog::warn(QStringLiteral("LN page: channel %1 of group %2 ignored").arg(m).arg(gid));
            continue;
        }
        set.insert(m);
        strip(isin)->setGroupColor(m, members.size() >= 2 ? colour : kUngrouped);
    }
    (isin ? m_inGroupDlg : m_outGroupDlg)->slot_group_changed(gid, set);
}

// Takes one meter reading. It checks the range itself instead of through builtChannel, because its
// message belongs at debug level.
void CLnView::setVoltage(bool enable_drc, uint8_t vol, int chaidx, bool isin)
{
    const int count = isin ? m_inCount : m_outCount;
    if (chaidx < 0 || chaidx >= count) {
        // Meters arrive many times a second; a stray channel is not worth a warning each time.
        GuiLog::write(GuiLog::Debug, QStringLiteral("LN page: meter for %1 channel %2 dropped (the page has %3)")
                                         .arg(isin ? QStringLiteral("input") : QStringLiteral("output"))
                                         .arg(chaidx)
                                         .arg(count));
        return;
    }
    strip(isin)->setDrc(chaidx, enable_drc);
    // The cap is taken as int and matches the range given in configureViews, so a reading above
    // kMeterTop shows as a full meter.
    strip(isin)->setVolume(chaidx, std::min<int>(vol, kMeterTop));
}

// m_pageTexts covers the labels and block buttons; the compressor, limiter and delay views switch
// their own texts and need a call each. Any language other than English gets the Chinese set.
void CLnView::applyPageTexts(BilingualText::Lang lang)
{
    m_pageTexts.apply(lang);
    if (lang == BilingualText::Lang::English) {
        ui->page_in_comp->setEnglishText();
        ui->page_out_limit->setEnglishText();
        ui->page_in_delay->setEnglishUnits();
        ui->page_out_delay->setEnglishUnits();
    } else {
        ui->page_in_comp->setChineseText();
        ui->page_out_limit->setChineseText();
        ui->page_in_delay->setChineseUnits();
        ui->page_out_delay->setChineseUnits();
    }
}

// --- preset names and files ---

QString CLnView::presetNameRefusal(const QString& name) const
{
    if (name.contains(QStringLiteral("NULL")) || name.contains(QStringLiteral("null")) ||
        name.contains(QStringLiteral("Null")))
        return QStringLiteral("It cannot contain NULL strings");
    // The unit keeps 20 bytes of the encoded name: a longer one would be cut inside a character.
    if (name.size() > 20 || qstringToStd(name).size() > 20)
        return QStringLiteral("The length cannot exceed 20");
    return QString();
}

// Accepts a file when its first byte is the code of the size now shown by the routing grid;
// nothing after that byte is read. A 4 x 8 page accepts 0x48 and refuses 0x88. A wrong size is
// logged and shown to the user, while a file that cannot be opened is just logged.
bool CLnView::acceptParameterFile(const QString& path)
{
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) {
        GuiLog::warn(QStringLiteral("LN page: parameter file %1 cannot be opened: %2").arg(path, file.errorString()));
        return false;
    }
    char first = 0;
    if (file.read(&first, 1) != 1)
        first = 0; // an empty file counts as the byte 0
    file.close();
    const int ins = ui->widget_ioroute->inputCount();
    const int outs = ui->widget_ioroute->outputCount();
    // The cast matters for 8 x 8 units: 0x88 in a signed char is -120 and would not equal 136.
    if (static_cast<unsigned char>(first) == unitCode(ins, outs))
        return true;
    GuiLog::warn(QStringLiteral("LN page: parameter file %1 starts with 0x%2, not a %3 x %4 unit's file")
                     .arg(path)
                     .arg(static_cast<unsigned char>(first), 2, 16, QChar('0'))
                     .arg(ins)
                     .arg(outs));
    critical(QStringLiteral("Not a (%1x%2) File!!!").arg(ins).arg(outs), QStringLiteral("Import Error"));
    return false;
}

// --- channel copy ---

void CLnView::copyChannel()
{
    const bool isin = m_selIsInput;
    const int src = isin ? m_curIn : m_curOut;
    // The position in this list is the module id that the switch below tests, so a new entry goes
    // at the end and needs its own case. Id 4 means Compress for inputs and Limit for outputs.
    QVariantList modules = {QStringLiteral("Gain"),
                            QStringLiteral("Mute"),
                            QStringLiteral("Polarity"),
                            QStringLiteral("Delay"),
                            isin ? QStringLiteral("Compress") : QStringLiteral("Limit"),
                            QStringLiteral("PEQ")};
    if (!isin)
        modules.append(QStringLiteral("HLPF"));
    const QString title = QStringLiteral("Current source channel:  ") + channelName(src, isin);
    const int count = isin ? ui->widget_ioroute->inputCount() : ui->widget_ioroute->outputCount();

    // Buttons and modules are emptied before being filled, as the one dialog is reused for both
    // sides and for units of different sizes.
    m_copyDlg->setButtonCount(0);
    m_copyDlg->setModuleList(QVariantList());
    m_copyDlg->setTitle(title);
    m_copyDlg->setInDir(isin);
    m_copyDlg->setButtonCount(count);
    m_copyDlg->setModuleList(modules);
    m_copyDlg->run();
    // Read after run returns; if the dialog was not accepted, nothing is copied or sent.
    if (!m_copyDlg->m_accepted)
        return;

    // A set drops repeated destinations, so each channel is sent once per module.
    std::set<int> dests;
    for (int d : m_copyDlg->m_channels) {
        if (d >= 0 && d < count)
            dests.insert(d);
        else
            GuiLog::warn(QStringLiteral("LN page: copy destination %1 outside 0..%2 ignored").arg(d).arg(count - 1));
    }
    const std::set<int> chosen = m_copyDlg->m_modules;
    bool filtersCopied = false;
    viewPushers* fader = strip(isin);
    viewPeqHlpf* peq = peqView(isin);
    // The set is walked in ascending order, so modules go out in list order, gain first, whatever
    // order they were picked in.
    for (int module : chosen) {
        switch (module) {
            case 0: {
                const double v = fader->db(src);
                for (int d : dests) {
                    fader->setDb(d, v);
                    // Inputs have no place in the global dialog, so just the output levels are
                    // mirrored there.
                    if (!isin)
                        m_globalDlg->setOutputDb(d, v);
                    emit onsigDb(d, isin, v);
                }
                break;
            }
            case 1: {
                const bool m = fader->isMute(src);
                for (int d : dests) {
                    fader->setMute(d, m);
                    emit onsigMute(d, isin, m);
                }
                break;
            }
            case 2: {
                const bool p = fader->isInvert(src);
                for (int d : dests) {
                    fader->setInvert(d, p);
                    emit onsigInverse(d, isin, p);
                }
                break;
            }
            case 3:
                for (int d : dests) {
                    const double ms = delayView(isin)->delayMs(src);
                    delayView(isin)->setDelayMs(d, ms);
                    vwData::delay rec;
                    rec.flag = 0;
                    rec.samples = msToSamples(ms);
                    emit onsigDelay(d, isin, rec);
                }
                break;
            case 4: {
                viewCompress* view = dynamicsView(isin);
                copyDynamics(view, src, dests);
                const vwData::drc* s = view->itemAt(src);
                const vwData::drc record = s != nullptr ? *s : vwData::drc{};
                for (int d : dests) {
                    if (isin)
                        emit onsigCompress(d, isin, record);
                    else
                        emit onsigLimit(d, isin, record);
                }
                break;
            }
            case 5: {
                filtersCopied = true;
                const int bands = isin ? kInBands : kOutBands;
                for (int b = 0; b < bands; ++b) {
                    // Read from the source once per band, before any write, so a source that is
                    // also among the destinations is rewritten with its own value.
                    const vwData::peq e = peq->peq(src, b);
                    for (int d : dests) {
                        peq->setPeq(d, uint8_t(b), e);
                        emit onsigPeq(d, isin, b, e);
                    }
                }
                break;
            }
            case 6: {
                if (isin)
                    break; // the inputs have no high- or low-pass
                filtersCopied = true;
                const vwData::hlpf_pair h = peq->hpf(src);
                const vwData::hlpf_pair l = peq->lpf(src);
                for (int d : dests) {
                    peq->setHpf(d, h);
                    peq->setLpf(d, l);
                    emit onsigHpf(d, false, h);
                    emit onsigLpf(d, false, l);
                }
                break;
            }
            default: break; // an id the side does not offer
        }
    }
    // A copy that included PEQ or high/low-pass data runs the progress dialog with the larger
    // value; PEQ alone sends one signal per band and destination.
    m_progress->start(filtersCopied ? 1800 : 500);
}

// --- events ---

void CLnView::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
}

// Gives the block area 46% of the page height and the preset area 15% of the width, cut to whole
// pixels: a page 1010 wide and 1001 high gives 151 and 460.
void CLnView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    ui->horizontalSpacer->changeSize(0, 0, QSizePolicy::Fixed, QSizePolicy::Fixed);
    ui->horizontalSpacer_2->changeSize(0, 0, QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Qt does not notice a spacer's changeSize by itself; without the invalidate the layout would
    // go on using the old sizes.
    ui->horizontalLayout->invalidate();
    ui->widget_btnlist->setFixedHeight(70);
    ui->stackedWidget->setFixedHeight(int(height() * 0.46));
    ui->widget_presetroi->setFixedWidth(int(width() * 0.15));
}
