// The TQ part of the frame shared by the first-line device pages.
#include "orvikview/pages/tqPageFrame.h"

#include "orvikview/app/kit/GuiLog.h"
#include "orvikview/app/kit/TextBytes.h"
#include "orvikview/app/kit/dlgPassword.h"
#include "orvikview/app/kit/dlgProgress.h"
#include "orvikview/pages/DelaySamples.h"
#include "orvikview/pages/DevicePageDialogs.h"
#include "orvikview/views/ViewsResources.h"
#include "orvikview/views/dlgBypassRouteTbl.h"
#include "orvikview/views/viewBtnlist.h"
#include "orvikview/views/viewPeqHlpf.h"
#include "orvikview/views/viewPushers.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

using devicePage::critical;
using devicePage::information;

namespace {

// Adds bypass tables, a panel lock and header lines to the base frame for the page that derives
// from it. The constructor only stores the model and prepares the throttle; the table dialogs and
// widget pointers are set in initFrame, so the row, header and lock methods must run after it. The
// output bypass button starts hidden until unlockPanel shows it and hands over to the page's
// revealOutputSide. The stored model supplies the channel and band counts, the expected file size
// and the way the bypass tables open.
const QString kArrayFormat = QStringLiteral("<font color='#BDBDBD'>%1\n</font><font color='#00BD00'>(%2)\n</font>");

} // namespace

const std::set<uint8_t> tqPageFrame::g_peqCodes = {0, 1, 2, 3};
const std::set<uint8_t> tqPageFrame::g_hlpfCodes = {0, 1, 2, 4, 6, 8, 10, 12, 14, 17, 18};

tqPageFrame::tqPageFrame(const Model& model, QWidget* parent) : devicePageFrame(model.name, parent), m_model(model)
{
    initViewsResources(); // the bypass buttons share the block views' off-switch icons
    m_throttle.init();
}

tqPageFrame::~tqPageFrame() = default;

int32_t tqPageFrame::delaySamples(double ms)
{
    return msToSamples(ms);
}

void tqPageFrame::initFrame(const Widgets& w)
{
    m_w = w;

    // Copies just the FrameWidgets part of w. The TQ buttons and labels reach the base frame
    // through moreNav and moreHeader, which are overwritten here, so anything a page put in them
    // is lost.
    FrameWidgets frame = w;
    frame.moreNav = {
        {w.bypassIn, w.inBypassLabel, "bypass-gray", "bypass-light", false, true},
        {w.bypassOut, w.outBypassLabel, "bypass-gray", "bypass-light", false, true},
        {w.lock, w.lockLabel, "lock-gray", "lock-light", false, false},
    };
    frame.moreHeader = {w.arrayName, w.unitId};
    devicePageFrame::initFrame(frame);

    m_dlgPassword = new dlgPassword(this);
    m_dlgPassword->close();
    m_dlgInBypass = new dlgBypassRouteTbl(this);
    m_dlgOutBypass = new dlgBypassRouteTbl(this);

    // The locked state: only the output table's button and label are hidden here, the page's own
    // output items being its own concern.
    m_w.outBypassLabel->hide();
    m_w.bypassOut->hide();

    connect(m_w.bypassIn, &QPushButton::released, this, [this]() { showBypassTable(m_dlgInBypass); });
    connect(m_w.bypassOut, &QPushButton::released, this, [this]() { showBypassTable(m_dlgOutBypass); });
    connect(m_w.lock, &QPushButton::released, this, [this]() { unlockPanel(); });

    using L = QLabel;
    frameTexts()
        .add(m_w.inBypassLabel, &L::setText, "IN\nBypass", "输入\nBypass")
        .add(m_w.outBypassLabel, &L::setText, "Out\nBypass", "输出\nBypass")
        .add(m_w.lockLabel, &L::setText, "unlock", "输出解锁");
}

// Needs the dialogs made by initFrame; before that both table pointers are null.
void tqPageFrame::setBypassRows(const QMap<int, QString>& inRows, const QMap<int, QString>& outRows)
{
    m_dlgInBypass->setChannelCount(m_model.inChannels);
    m_dlgInBypass->setInput(true);
    m_dlgInBypass->setRows(inRows);
    m_dlgOutBypass->setChannelCount(m_model.outChannels);
    m_dlgOutBypass->setInput(false);
    m_dlgOutBypass->setRows(outRows);
}

std::function<void(const QString&)> tqPageFrame::captionOf(viewBtnlist* buttons, uint8_t id)
{
    // The lambda keeps the raw pointer and a copy of the id, so the button list must outlive every
    // text entry that holds this setter.
    return [buttons, id](const QString& t) { buttons->setButtonText(id, t); };
}

std::function<void(const QString&)> tqPageFrame::rowNameOf(dlgBypassRouteTbl* table, int id)
{
    return [table, id](const QString& s) { table->setRowName(id, s); };
}

int tqPageFrame::channelCount(bool isin) const
{
    return isin ? m_model.inChannels : m_model.outChannels;
}

int tqPageFrame::bandCount(bool isin) const
{
    return isin ? m_model.inBands : m_model.outBands;
}

void tqPageFrame::configureChannelViews()
{
    // Each loop handles both sides and tells them apart by comparing pointers, so inStrip and
    // outStrip, like inPeq and outPeq, must return different views.
    for (viewPushers* s : {inStrip(), outStrip()}) {
        s->setInMode(s == inStrip());
        s->setDbRange(-60, 12);
        s->setVolumeRange(-60, 0);
    }
    for (viewPeqHlpf* p : {inPeq(), outPeq()}) {
        p->setBandCount(p == inPeq() ? m_model.inBands : m_model.outBands);
        p->setGainRange(-24.0, 18.0, 6.0);
        p->setPeqTypes(g_peqCodes);
        p->setHlpfTypes(g_hlpfCodes);
    }
}

// --- setters ---

void tqPageFrame::resetChannels()
{
    m_dlgProgress->finish();
    restStrips(8);
}

void tqPageFrame::setArrayName(const QString& name)
{
    // The two-argument arg fills both places in one pass, so a name that itself contains %2 is
    // shown as typed.
    m_w.arrayName->setText(kArrayFormat.arg(QStringLiteral("Array Name:"), name));
}

void tqPageFrame::setUnitId(int id)
{
    m_w.unitId->setText(kArrayFormat.arg(QStringLiteral("Unit ID:"), QString::number(id)));
}

void tqPageFrame::showProgress(int ms)
{
    // Ends a run still in progress, so the new duration starts from the beginning.
    m_dlgProgress->finish();
    m_dlgProgress->start(ms);
}

// --- preset names, files, lock ---

QString tqPageFrame::presetNameRefusal(const QString& name) const
{
    // An empty result means the name is accepted. Only these three spellings are refused, anywhere
    // in the name: "myNull1" fails, "nuLL" passes. The length limit is inclusive, so 20 characters
    // pass and 21 fail.
    if (name.contains(QStringLiteral("NULL")) || name.contains(QStringLiteral("null")) ||
        name.contains(QStringLiteral("Null")))
        return QStringLiteral("contain 'NULL' strings !!!");
    if (name.contains('_') || name.contains('.') || name.contains('/'))
        return QStringLiteral("contain ( _ . / ) character");
    if (name.size() > 20)
        return QStringLiteral("length > 20");
    return QString();
}

bool tqPageFrame::acceptParameterFile(const QString& path)
{
    QFile file(path);
    const bool readable = QFileInfo(path).isFile() && file.open(QIODevice::ReadOnly);
    // A directory, a missing file or one that cannot be opened gets -1, which matches no real
    // record size. With sceneBytes at 2709, a file of 2708 bytes is refused too, and the log line
    // tells the two cases apart. The content is not read.
    const qint64 size = readable ? file.size() : -1;
    if (size == m_model.sceneBytes)
        return true;
    GuiLog::warn(QStringLiteral("%1 page: parameter file %2 refused (%3)")
                     .arg(m_model.name, path,
                          readable ? QStringLiteral("%1 bytes, %2 expected").arg(size).arg(m_model.sceneBytes)
                                   : QStringLiteral("unreadable")));
    critical(QStringLiteral("(%1) is not a %2 parameter file").arg(path, m_model.name));
    return false;
}

void tqPageFrame::unlockPanel()
{
    // A code left in the dialog counts as already unlocked, so the operator gets a notice instead
    // of a second prompt. Otherwise the result is read as soon as run returns, and a cancelled or
    // failed entry leaves the output side hidden.
    if (!m_dlgPassword->enteredCode.isEmpty()) {
        information(QStringLiteral("is unlock"));
        return;
    }
    m_dlgPassword->run();
    if (!m_dlgPassword->unlocked)
        return;
    m_w.outBypassLabel->show();
    m_w.bypassOut->show();
    revealOutputSide();
}

void tqPageFrame::showBypassTable(dlgBypassRouteTbl* table)
{
    // exec blocks here until the table is closed; show returns at once and leaves the page usable
    // beside it.
    if (m_model.modalBypass)
        table->exec();
    else
        table->show();
}

// --- events ---

bool tqPageFrame::eventFilter(QObject* watched, QEvent* event)
{
    // The type test comes first because the cast is valid only for key events. Other modifiers may
    // be held as well, so Ctrl+Shift+D also triggers the rename. The event is not consumed: it
    // still goes to the base filter, whose answer is returned.
    if (watched == this && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->modifiers().testFlag(Qt::ControlModifier) && key->key() == Qt::Key_D)
            m_actRename->trigger();
    }
    return devicePageFrame::eventFilter(watched, event);
}
