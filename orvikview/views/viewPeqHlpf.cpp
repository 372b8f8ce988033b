// Equaliser, high-pass and low-pass editor of one block.
#include "orvikview/views/viewPeqHlpf.h"

#include "orvikview/app/kit/GuiLog.h"
#include "orvikview/controls/ColorPalette.h"
#include "orvikview/controls/FilterMath.h"
#include "orvikview/controls/base_curve.h"
#include "orvikview/controls/q_curve_share_view.h"
#include "orvikview/views/blockFrame.h"
#include "orvikview/views/viewPeqItem.h"
#include "ui_viewPeqHlpf.h"

#include <QColor>
#include <QMetaMethod>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// Edits a channel's equaliser bands and its high-pass and low-pass filters through band rows,
// filter lists, cutoff boxes and a shared curve view. The curve objects hold the values, with the
// type code stored beside them; bands live in m_items and the filter pair in m_hlpf, which has its
// own current index. setBandCount comes before buildCurves, which creates the curves, and setIndex
// then loads a channel into view and controls. An edit updates curve, code and the other controls,
// then emits a change signal; the set methods for single bands and filters change the data without
// a signal.
const std::vector<double> g_noGains;

// Indexes the name table without a check, so the code must be a known one. Callers pass a loop
// counter below g_hlpfTypeCount or a code that hlpfFuncOfCode has accepted.
QString hlpfName(int code)
{
    return QString::fromLatin1(hlpfTypeNames[code].text, hlpfTypeNames[code].length);
}

// The item whose data is the code; -1 when the list does not offer it.
int itemOfCode(const QComboBox& list, int code)
{
    // Codes are looked up as int, the type they are added with, and not by row, since a list may
    // offer just some of them.
    return list.findData(code);
}

// Gives 0 when no item is current, because the empty data does not convert. The range is tested
// before the cast, which would otherwise wrap a larger number into a valid looking code.
uint8_t listCode(const QComboBox& list)
{
    bool ok = false;
    const int code = list.currentData().toInt(&ok);
    return ok && code >= 0 && code < g_hlpfTypeCount ? static_cast<uint8_t>(code) : 0;
}

} // namespace

viewPeqHlpf::viewPeqHlpf(QWidget* parent) : BlockView(parent), m_ui(new Ui::viewPeqHlpf)
{
    // Lets a queued connection carry the gain vectors of this view's signals.
    qRegisterMetaType<std::vector<double>>("std::vector<double>");
    m_ui->setupUi(this);
    // Keys 16..31 take new random colours for every view; 0..15 are fixed.
    fillColorPalette(g_rowCount);
    initBlock(m_ui->label_title);

    q_curve_share_view* view = m_ui->curves_view;
    view->m_background = QColor(Qt::transparent);
    view->update();
    view->m_kinds = {base_curve::PeqKind, base_curve::HlpfKind};
    view->update();

    m_ui->splitter->setSizes({width() / 2, width() / 2});

    auto* rows = new QVBoxLayout;
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(6);
    // The full number of rows is created once; setBandCount later just shows or hides them. Ids
    // start at 1, so row 0 has id 1, and onRowChanged subtracts it again.
    for (int i = 0; i < g_rowCount; ++i) {
        auto* r = new viewPeqItem(this);
        r->setId(i + 1);
        r->setColor(bandColor(i));
        rows->addWidget(r);
        m_rows.insert(i, r);
    }
    rows->addStretch();
    m_ui->frame_peqitems->setLayout(rows);
    // The band list keeps its rows whole however narrow the window: the curve view gives way.
    QScrollArea* list = m_ui->scrollArea;
    // Room for the rows, the frame on both sides and the vertical scroll bar, so that the bar does
    // not cover a row when it appears.
    list->setMinimumWidth(m_ui->frame_peqitems->minimumSizeHint().width() + 2 * list->frameWidth() +
                          list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list->verticalScrollBar()));

    m_hpfVisible = true;
    m_lpfVisible = true;
    m_ui->pushButton_bypass->hide();
    m_ui->pushButton_chabypass->hide();
    m_ui->pushButton_copytopeq->hide();
    m_ui->pushButton_copytohlpf->hide();

    m_ui->comboBox_low->clear();
    m_ui->comboBox_high->clear();
    m_frame->swallowWheel(m_ui->comboBox_low);
    m_frame->swallowWheel(m_ui->comboBox_high);
    m_frame->selectAllOnFocus(m_ui->doubleSpinBox_low);
    m_frame->selectAllOnFocus(m_ui->doubleSpinBox_high);
    for (QWidget* w : {static_cast<QWidget*>(m_ui->doubleSpinBox_low), static_cast<QWidget*>(m_ui->doubleSpinBox_high),
                       static_cast<QWidget*>(m_ui->comboBox_low), static_cast<QWidget*>(m_ui->comboBox_high)})
        w->setFixedHeight(30);
    m_ui->comboBox_low->setFixedWidth(180);
    m_ui->comboBox_high->setFixedWidth(180);
    m_ui->pushButton_zero->setMinimumWidth(68);
    {
        blockFrame::Blocked quiet({m_ui->comboBox_low, m_ui->comboBox_high});
        for (int code = 0; code < g_hlpfTypeCount; ++code) {
            // The code travels as item data, which is what itemOfCode and listCode read.
            m_ui->comboBox_low->addItem(hlpfName(code), code);
            m_ui->comboBox_high->addItem(hlpfName(code), code);
        }
    }

    connect(m_ui->pushButton_zero, &QAbstractButton::released, this, &viewPeqHlpf::onReset);
    for (viewPeqItem* r : m_rows)
        connect(r, &viewPeqItem::onsigDataChanged, this, [this, r](const vwData::peq& eq) { onRowChanged(r, eq); });
    // This signal also fires when code changes the current item, so code that fills or sets the
    // lists has to block them first.
    connect(m_ui->comboBox_high, &QComboBox::currentTextChanged, this, [this]() { onFilterList(true); });
    connect(m_ui->comboBox_low, &QComboBox::currentTextChanged, this, [this]() { onFilterList(false); });
    using Spin = void (QDoubleSpinBox::*)(double);
    const Spin changed = &QDoubleSpinBox::valueChanged;
    connect(m_ui->doubleSpinBox_high, changed, this, [this](double v) { onCutoff(true, v); });
    connect(m_ui->doubleSpinBox_low, changed, this, [this](double v) { onCutoff(false, v); });
    // A direct connection runs onCurveGains inside the emit, on the emitting thread, before the
    // view carries on.
    connect(view, &q_curve_share_view::sig_curve_gains_changed, this, &viewPeqHlpf::onCurveGains, Qt::DirectConnection);
    connect(view, &q_curve_share_view::sig_peq_filter_type_changed, this, &viewPeqHlpf::onPeqMenuType);
    connect(view, &q_curve_share_view::sig_hlpf_filter_type_changed, this, &viewPeqHlpf::onHlpfMenuType);
    connect(view, &q_curve_share_view::sig_curve_changed, this, &viewPeqHlpf::onCurveDragged);
}

viewPeqHlpf::~viewPeqHlpf()
{
    delete m_ui;
}

q_curve_share_view* viewPeqHlpf::curveView() const
{
    return m_ui->curves_view;
}

// ---- configuration ----

void viewPeqHlpf::setBandCount(int count)
{
    const int clamped = std::clamp(count, 0, g_rowCount);
    if (clamped != count)
        GuiLog::warn(QStringLiteral("PEQ view: band count %1 limited to %2").arg(count).arg(clamped));
    // buildCurves takes its number of bands from here. Channels already built keep the bands they
    // have until it runs again.
    m_bandCount = clamped;
    for (int i = 0; i < g_rowCount; ++i)
        m_rows[i]->setVisible(i < m_bandCount);
}

// The view and the band rows get the same limits. A refused range changes neither.
void viewPeqHlpf::setGainRange(double minDb, double maxDb, double stepDb)
{
    if (!q_curve_share_view::usableRange(minDb, maxDb, stepDb)) {
        GuiLog::warn(QStringLiteral("PEQ view: gain range %1 .. %2 step %3 refused").arg(minDb).arg(maxDb).arg(stepDb));
        return;
    }
    q_curve_share_view* view = m_ui->curves_view;
    view->m_minDb = minDb;
    view->update();
    view->m_maxDb = maxDb;
    view->update();
    view->m_dbStep = stepDb;
    view->update();
    for (viewPeqItem* r : m_rows)
        r->setGainRange(minDb, maxDb);
}

// Offers the given codes in both lists and in the curve menu. The menu works with functions, not
// codes, so codes that share a function, such as 0 and 9, make one entry there.
void viewPeqHlpf::setHlpfTypes(const std::set<uint8_t>& codes)
{
    std::set<hlpfResponseFn> fns;
    {
        // The first item added to an empty list becomes current by itself; blocked, that is not
        // taken for an edit. The next setIndex puts the lists on the channel's own codes.
        blockFrame::Blocked quiet({m_ui->comboBox_high, m_ui->comboBox_low});
        m_ui->comboBox_low->clear();
        m_ui->comboBox_high->clear();
        for (uint8_t code : codes) {
            const auto fn = hlpfFuncOfCode(code);
            if (!fn) {
                GuiLog::warn(QStringLiteral("PEQ view: filter code %1 unknown, not offered").arg(code));
                continue;
            }
            // Cast to int so that the data matches the type itemOfCode searches with.
            m_ui->comboBox_low->addItem(hlpfName(code), static_cast<int>(code));
            m_ui->comboBox_high->addItem(hlpfName(code), static_cast<int>(code));
            fns.insert(*fn);
        }
        m_ui->curves_view->setHlpfMenuTypes(fns);
    }
}

void viewPeqHlpf::setPeqTypes(const std::set<uint8_t>& codes)
{
    for (viewPeqItem* r : m_rows)
        r->setTypes(codes);
    std::set<peqDesignFn> fns;
    // A code without a design function gets no menu entry, although the rows above received the
    // whole set.
    for (uint8_t code : codes)
        if (const auto fn = peqFuncOfCode(code))
            fns.insert(*fn);
    m_ui->curves_view->setPeqMenuTypes(fns);
}

// Hides the controls at once; setIndex reads the flag and leaves the curve out the next time a
// channel is loaded.
void viewPeqHlpf::setHpfVisible(bool visible)
{
    m_hpfVisible = visible;
    m_ui->comboBox_high->setVisible(visible);
    m_ui->label_high->setVisible(visible);
    m_ui->doubleSpinBox_high->setVisible(visible);
}

void viewPeqHlpf::setLpfVisible(bool visible)
{
    m_lpfVisible = visible;
    m_ui->comboBox_low->setVisible(visible);
    m_ui->label_low->setVisible(visible);
    m_ui->doubleSpinBox_low->setVisible(visible);
}

// ---- channels ----

QColor viewPeqHlpf::bandColor(int band) const
{
    // A negative band takes the colour of band 0.
    return paletteColor(std::max(0, band));
}

// Replaces the curves of the whole view with defaults. Nothing is drawn afterwards until setIndex
// selects a channel, and a refused count leaves the old curves in place.
void viewPeqHlpf::buildCurves(int channelCount)
{
    if (channelCount < 0 || channelCount > g_maxCount) {
        GuiLog::warn(QStringLiteral("PEQ view: channel count %1 refused").arg(channelCount));
        return;
    }
    const int n = m_bandCount;
    std::vector<double> freqs;
    // One band has no spacing, and the formula below would divide by zero for it.
    if (n == 1)
        freqs.push_back(20.0);
    // Spreads the bands evenly on a logarithmic scale from 20 to 20000 Hz: four bands get 20, 200,
    // 2000 and 20000. With no bands the loop does not run.
    for (int i = 0; n > 1 && i < n; ++i)
        freqs.push_back(20.0 * std::pow(1000.0, static_cast<double>(i) / (n - 1)));

    // Curve pointers handed out earlier by bandCurve, and references from peqGains, end here, as
    // the old bands are released.
    m_items.assign(static_cast<size_t>(channelCount), vwData::peqCurveVector());
    m_ui->curves_view->clearCurves();
    for (auto& bands : m_items) {
        bands.assign(static_cast<size_t>(n), vwData::peqCurveObject());
        for (int j = 0; j < n; ++j) {
            auto c = std::make_shared<peq_curve>();
            c->kind = base_curve::PeqKind;
            c->designer = peqCodeToFunc.at(1);
            c->color = bandColor(j);
            c->freq = freqs[static_cast<size_t>(j)];
            // The name is the only link from a curve back to its band: bandOfCurve turns "3" into
            // band 2. Renaming a curve would break dragging and the menu.
            c->name = QString::number(j + 1);
            bands[static_cast<size_t>(j)].curve = c;
            // The code must name the same filter as the designer set above, which is the function
            // of code 1.
            bands[static_cast<size_t>(j)].type = 1;
        }
    }

    m_hlpf.setData(channelCount, vwData::hlpfCurveObject());
    // Both passes start with filter code 10, at the two edges of the band.
    const auto passCurve = [this](bool highPass, double freq, const QString& name) {
        auto c = std::make_shared<hlpf_curve>();
        c->kind = base_curve::HlpfKind;
        c->response = hlpfCodeToFunc.at(10);
        c->color = bandColor(1);
        c->highPass = highPass;
        c->freq = freq;
        c->name = name;
        return c;
    };
    for (auto& pair : m_hlpf.m_items) {
        // The names H and L are not numbers, so bandOfCurve gives -1 for a filter curve.
        pair.hpf = passCurve(true, 20.0, QStringLiteral("H"));
        pair.hpfType = 10;
        pair.lpf = passCurve(false, 20000.0, QStringLiteral("L"));
        pair.lpfType = 10;
    }
}

// A negative channel means the current one, here and in the methods that take chaidx.
int viewPeqHlpf::channelOf(int chaidx) const
{
    return chaidx < 0 ? m_index : chaidx;
}

// Finds a band by channel and zero-based number, or logs the caller's name and gives nullptr. The
// pointer lasts until buildCurves fills m_items anew.
vwData::peqCurveObject* viewPeqHlpf::bandObject(int chaidx, int eqid, const char* what)
{
    const int ch = channelOf(chaidx);
    vwData::peqCurveVector* bands = itemAt(ch);
    if (bands == nullptr || eqid < 0 || static_cast<size_t>(eqid) >= bands->size()) {
        GuiLog::warn(QStringLiteral("PEQ view: %1: no band %2 on channel %3 (%4 channels built)")
                         .arg(QLatin1String(what))
                         .arg(eqid)
                         .arg(ch)
                         .arg(m_items.size()));
        return nullptr;
    }
    return &(*bands)[static_cast<size_t>(eqid)];
}

peq_curve* viewPeqHlpf::bandCurve(int chaidx, int eqid, const char* what) const
{
    // The cast is needed because bandObject is not const; it changes nothing, so this method can
    // be.
    auto* obj = const_cast<viewPeqHlpf*>(this)->bandObject(chaidx, eqid, what);
    if (obj == nullptr)
        return nullptr;
    // Gives null both for an empty pointer and for a curve of another class.
    auto* c = qobject_cast<peq_curve*>(obj->curve.get());
    if (c == nullptr) {
        GuiLog::warn(QStringLiteral("PEQ view: %1: band %2 of channel %3 holds no band curve")
                         .arg(QLatin1String(what))
                         .arg(eqid)
                         .arg(channelOf(chaidx)));
        return nullptr;
    }
    return c;
}

const vwData::hlpfCurveObject* viewPeqHlpf::filterObject(int chaidx, const char* what) const
{
    // Filters follow the index of m_hlpf, not m_index. The two differ for a moment inside
    // setIndex, which moves this one first.
    const int ch = chaidx < 0 ? m_hlpf.m_index : chaidx;
    const vwData::hlpfCurveObject* obj = m_hlpf.itemAt(ch);
    if (obj == nullptr)
        GuiLog::warn(QStringLiteral("PEQ view: %1: no filters on channel %2 (%3 channels built)")
                         .arg(QLatin1String(what))
                         .arg(ch)
                         .arg(m_hlpf.m_items.size()));
    return obj;
}

// Filter counterpart of bandCurve: nullptr after one log line, written either by filterObject or
// here.
hlpf_curve* viewPeqHlpf::filterCurve(int chaidx, bool high, const char* what) const
{
    const vwData::hlpfCurveObject* obj = filterObject(chaidx, what);
    if (obj == nullptr)
        return nullptr;
    auto* c = qobject_cast<hlpf_curve*>((high ? obj->hpf : obj->lpf).get());
    if (c == nullptr)
        GuiLog::warn(QStringLiteral("PEQ view: %1: channel %2 holds no %3 curve")
                         .arg(QLatin1String(what))
                         .arg(chaidx < 0 ? m_hlpf.m_index : chaidx)
                         .arg(high ? QStringLiteral("high-pass") : QStringLiteral("low-pass")));
    return c;
}

// Unlike filterCurve this logs nothing: 0 is the answer for a channel without filters, and the
// stored code for one without a curve.
uint8_t viewPeqHlpf::filterCode(int chaidx, bool high) const
{
    const vwData::hlpfCurveObject* obj = m_hlpf.itemAt(chaidx < 0 ? m_hlpf.m_index : chaidx);
    if (obj == nullptr)
        return 0;
    auto* c = qobject_cast<hlpf_curve*>((high ? obj->hpf : obj->lpf).get());
    const uint8_t stored = high ? obj->hpfType : obj->lpfType;
    if (c == nullptr)
        return stored;
    // Codes 0 and 9 draw alike: the stored code tells them apart while it matches the drawing.
    if (hlpfFuncOfCode(stored) == c->response)
        return stored;
    // Reached when the curve's function was changed without its code. A function with no code
    // counts as 0.
    return hlpfCodeOfFunc(c->response).value_or(0);
}

// Writes just the code; callers set the curve's response themselves so that the two agree. A
// channel that is not built is passed over without a log line.
void viewPeqHlpf::storeFilterCode(int chaidx, bool high, uint8_t code)
{
    vwData::hlpfCurveObject* obj = m_hlpf.itemAt(chaidx < 0 ? m_hlpf.m_index : chaidx);
    if (obj == nullptr)
        return;
    (high ? obj->hpfType : obj->lpfType) = code;
}

// Changes the band's data and no more: rows and view are not refreshed until setIndex loads the
// channel, and no signal goes out.
void viewPeqHlpf::setPeq(int chaidx, uint8_t eqid, const vwData::peq& eq)
{
    // Checked before anything is written, so an unknown code leaves the band whole, its frequency
    // and gain included.
    const auto fn = peqFuncOfCode(eq.type);
    if (!fn) {
        GuiLog::warn(QStringLiteral("PEQ view: band %1: type code %2 ignored").arg(eqid).arg(eq.type));
        return;
    }
    vwData::peqCurveObject* obj = bandObject(chaidx, eqid, "setPeq");
    auto* c = obj == nullptr ? nullptr : qobject_cast<peq_curve*>(obj->curve.get());
    if (c == nullptr) {
        if (obj != nullptr)
            GuiLog::warn(QStringLiteral("PEQ view: setPeq: band %1 holds no band curve").arg(eqid));
        return;
    }
    c->q = eq.q;
    c->freq = eq.freq;
    c->gain = eq.gain;
    c->designer = *fn;
    obj->type = eq.type;
}

void viewPeqHlpf::setFilter(int chaidx, bool high, const vwData::hlpf_pair& v)
{
    const auto fn = hlpfFuncOfCode(v.type);
    if (!fn) {
        GuiLog::warn(QStringLiteral("PEQ view: filter code %1 ignored").arg(v.type));
        return;
    }
    // The method name goes into the log line, so a refusal can be told apart between the two
    // filters.
    hlpf_curve* c = filterCurve(chaidx, high, high ? "setHpf" : "setLpf");
    if (c == nullptr)
        return;
    c->freq = v.freq;
    c->response = *fn;
    storeFilterCode(chaidx, high, v.type);
}

void viewPeqHlpf::setHpf(int chaidx, const vwData::hlpf_pair& v)
{
    setFilter(chaidx, true, v);
}

void viewPeqHlpf::setLpf(int chaidx, const vwData::hlpf_pair& v)
{
    setFilter(chaidx, false, v);
}

// Puts one filter of m_hlpf's current channel into the view and its controls. setIndex must have
// moved that index before the call.
void viewPeqHlpf::loadFilter(bool high)
{
    hlpf_curve* c = filterCurve(-1, high, "setIndex");
    if (c == nullptr)
        return;
    // Cannot be null here, since filterCurve has just found a curve in the same object.
    const vwData::hlpfCurveObject* obj = m_hlpf.itemAt(m_hlpf.m_index);
    m_ui->curves_view->addCurve(high ? obj->hpf : obj->lpf);
    QDoubleSpinBox* box = high ? m_ui->doubleSpinBox_high : m_ui->doubleSpinBox_low;
    QComboBox* list = high ? m_ui->comboBox_high : m_ui->comboBox_low;
    // Unblocked, the two writes would run onCutoff and onFilterList and report the loading of a
    // channel as an edit.
    blockFrame::Blocked quiet({box, list});
    box->setValue(c->freq);
    // A list without the channel's code shows no item rather than another channel's choice.
    list->setCurrentIndex(itemOfCode(*list, filterCode(-1, high)));
}

void viewPeqHlpf::setIndex(int chaidx)
{
    if (!m_frame->canLoad(chaidx, m_items.size()))
        return;
    m_ui->curves_view->clearCurves();
    // Before loadFilter, which works on this index; after it, the filters of the previous channel
    // would be drawn.
    m_hlpf.setIndex(chaidx);
    if (m_hpfVisible)
        loadFilter(true);
    if (m_lpfVisible)
        loadFilter(false);
    m_index = chaidx;
    const vwData::peqCurveVector& bands = m_items[static_cast<size_t>(chaidx)];
    // Stops at the smaller of bands and rows, because each band needs a row to be shown in.
    for (size_t i = 0; i < bands.size() && i < static_cast<size_t>(g_rowCount); ++i) {
        auto* c = qobject_cast<peq_curve*>(bands[i].curve.get());
        if (c == nullptr)
            continue;
        m_ui->curves_view->addCurve(bands[i].curve);
        viewPeqItem* r = m_rows[static_cast<int>(i)];
        r->setQ(c->q);
        r->setFreq(c->freq);
        r->setGain(c->gain);
        r->setType(bands[i].type);
        // Type 0 makes the row's colour transparent. The type is read back from the row, so the
        // colour follows what the row shows.
        r->setColor(r->type() != 0 ? bandColor(static_cast<int>(i)) : QColor(Qt::transparent));
    }
}

vwData::peq viewPeqHlpf::peq(int chaidx, int eqid) const
{
    const auto* obj = const_cast<viewPeqHlpf*>(this)->bandObject(chaidx, eqid, "peq");
    // Looked up again only when the band exists, so a missing band writes one log line and not
    // two. The result is then a default record.
    const peq_curve* c = obj == nullptr ? nullptr : bandCurve(chaidx, eqid, "peq");
    if (c == nullptr)
        return vwData::peq();
    vwData::peq eq;
    eq.type = obj->type;
    eq.freq = static_cast<float>(c->freq);
    eq.gain = static_cast<float>(c->gain);
    eq.q = static_cast<float>(c->q);
    return eq;
}

vwData::hlpf_pair viewPeqHlpf::filterPair(int chaidx, bool high, const char* what) const
{
    const hlpf_curve* c = filterCurve(chaidx, high, what);
    if (c == nullptr)
        return vwData::hlpf_pair();
    vwData::hlpf_pair v;
    // Taken through filterCode, so a response changed on the curve is reported even if the stored
    // code is older.
    v.type = filterCode(chaidx, high);
    v.freq = static_cast<float>(c->freq);
    return v;
}

vwData::hlpf_pair viewPeqHlpf::hpf(int chaidx) const
{
    return filterPair(chaidx, true, "hpf");
}

vwData::hlpf_pair viewPeqHlpf::lpf(int chaidx) const
{
    return filterPair(chaidx, false, "lpf");
}

// The reference points into the curve, or to one shared empty vector when there is none, so
// callers may keep it until the curves are rebuilt.
const std::vector<double>& viewPeqHlpf::peqGains(int chaidx, int eqid) const
{
    const peq_curve* c = bandCurve(chaidx, eqid, "peqGains");
    return c == nullptr ? g_noGains : c->gains;
}

const std::vector<double>& viewPeqHlpf::hpfGains(int chaidx) const
{
    const hlpf_curve* c = filterCurve(chaidx, true, "hpfGains");
    return c == nullptr ? g_noGains : c->gains;
}

const std::vector<double>& viewPeqHlpf::lpfGains(int chaidx) const
{
    const hlpf_curve* c = filterCurve(chaidx, false, "lpfGains");
    return c == nullptr ? g_noGains : c->gains;
}

// ---- edit paths ----

void viewPeqHlpf::recolourRows(int edited)
{
    // The edited row gets full colour and the others a paler one, alpha 120. Type 0 overrides
    // both: such a row is transparent even while it is being edited.
    for (int i = 0; i < m_bandCount; ++i) {
        viewPeqItem* r = m_rows[i];
        QColor c = bandColor(i);
        c.setAlpha(i == edited ? 255 : 120);
        if (r->type() == 0)
            c = QColor(Qt::transparent);
        r->setColor(c);
    }
}

// Makes a curve the view's current one if it is there, comparing addresses, and repaints in either
// case.
void viewPeqHlpf::showCurve(base_curve* c)
{
    q_curve_share_view* view = m_ui->curves_view;
    // Only a curve the view holds may be its current one (a hidden filter is not there).
    const bool held = std::any_of(view->m_curves.begin(), view->m_curves.end(),
                                  [c](const std::shared_ptr<base_curve>& p) { return p.get() == c; });
    if (held)
        view->m_current = c;
    view->update();
}

// Reads the band from the curve's name, so "1" gives 0. A name that is not a number gives -1,
// which matches no band.
int viewPeqHlpf::bandOfCurve(const base_curve& c)
{
    bool ok = false;
    const int n = c.name.toInt(&ok);
    return ok ? n - 1 : -1;
}

// Edit path from a band row to the data. Curve and code are written before the signal, so a
// receiver that asks peq for the band gets the new values.
void viewPeqHlpf::onRowChanged(viewPeqItem* row, const vwData::peq& eq)
{
    const int ch = m_index;
    const int b = row->id() - 1;
    vwData::peqCurveObject* obj = bandObject(ch, b, "band row edit");
    auto* c = obj == nullptr ? nullptr : qobject_cast<peq_curve*>(obj->curve.get());
    // Curve and function are both needed: without either the edit is dropped before the first
    // write.
    const auto fn = peqFuncOfCode(eq.type);
    if (c == nullptr || !fn) {
        if (obj != nullptr)
            GuiLog::warn(QStringLiteral("PEQ view: band row edit dropped, band %1 has no curve").arg(b));
        return;
    }
    c->q = eq.q;
    c->freq = eq.freq;
    c->gain = eq.gain;
    c->designer = *fn;
    obj->type = eq.type;
    m_ui->curves_view->update();
    showCurve(c);
    recolourRows(b);
    emit onsigPeqChanged(ch, b, eq, false);
}

// Edit path from the view to the controls. The dragged curve already holds the new values, so they
// are copied out of it and not into it.
void viewPeqHlpf::onCurveDragged(base_curve* c, bool pressed)
{
    if (auto* band = qobject_cast<peq_curve*>(c); band != nullptr && c->kind == base_curve::PeqKind) {
        const int b = bandOfCurve(*band);
        viewPeqItem* r = row(b);
        if (r == nullptr) {
            GuiLog::warn(QStringLiteral("PEQ view: dragged curve \"%1\" names no band").arg(c->name));
            return;
        }
        r->setQ(band->q);
        r->setGain(band->gain);
        r->setFreq(band->freq);
        recolourRows(b);
        QScrollBar* bar = m_ui->scrollArea->verticalScrollBar();
        const int n = b + 1;
        const int m = bar->maximum();
        // Scrolls the list towards the dragged band in proportion to its place, with the first and
        // last band at the very ends. For a maximum of 600 and 12 bands, band 3 has n = 4 and goes
        // to 200. The product is formed in long long, since it could pass the range of int.
        if (n == 1)
            bar->setValue(0);
        else if (n >= m_bandCount)
            bar->setValue(m);
        else
            bar->setValue(static_cast<int>(static_cast<long long>(m) * n / m_bandCount));
        // Sends the row's data, so the values are those the row took over from the curve.
        emit onsigPeqChanged(m_index, b, r->data(), pressed);
        return;
    }
    if (auto* pass = qobject_cast<hlpf_curve*>(c); pass != nullptr && c->kind == base_curve::HlpfKind) {
        const bool high = pass->highPass;
        vwData::hlpf_pair v;
        v.type = filterCode(-1, high);
        v.freq = static_cast<float>(pass->freq);
        QDoubleSpinBox* box = high ? m_ui->doubleSpinBox_high : m_ui->doubleSpinBox_low;
        {
            // Otherwise the box would call onCutoff, which emits a second change with the press
            // state false.
            blockFrame::Blocked quiet({box});
            box->setValue(pass->freq);
        }
        if (high)
            emit onsigHpfChanged(m_hlpf.m_index, v, pressed);
        else
            emit onsigLpfChanged(m_hlpf.m_index, v, pressed);
    }
}

void viewPeqHlpf::onPeqMenuType(peq_curve* c)
{
    const int b = bandOfCurve(*c);
    viewPeqItem* r = row(b);
    vwData::peqCurveObject* obj = r == nullptr ? nullptr : bandObject(m_index, b, "PEQ menu");
    if (obj == nullptr)
        return;
    r->setQ(c->q);
    r->setGain(c->gain);
    r->setFreq(c->freq);
    // The menu set a function, and the row wants its code. Without one the row keeps its type, and
    // the line after stores that type for the band.
    if (const auto code = peqCodeOfFunc(c->designer))
        r->setType(*code);
    obj->type = r->type();
    recolourRows(b);
    emit onsigPeqChanged(m_index, b, r->data(), false);
}

void viewPeqHlpf::onHlpfMenuType(hlpf_curve* c)
{
    const bool high = c->highPass;
    // A function shared by several codes comes back as a single one of them, and that code is
    // stored from now on.
    const uint8_t code = hlpfCodeOfFunc(c->response).value_or(0);
    storeFilterCode(-1, high, code);
    QComboBox* list = high ? m_ui->comboBox_high : m_ui->comboBox_low;
    {
        blockFrame::Blocked quiet({list});
        const int at = itemOfCode(*list, code);
        // If the list does not offer the code its item stays as it was; the signal carries the new
        // code all the same.
        if (at >= 0)
            list->setCurrentIndex(at);
    }
    vwData::hlpf_pair v;
    v.type = code;
    v.freq = static_cast<float>(c->freq);
    if (high)
        emit onsigHpfChanged(m_hlpf.m_index, v, false);
    else
        emit onsigLpfChanged(m_hlpf.m_index, v, false);
}

void viewPeqHlpf::onFilterList(bool high)
{
    QComboBox* list = high ? m_ui->comboBox_high : m_ui->comboBox_low;
    if (list->currentIndex() < 0)
        return; // emptied by a refill, not an operator's choice
    hlpf_curve* c = filterCurve(-1, high, "filter list");
    if (c == nullptr)
        return;
    const uint8_t code = listCode(*list);
    // Response and code change together, so that filterCode finds them matching. An item without a
    // usable code counts as 0.
    c->response = hlpfCodeToFunc.at(code);
    storeFilterCode(-1, high, code);
    showCurve(c);
    vwData::hlpf_pair v;
    v.type = code;
    v.freq = static_cast<float>(c->freq);
    if (high)
        emit onsigHpfChanged(m_hlpf.m_index, v, false);
    else
        emit onsigLpfChanged(m_hlpf.m_index, v, false);
}

// A typed cutoff goes to the curve first and then out with the channel's code. The signal has the
// value as float, while the curve keeps the double.
void viewPeqHlpf::onCutoff(bool high, double v)
{
    hlpf_curve* c = filterCurve(-1, high, "cutoff");
    if (c == nullptr)
        return;
    c->freq = v;
    showCurve(c);
    vwData::hlpf_pair pair;
    // The channel's own code: the list may show nothing for it.
    pair.type = filterCode(-1, high);
    pair.freq = static_cast<float>(v);
    if (high)
        emit onsigHpfChanged(m_hlpf.m_index, pair, false);
    else
        emit onsigLpfChanged(m_hlpf.m_index, pair, false);
}

// Returns each band to type 1 and 0 dB but keeps its frequency and Q. The filters are not touched.
void viewPeqHlpf::onReset()
{
    const int ch = m_index;
    vwData::peqCurveVector* bands = itemAt(ch);
    if (bands == nullptr) {
        GuiLog::warn(QStringLiteral("PEQ view: reset dropped, channel %1 not built").arg(ch));
        return;
    }
    for (auto& obj : *bands) {
        auto* c = qobject_cast<peq_curve*>(obj.curve.get());
        if (c == nullptr)
            continue;
        obj.type = 1;
        c->designer = peqCodeToFunc.at(1);
        c->gain = 0.0;
        vwData::peq eq;
        eq.type = 1;
        eq.freq = static_cast<float>(c->freq);
        eq.gain = 0.0f;
        eq.q = static_cast<float>(c->q);
        // One signal per band, so a receiver sees the reset as a series of ordinary edits.
        emit onsigPeqChanged(ch, bandOfCurve(*c), eq, false);
    }
    // The loop changes just the data; loading the same channel again brings rows and view up to
    // date.
    setIndex(ch);
}

void viewPeqHlpf::onCurveGains(base_curve* c)
{
    if (c->kind == base_curve::PeqKind) {
        static const QMetaMethod g_peq = QMetaMethod::fromSignal(&viewPeqHlpf::onsigPeqGainChanged);
        // Without a listener the gain vector is not passed on at all. The signal's meta method is
        // looked up once and kept in the static.
        if (isSignalConnected(g_peq))
            emit onsigPeqGainChanged(m_index, bandOfCurve(*c), c->gains);
        return;
    }
    auto* pass = qobject_cast<hlpf_curve*>(c);
    if (pass == nullptr || c->kind != base_curve::HlpfKind)
        return;
    if (pass->highPass) {
        static const QMetaMethod g_hpf = QMetaMethod::fromSignal(&viewPeqHlpf::onsigHpfGainChanged);
        if (isSignalConnected(g_hpf))
            emit onsigHpfGainChanged(m_index, c->gains);
    } else {
        static const QMetaMethod g_lpf = QMetaMethod::fromSignal(&viewPeqHlpf::onsigLpfGainChanged);
        if (isSignalConnected(g_lpf))
            emit onsigLpfGainChanged(m_index, c->gains);
    }
}
