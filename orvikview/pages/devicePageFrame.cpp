// Frame every device page shares.
#include "orvikview/pages/devicePageFrame.h"

#include "orvikview/app/kit/GuiLog.h"
#include "orvikview/app/kit/TextBytes.h"
#include "orvikview/app/kit/dlgPresetTable.h"
#include "orvikview/app/kit/dlgProgress.h"
#include "orvikview/app/kit/dlgRename.h"
#include "orvikview/pages/DevicePageDialogs.h"
#include "orvikview/pages/PagesResources.h"
#include "orvikview/views/viewPeqHlpf.h"
#include "orvikview/views/viewPushers.h"

#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>

using devicePage::confirmed;
using devicePage::critical;
using devicePage::menuIcon;
using devicePage::warning;

namespace {

// Filled through the two-string arg, which replaces both places in one pass: a device or preset
// name that itself holds %1 is shown as written instead of being expanded again.
const QString kPresetFormat = QStringLiteral("<font color='#BDBDBD'>%1<br></font><font color='#00C800'>(%2)\n</font>");
const QSize kIconRest(30, 30);
const QSize kIconPressed(40, 40);
const int kNavColumnWidth = 55;

} // namespace

// Does little more than register the resources, because the derived page's widgets do not exist
// yet while its base is being built. The page hands them over later through initFrame, which makes
// icons from resource paths and so relies on this having run.
devicePageFrame::devicePageFrame(const QString& pageName, QWidget* parent) : QWidget(parent), m_pageName(pageName)
{
    initPagesResources();
}

devicePageFrame::~devicePageFrame() = default;

// Call once, after the page's form is built and before any header setter or preset flow: those use
// m_w and the dialogs made here without a null check. A second call would connect the buttons
// again, so one click on Export would ask for a path twice. The dialogs and the menu are children
// of the page and are deleted with it.
void devicePageFrame::initFrame(const FrameWidgets& w)
{
    m_w = w;

    m_dlgPresetTable = new dlgPresetTable(this);
    m_dlgProgress = new dlgProgress(this);
    m_dlgPresetRename = new dlgRename(this);
    m_dlgPresetRename->setWindowTitle(QStringLiteral("Preset Rename"));
    m_dlgDeviceRename = new dlgRename(this);
    m_dlgDeviceRename->setWindowTitle(QStringLiteral("Device Rename"));

    // Preset menu
    m_presetMenu = new QMenu(this);
    // The key in the text is caption only: no shortcut is set on the action, and Ctrl+S reaches it
    // through eventFilter.
    m_actStore = m_presetMenu->addAction(QStringLiteral("Store to Device (Ctrl+S)"));
    m_actRename = m_presetMenu->addAction(QStringLiteral("Rename Preset"));
    m_actRecall = m_presetMenu->addAction(QStringLiteral("Recall Preset"));
    m_actDelete = m_presetMenu->addAction(QStringLiteral("Delete Preset"));
    m_actSaveAs = m_presetMenu->addAction(QStringLiteral("Save Preset As"));
    connect(m_actRename, &QAction::triggered, this, [this]() { renamePreset(); });
    connect(m_actStore, &QAction::triggered, this, [this]() { storePreset(); });
    connect(m_actSaveAs, &QAction::triggered, this, [this]() { saveAsPreset(); });
    connect(m_actRecall, &QAction::triggered, this, [this]() { recallPreset(); });
    connect(m_actDelete, &QAction::triggered, this, [this]() { deletePreset(); });

    // Navigation column: icons at rest and under the mouse, captions, actions
    m_navIcons = {
        {m_w.home, {menuIcon("return-gray"), menuIcon("return-light"), true}},
        {m_w.fileSave, {menuIcon("filesave_gray"), menuIcon("filesave_light"), true}},
        {m_w.fileOpen, {menuIcon("fileopen_gray"), menuIcon("fileopen_light"), true}},
        {m_w.preset, {menuIcon("preset-gray"), menuIcon("preset-light"), false}},
        {m_w.rename, {menuIcon("rename-gray"), menuIcon("rename-light"), false}},
    };
    std::vector<QLabel*> captions = {m_w.homeLabel, m_w.exportLabel, m_w.importLabel, m_w.presetLabel, m_w.renameLabel};
    for (const NavButton& b : m_w.moreNav) {
        m_navIcons.insert(b.button, {menuIcon(b.rest), menuIcon(b.light), b.grows});
        captions.push_back(b.label);
    }
    // eventFilter looks buttons up in this same map, so a button entered here gets its hover icons
    // and one left out gets none. The button's own text is cleared because its caption is a
    // separate label.
    for (auto it = m_navIcons.begin(); it != m_navIcons.end(); ++it) {
        it.key()->setText(QString());
        it.key()->setIcon(QIcon(it.value().rest));
        it.key()->setIconSize(kIconRest);
        it.key()->installEventFilter(this);
    }
    QFont labelFont(QStringLiteral("Segoe UI"));
    labelFont.setPointSize(8);
    for (QLabel* l : captions) {
        l->setFont(labelFont);
        l->setAlignment(Qt::AlignCenter);
    }
    // The page watches itself, so key presses that it receives, including those a focused child
    // left unhandled, arrive in eventFilter beside the button events.
    installEventFilter(this);

    // The preset button is not connected here: its menu opens from the mouse release in
    // eventFilter, where the pointer's position is at hand.
    connect(m_w.home, &QPushButton::released, this, [this]() { onHomeButton(); });
    connect(m_w.fileSave, &QPushButton::released, this, [this]() { exportToPc(); });
    connect(m_w.fileOpen, &QPushButton::released, this, [this]() { importFromPc(); });
    connect(m_w.rename, &QPushButton::released, this, [this]() { renameDevice(); });

    using L = QLabel;
    using A = QAction;
    m_texts.add(m_w.exportLabel, &L::setText, "Export", "导出预设")
        .add(m_w.importLabel, &L::setText, "Import", "导入预设")
        .add(m_w.presetLabel, &L::setText, "Preset", "预设")
        .add(m_w.homeLabel, &L::setText, "Home", "主页")
        .add(m_w.renameLabel, &L::setText, "Device\nRename", "设备\n重命名")
        .add(m_actStore, &A::setText, "Store to Device(Ctrl+S)", "保存当前预设到设备(Ctrl+S)")
        .add(m_actSaveAs, &A::setText, "Save Preset As", "另存到")
        .add(m_actDelete, &A::setText, "Delete Preset", "删除预设")
        .add(m_actRecall, &A::setText, "Recall Preset", "切换预设")
        .add(m_actRename, &A::setText, "Rename Preset", "当前预设重命名");
}

// Needs initFrame first, since it reaches the frame's own buttons through m_w. The two lists are
// for a page's further widgets in the column; their labels get the one-line height of 15, while
// the device-rename caption and the moreNav entries marked twoLines get twoLineHeight.
void devicePageFrame::sizeNavColumn(QWidget* column, int twoLineHeight, std::initializer_list<QPushButton*> buttons,
                                    std::initializer_list<QLabel*> labels)
{
    column->setFixedWidth(kNavColumnWidth);
    auto sizeButton = [](QPushButton* b) {
        b->setFixedSize(50, 50);
        b->setIconSize(kIconRest);
    };
    // The captions take the column's whole width: four Chinese characters or "Rename" in the bold
    // start-up font need more than the buttons' 50 px.
    auto sizeCaption = [twoLineHeight](QLabel* l, bool twoLines) {
        l->setFixedSize(kNavColumnWidth, twoLines ? twoLineHeight : 15);
    };
    for (QPushButton* b : {m_w.home, m_w.fileSave, m_w.fileOpen, m_w.preset, m_w.rename})
        sizeButton(b);
    for (QLabel* l : {m_w.homeLabel, m_w.exportLabel, m_w.importLabel, m_w.presetLabel})
        sizeCaption(l, false);
    sizeCaption(m_w.renameLabel, true);
    for (const NavButton& b : m_w.moreNav) {
        sizeButton(b.button);
        sizeCaption(b.label, b.twoLines);
    }
    for (QPushButton* b : buttons)
        sizeButton(b);
    for (QLabel* l : labels)
        sizeCaption(l, false);
}

bool devicePageFrame::builtChannel(const char* what, int chaidx, bool isin) const
{
    return builtIndex(what, "channel", chaidx, channelCount(isin), isin);
}

bool devicePageFrame::builtBand(const char* what, int eqid, bool isin) const
{
    return builtIndex(what, "band", eqid, bandCount(isin), isin);
}

bool devicePageFrame::builtIndex(const char* what, const char* kind, int index, int count, bool isin) const
{
    // Setters that address a channel or band come through here before they touch a strip or view.
    // With a count of 8, indices 0 to 7 pass; -1 and 8 are logged and dropped, and the operator
    // sees no box.
    if (index >= 0 && index < count)
        return true;
    // The first arg call fills %1 to %4 together, so the two numbers after it land in %5 and %6.
    GuiLog::warn(QStringLiteral("%1 page: %2 for %3 %4 %5 ignored (the page has %6)")
                     .arg(m_pageName, QLatin1String(what), isin ? QStringLiteral("input") : QStringLiteral("output"),
                          QLatin1String(kind))
                     .arg(index)
                     .arg(count));
    return false;
}

// --- strips and PEQ views ---

void devicePageFrame::setMute(bool v, int chaidx, bool isin)
{
    if (builtChannel("mute", chaidx, isin))
        strip(isin)->setMute(chaidx, v);
}

void devicePageFrame::setInverse(bool v, int chaidx, bool isin)
{
    if (builtChannel("polarity", chaidx, isin))
        strip(isin)->setInvert(chaidx, v);
}

// levelSet runs after the strip has the new level, and not at all for a refused channel, so an
// override can use chaidx without checking it again.
void devicePageFrame::setDb(double db, int chaidx, bool isin)
{
    if (!builtChannel("level", chaidx, isin))
        return;
    strip(isin)->setDb(chaidx, db);
    levelSet(db, chaidx, isin);
}

// Does nothing by default, for pages whose strips are the one place a level shows; CLnView
// overrides it because its overlay shows output levels too.
void devicePageFrame::levelSet(double, int, bool) {}

void devicePageFrame::showMeter(bool drcActive, int level, int chaidx, bool isin)
{
    if (!builtChannel("meter", chaidx, isin))
        return;
    strip(isin)->setDrc(chaidx, drcActive);
    strip(isin)->setVolume(chaidx, level);
}

void devicePageFrame::setPeqBand(const vwData::peq& eq, int chaidx, int eqid, bool isin)
{
    // Both indices are checked as int before the cast. With the 9 output bands of an LN page, 256
    // is refused here; cast first, it would wrap to band 0. A bad channel ends the test, so it
    // logs one line, not two.
    if (builtChannel("PEQ band", chaidx, isin) && builtBand("PEQ band", eqid, isin))
        peqView(isin)->setPeq(chaidx, static_cast<uint8_t>(eqid), eq);
}

void devicePageFrame::setHighPass(const vwData::hlpf_pair& v, int chaidx, bool isin)
{
    if (builtChannel("high-pass", chaidx, isin))
        peqView(isin)->setHpf(chaidx, v);
}

void devicePageFrame::setLowPass(const vwData::hlpf_pair& v, int chaidx, bool isin)
{
    if (builtChannel("low-pass", chaidx, isin))
        peqView(isin)->setLpf(chaidx, v);
}

// Writes to both strips with the same count and no range check of its own. It bypasses the frame's
// setDb, so levelSet is not called and a page that mirrors levels elsewhere does not hear of the
// 0.0.
void devicePageFrame::restStrips(int count)
{
    for (viewPushers* s : {m_inStrip, m_outStrip}) {
        for (int ch = 0; ch < count; ++ch) {
            s->setDrc(ch, false);
            s->setVolume(ch, 0);
            s->setMute(ch, false);
            s->setInvert(ch, false);
            s->setDb(ch, 0.0);
        }
    }
}

// --- header ---

void devicePageFrame::setPresetList(const QList<QString>& names)
{
    // The header is not redrawn here. The name beside the current number changes at the next
    // setCurrentPreset, so a loader sets the list first and the number after it.
    m_presets = names;
    m_dlgPresetTable->setPresets(names);
}

bool devicePageFrame::hasCurrentPreset() const
{
    return m_presetNo >= 1 && m_presetNo <= m_presets.size();
}

QString devicePageFrame::presetNameOf(int no) const
{
    // Preset numbers start at 1 and the list at 0: number 3 reads index 2. Number 0, or 9 in a
    // list of 8, gives an empty name.
    return no >= 1 && no <= m_presets.size() ? m_presets.at(no - 1) : QString();
}

void devicePageFrame::setCurrentPreset(int no)
{
    // Stored even when no slot matches it; the flows that depend on the current slot ask
    // hasCurrentPreset before they use the number.
    m_presetNo = no;
    m_w.presetId->setText(kPresetFormat.arg(QStringLiteral("Current PresetNo:"), QString::number(no)));
    // No slot behind the number (none reported yet, or past the list): the name stays empty.
    m_w.presetName->setText(kPresetFormat.arg(QStringLiteral("Preset Name:"), presetNameOf(no)));
}

void devicePageFrame::setDeviceName(const std::string& name)
{
    // Names come as UTF-8, which is also the local 8-bit encoding here: a name holding U+03A3 and
    // any other decode alike, and the stored name is the one the header shows.
    m_deviceName = qstringFromStd(name);
    m_w.devName->setText(kPresetFormat.arg(QStringLiteral("Device Name:"), m_deviceName));
}

void devicePageFrame::showPresetAlarm()
{
    // The id selector keeps the colour on the widget with that object name; a sheet without a
    // selector would also apply to the labels inside it.
    m_w.header->setStyleSheet(QStringLiteral("#widget_presetroi {background-color:rgba(255,0,0,80);}"));
}

void devicePageFrame::clearPresetAlarm()
{
    m_w.header->setStyleSheet(QStringLiteral("#widget_presetroi {background-color:transparent;}"));
}

void devicePageFrame::stopProgress()
{
    m_dlgProgress->finish();
}

void devicePageFrame::increaseFontSize()
{
    // Starts from the application's font, not from the labels' own, so repeated calls do not add
    // up: with an application font of 9 points each call gives 10.
    QFont f = QApplication::font();
    if (f.pointSizeF() > 0)
        f.setPointSizeF(f.pointSizeF() + 1.0);
    else
        f.setPixelSize(f.pixelSize() + 1); // a pixel-sized font has no point size to grow
    for (QLabel* l : {m_w.devName, m_w.presetId, m_w.presetName})
        l->setFont(f);
    for (QLabel* l : m_w.moreHeader)
        l->setFont(f);
}

void devicePageFrame::applyTexts(BilingualText::Lang lang)
{
    m_texts.apply(lang);
    applyPageTexts(lang);
}

void devicePageFrame::setEnglishText()
{
    applyTexts(BilingualText::Lang::English);
}

void devicePageFrame::setChineseText()
{
    applyTexts(BilingualText::Lang::Chinese);
}

// --- preset flows ---

bool devicePageFrame::needCurrentPreset()
{
    // Guards store, save-as and rename, which read or send the current slot. Recall and delete do
    // without it, because they work on the slot picked in the table.
    if (hasCurrentPreset())
        return true;
    GuiLog::warn(QStringLiteral("%1 page: no current preset (number %2 of %3 slots); refused")
                     .arg(m_pageName)
                     .arg(m_presetNo)
                     .arg(m_presets.size()));
    warning(QStringLiteral("No current preset"));
    return false;
}

void devicePageFrame::recallPreset()
{
    m_dlgPresetTable->showUsedSlots();
    m_dlgPresetTable->run();
    // Both are tested because a row of -1 would turn into preset 0 below. Rows count from 0 and
    // presets from 1, so row 2 is preset 3.
    if (!m_dlgPresetTable->selected || m_dlgPresetTable->selectedRow < 0)
        return;
    const int n = m_dlgPresetTable->selectedRow + 1;
    if (!confirmed(QStringLiteral("Switch Preset(%1) ?").arg(n), this))
        return;
    // Compared after the question, not before it: the current number may have been changed by a
    // setter while the box was open.
    if (n == m_presetNo) {
        warning(QStringLiteral("Preset(%1) is Current Preset").arg(n));
        return;
    }
    // Emitted before the bar starts, because other events are handled while the bar runs and a
    // command sent after it would leave late. stopProgress finishes the bar from outside.
    emit onsigPresetCall(n);
    m_dlgProgress->start(10000);
}

void devicePageFrame::storePreset()
{
    if (!needCurrentPreset())
        return;
    emit onsigPresetSave(m_presetNo);
    m_dlgProgress->start(1000);
}

void devicePageFrame::saveAsPreset()
{
    if (!needCurrentPreset())
        return;
    m_dlgPresetTable->showEmptySlots();
    m_dlgPresetTable->run();
    if (!m_dlgPresetTable->selected || m_dlgPresetTable->selectedRow < 0)
        return;
    const int n = m_dlgPresetTable->selectedRow + 1;
    if (!confirmed(QStringLiteral("Save As Preset(%1) ?").arg(n), this))
        return;
    if (n == m_presetNo) {
        warning(QStringLiteral("Preset(%1) is Current Preset").arg(n));
        return;
    }
    // The table shows only the list's slots, and the questions run nested loops in which the
    // list may have been replaced.
    if (n > m_presets.size() || !hasCurrentPreset())
        return;
    // Emitted while m_presetNo is still the source slot. Saving current preset 2 as 5 sends (2,
    // 5), copies the name at index 1 to index 4, then makes 5 the current preset. The page does
    // this at once, without waiting for an answer from the device.
    emit onsigPresetSaveas(m_presetNo, n);
    m_presets[n - 1] = m_presets.at(m_presetNo - 1);
    m_dlgPresetTable->setPresets(m_presets);
    setCurrentPreset(n);
    m_dlgProgress->start(1000);
}

void devicePageFrame::renamePreset()
{
    if (!needCurrentPreset())
        return;
    m_dlgPresetRename->setText(m_presets.at(m_presetNo - 1));
    m_dlgPresetRename->run();
    if (!m_dlgPresetRename->confirmed)
        return;
    const QString t = m_dlgPresetRename->text();
    // An empty refusal means the page accepts the name; anything else is the text for the box, and
    // nothing is sent.
    if (const QString refusal = presetNameRefusal(t); !refusal.isEmpty()) {
        critical(refusal);
        return;
    }
    // Held in a local so that the new name goes to the slot named in the signal, even if the
    // current number changes while the bar runs.
    const int no = m_presetNo;
    emit onsigPresetRename(no, t);
    m_dlgProgress->start(1000);
    if (no < 1 || no > m_presets.size())
        return; // the list was replaced while the bar ran
    m_presets[no - 1] = t;
    m_dlgPresetTable->setPresets(m_presets);
    setCurrentPreset(no);
}

void devicePageFrame::deletePreset()
{
    m_dlgPresetTable->showUsedSlots();
    m_dlgPresetTable->run();
    if (!m_dlgPresetTable->selected || m_dlgPresetTable->selectedRow < 0)
        return;
    const int n = m_dlgPresetTable->selectedRow + 1;
    if (!confirmed(QStringLiteral("Delete Preset(%1) ?").arg(n), this))
        return;
    if (n == m_presetNo) {
        critical(QStringLiteral("Preset(%1) is Current Preset\nDo not delete").arg(n));
        return;
    }
    // The list may have become shorter while the table or the question was open, and the index
    // below would then lie past its end.
    if (n > m_presets.size())
        return;
    // The slot is renamed, not taken out, so later presets keep their numbers: deleting 3 of 8
    // leaves 8 entries, and number 4 is still at index 3.
    m_presets[n - 1] = QStringLiteral("NULL");
    m_dlgPresetTable->setPresets(m_presets);
    emit onsigPresetRemove(n);
    m_dlgProgress->start(500);
}

// --- device rename, files ---

void devicePageFrame::renameDevice()
{
    const std::optional<QString> name = devicePage::askDeviceName(*m_dlgDeviceRename, m_deviceName);
    if (!name)
        return;
    // The header takes the new name before the signal goes out and does not wait for the device.
    // The text is turned into bytes because the setter is the one the main window also uses for
    // names from the device.
    setDeviceName(qstringToStd(*name));
    emit onsigDeviceRename(*name);
}

void devicePageFrame::exportToPc()
{
    const QString path = devicePage::askSavePath();
    if (!path.isEmpty())
        emit onsigSaveToPc(path);
}

void devicePageFrame::importFromPc()
{
    const QString path = devicePage::askOpenPath();
    // The empty path of a cancelled picker is tested first, so the page is never asked to judge
    // it. A file the page turns down sends no signal and starts no bar.
    if (path.isEmpty() || !acceptParameterFile(path))
        return;
    emit onsigLoadFromPc(path);
    m_dlgProgress->start(10000);
}

// --- events ---

bool devicePageFrame::eventFilter(QObject* watched, QEvent* event)
{
    // Anything that is not a button in m_navIcons ends up with constEnd, the page itself included,
    // and so falls through to the key branch.
    auto* button = qobject_cast<QPushButton*>(watched);
    const auto icons = button != nullptr ? m_navIcons.constFind(button) : m_navIcons.constEnd();
    if (icons != m_navIcons.constEnd()) {
        switch (event->type()) {
            case QEvent::Enter: button->setIcon(QIcon(icons->light)); break;
            case QEvent::Leave: button->setIcon(QIcon(icons->rest)); break;
            case QEvent::MouseButtonPress:
                if (icons->grows)
                    button->setIconSize(kIconPressed);
                break;
            case QEvent::MouseButtonRelease:
                if (icons->grows)
                    button->setIconSize(kIconRest);
                // The cast holds because this case sees mouse releases alone. exec runs the menu's
                // own event loop, so a chosen preset flow runs to its end before the button gets
                // this release.
                if (button == m_w.preset)
                    m_presetMenu->exec(static_cast<QMouseEvent*>(event)->globalPos());
                break;
            default: break;
        }
    } else if (watched == this && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // testFlag asks for Ctrl among the modifiers, so Ctrl+Shift+S stores as well. Triggering
        // the action takes the same path as the menu entry, including the check for a current
        // preset.
        if (key->modifiers().testFlag(Qt::ControlModifier)) {
            if (key->key() == Qt::Key_S)
                m_actStore->trigger();
            else if (key->key() == Qt::Key_Z)
                emit onsigReturn();
        }
    }
    // The base returns false, so watched events go on to their widget. Without that the buttons
    // would not emit released, on which the navigation connections depend.
    return QWidget::eventFilter(watched, event);
}
