// Frame shared by the first-line device pages.
#include "orvikview/pages/tqPageFrame.h"

#include "orvikview/app/kit/GuiLog.h"
#include "orvikview/app/kit/TextBytes.h"
#include "orvikview/app/kit/dlgPassword.h"
#include "orvikview/app/kit/dlgPresetTable.h"
#include "orvikview/app/kit/dlgProgress.h"
#include "orvikview/app/kit/dlgRename.h"
#include "orvikview/pages/DelaySamples.h"
#include "orvikview/pages/DevicePageDialogs.h"
#include "orvikview/pages/PagesResources.h"
#include "orvikview/views/ViewsResources.h"
#include "orvikview/views/dlgBypassRouteTbl.h"
#include "orvikview/views/viewBtnlist.h"
#include "orvikview/views/viewPeqHlpf.h"
#include "orvikview/views/viewPushers.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>

#include <cmath>
#include <limits>

using devicePage::confirmed;
using devicePage::critical;
using devicePage::information;
using devicePage::menuIcon;
using devicePage::warning;

namespace {

const QString kPresetFormat = QStringLiteral("<font color='#BDBDBD'>%1<br></font><font color='#00C800'>(%2)\n</font>");
const QString kArrayFormat = QStringLiteral("<font color='#BDBDBD'>%1\n</font><font color='#00BD00'>(%2)\n</font>");
const QSize kIconRest(30, 30);
const QSize kIconPressed(40, 40);
const int kNavColumnWidth = 55;

} // namespace

const std::set<uint8_t> tqPageFrame::g_peqCodes = {0, 1, 2, 3};
const std::set<uint8_t> tqPageFrame::g_hlpfCodes = {0, 1, 2, 4, 6, 8, 10, 12, 14, 17, 18};

tqPageFrame::tqPageFrame(const Model& model, QWidget* parent) : QWidget(parent), m_model(model)
{
    initPagesResources();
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

    m_dlgPresetTable = new dlgPresetTable(this);
    m_dlgProgress = new dlgProgress(this);
    m_dlgPresetRename = new dlgRename(this);
    m_dlgPresetRename->setWindowTitle(QStringLiteral("Preset Rename"));
    m_dlgDeviceRename = new dlgRename(this);
    m_dlgDeviceRename->setWindowTitle(QStringLiteral("Device Rename"));
    m_dlgPassword = new dlgPassword(this);
    m_dlgPassword->close();
    m_dlgInBypass = new dlgBypassRouteTbl(this);
    m_dlgOutBypass = new dlgBypassRouteTbl(this);

    m_w.outBypassLabel->hide();
    m_w.bypassOut->hide();

    // Preset menu
    m_presetMenu = new QMenu(this);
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

    // Navigation column: icons at rest and under the mouse, labels, actions
    m_navIcons = {
        {m_w.home, {menuIcon("return-gray"), menuIcon("return-light")}},
        {m_w.fileSave, {menuIcon("filesave_gray"), menuIcon("filesave_light")}},
        {m_w.fileOpen, {menuIcon("fileopen_gray"), menuIcon("fileopen_light")}},
        {m_w.preset, {menuIcon("preset-gray"), menuIcon("preset-light")}},
        {m_w.rename, {menuIcon("rename-gray"), menuIcon("rename-light")}},
        {m_w.bypassIn, {menuIcon("bypass-gray"), menuIcon("bypass-light")}},
        {m_w.bypassOut, {menuIcon("bypass-gray"), menuIcon("bypass-light")}},
        {m_w.lock, {menuIcon("lock-gray"), menuIcon("lock-light")}},
    };
    for (auto it = m_navIcons.begin(); it != m_navIcons.end(); ++it) {
        it.key()->setText(QString());
        it.key()->setIcon(QIcon(it.value().rest));
        it.key()->setIconSize(kIconRest);
        it.key()->installEventFilter(this);
    }
    QFont labelFont(QStringLiteral("Segoe UI"));
    labelFont.setPointSize(8);
    for (QLabel* l : {m_w.homeLabel, m_w.exportLabel, m_w.importLabel, m_w.presetLabel, m_w.renameLabel,
                      m_w.inBypassLabel, m_w.outBypassLabel, m_w.lockLabel}) {
        l->setFont(labelFont);
        l->setAlignment(Qt::AlignCenter);
    }
    installEventFilter(this);

    connect(m_w.home, &QPushButton::released, this, [this]() { onHomeButton(); });
    connect(m_w.fileSave, &QPushButton::released, this, [this]() { exportToPc(); });
    connect(m_w.fileOpen, &QPushButton::released, this, [this]() { importFromPc(); });
    connect(m_w.rename, &QPushButton::released, this, [this]() { renameDevice(); });
    connect(m_w.bypassIn, &QPushButton::released, this, [this]() { showBypassTable(m_dlgInBypass); });
    connect(m_w.bypassOut, &QPushButton::released, this, [this]() { showBypassTable(m_dlgOutBypass); });
    connect(m_w.lock, &QPushButton::released, this, [this]() { unlockPanel(); });

    using L = QLabel;
    using A = QAction;
    m_texts.add(m_w.exportLabel, &L::setText, "Export", "导出预设")
        .add(m_w.importLabel, &L::setText, "Import", "导入预设")
        .add(m_w.presetLabel, &L::setText, "Preset", "预设")
        .add(m_w.homeLabel, &L::setText, "Home", "主页")
        .add(m_w.renameLabel, &L::setText, "Device\nRename", "设备\n重命名")
        .add(m_w.inBypassLabel, &L::setText, "IN\nBypass", "输入\nBypass")
        .add(m_w.outBypassLabel, &L::setText, "Out\nBypass", "输出\nBypass")
        .add(m_w.lockLabel, &L::setText, "unlock", "输出解锁")
        .add(m_actStore, &A::setText, "Store to Device(Ctrl+S)", "保存当前预设到设备(Ctrl+S)")
        .add(m_actSaveAs, &A::setText, "Save Preset As", "另存到")
        .add(m_actDelete, &A::setText, "Delete Preset", "删除预设")
        .add(m_actRecall, &A::setText, "Recall Preset", "切换预设")
        .add(m_actRename, &A::setText, "Rename Preset", "当前预设重命名");
}

void tqPageFrame::sizeNavColumn(QWidget* column, int tallLabelHeight, std::initializer_list<QPushButton*> buttons,
                                std::initializer_list<QLabel*> labels)
{
    column->setFixedWidth(kNavColumnWidth);
    auto sizeButton = [](QPushButton* b) {
        b->setFixedSize(50, 50);
        b->setIconSize(QSize(30, 30));
    };
    for (QPushButton* b :
         {m_w.home, m_w.fileSave, m_w.fileOpen, m_w.preset, m_w.rename, m_w.bypassIn, m_w.bypassOut, m_w.lock})
        sizeButton(b);
    for (QPushButton* b : buttons)
        sizeButton(b);
    // The captions take the column's whole width: four Chinese characters or "Rename" in the bold
    // start-up font need more than the buttons' 50 px.
    for (QLabel* l : {m_w.homeLabel, m_w.exportLabel, m_w.importLabel, m_w.presetLabel, m_w.lockLabel})
        l->setFixedSize(kNavColumnWidth, 15);
    for (QLabel* l : labels)
        l->setFixedSize(kNavColumnWidth, 15);
    for (QLabel* l : {m_w.renameLabel, m_w.inBypassLabel, m_w.outBypassLabel})
        l->setFixedSize(kNavColumnWidth, tallLabelHeight);
}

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
    return [buttons, id](const QString& t) { buttons->setButtonText(id, t); };
}

std::function<void(const QString&)> tqPageFrame::rowNameOf(dlgBypassRouteTbl* table, int id)
{
    return [table, id](const QString& s) { table->setRowName(id, s); };
}

bool tqPageFrame::builtChannel(const char* what, int chaidx, bool isin) const
{
    return builtIndex(what, "channel", chaidx, isin ? m_model.inChannels : m_model.outChannels, isin);
}

bool tqPageFrame::builtBand(const char* what, int eqid, bool isin) const
{
    return builtIndex(what, "band", eqid, isin ? m_model.inBands : m_model.outBands, isin);
}

bool tqPageFrame::builtIndex(const char* what, const char* kind, int index, int count, bool isin) const
{
    if (index >= 0 && index < count)
        return true;
    GuiLog::warn(QStringLiteral("%1 page: %2 for %3 %4 %5 ignored (the page has %6)")
                     .arg(m_model.name, QLatin1String(what), isin ? QStringLiteral("input") : QStringLiteral("output"),
                          QLatin1String(kind))
                     .arg(index)
                     .arg(count));
    return false;
}

void tqPageFrame::configureChannelViews()
{
    for (viewPushers* s : {m_inStrip, m_outStrip}) {
        s->setInMode(s == m_inStrip);
        s->setDbRange(-60, 12);
        s->setVolumeRange(-60, 0);
    }
    for (viewPeqHlpf* p : {m_inPeq, m_outPeq}) {
        p->setBandCount(p == m_inPeq ? m_model.inBands : m_model.outBands);
        p->setGainRange(-24.0, 18.0, 6.0);
        p->setPeqTypes(g_peqCodes);
        p->setHlpfTypes(g_hlpfCodes);
    }
}

// --- setters ---

void tqPageFrame::setMute(bool v, int chaidx, bool isin)
{
    if (builtChannel("mute", chaidx, isin))
        strip(isin)->setMute(chaidx, v);
}

void tqPageFrame::setInverse(bool v, int chaidx, bool isin)
{
    if (builtChannel("polarity", chaidx, isin))
        strip(isin)->setInvert(chaidx, v);
}

void tqPageFrame::setDb(double db, int chaidx, bool isin)
{
    if (builtChannel("level", chaidx, isin))
        strip(isin)->setDb(chaidx, db);
}

void tqPageFrame::showMeter(bool drcActive, int level, int chaidx, bool isin)
{
    if (!builtChannel("meter", chaidx, isin))
        return;
    strip(isin)->setDrc(chaidx, drcActive);
    strip(isin)->setVolume(chaidx, level);
}

void tqPageFrame::setPeqBand(const vwData::peq& eq, int chaidx, int eqid, bool isin)
{
    if (builtChannel("PEQ band", chaidx, isin) && builtBand("PEQ band", eqid, isin))
        peqView(isin)->setPeq(chaidx, static_cast<uint8_t>(eqid), eq);
}

void tqPageFrame::setHighPass(const vwData::hlpf_pair& v, int chaidx, bool isin)
{
    if (builtChannel("high-pass", chaidx, isin))
        peqView(isin)->setHpf(chaidx, v);
}

void tqPageFrame::setLowPass(const vwData::hlpf_pair& v, int chaidx, bool isin)
{
    if (builtChannel("low-pass", chaidx, isin))
        peqView(isin)->setLpf(chaidx, v);
}

void tqPageFrame::resetChannels()
{
    m_dlgProgress->finish();
    for (viewPushers* s : {m_inStrip, m_outStrip}) {
        for (int ch = 0; ch < 8; ++ch) {
            s->setDrc(ch, false);
            s->setVolume(ch, 0);
            s->setMute(ch, false);
            s->setInvert(ch, false);
            s->setDb(ch, 0);
        }
    }
}

void tqPageFrame::setPresetList(const QList<QString>& names)
{
    m_presets = names;
    m_dlgPresetTable->setPresets(names);
}

bool tqPageFrame::hasCurrentPreset() const
{
    return m_presetNo >= 1 && m_presetNo <= m_presets.size();
}

QString tqPageFrame::presetNameOf(int no) const
{
    return no >= 1 && no <= m_presets.size() ? m_presets.at(no - 1) : QString();
}

void tqPageFrame::setCurrentPreset(int no)
{
    m_presetNo = no;
    m_w.presetId->setText(kPresetFormat.arg(QStringLiteral("Current PresetNo:"), QString::number(no)));
    // No slot behind the number (none reported yet, or past the list): the name stays empty.
    m_w.presetName->setText(kPresetFormat.arg(QStringLiteral("Preset Name:"), presetNameOf(no)));
}

void tqPageFrame::setDeviceName(const std::string& name)
{
    // The local 8-bit encoding is UTF-8 here, so the stored name and the header decode alike.
    m_deviceName = qstringFromStd(name);
    m_w.devName->setText(kPresetFormat.arg(QStringLiteral("Device Name:"), qstringFromStd(name)));
}

void tqPageFrame::setArrayName(const QString& name)
{
    m_w.arrayName->setText(kArrayFormat.arg(QStringLiteral("Array Name:"), name));
}

void tqPageFrame::setUnitId(int id)
{
    m_w.unitId->setText(kArrayFormat.arg(QStringLiteral("Unit ID:"), QString::number(id)));
}

void tqPageFrame::showPresetAlarm()
{
    m_w.header->setStyleSheet(QStringLiteral("#widget_presetroi {background-color:rgba(255,0,0,80);}"));
}

void tqPageFrame::clearPresetAlarm()
{
    m_w.header->setStyleSheet(QStringLiteral("#widget_presetroi {background-color:transparent;}"));
}

void tqPageFrame::showProgress(int ms)
{
    m_dlgProgress->finish();
    m_dlgProgress->start(ms);
}

void tqPageFrame::stopProgress()
{
    m_dlgProgress->finish();
}

void tqPageFrame::increaseFontSize()
{
    QFont f = QApplication::font();
    if (f.pointSize() > 0)
        f.setPointSize(f.pointSize() + 1);
    else
        f.setPixelSize(f.pixelSize() + 1); // a pixel-sized font has no point size to grow
    for (QLabel* l : {m_w.devName, m_w.presetId, m_w.presetName, m_w.arrayName, m_w.unitId})
        l->setFont(f);
}

void tqPageFrame::applyTexts(BilingualText::Lang lang)
{
    m_texts.apply(lang);
    applyPageTexts(lang);
}

void tqPageFrame::setEnglishText()
{
    applyTexts(BilingualText::Lang::English);
}

void tqPageFrame::setChineseText()
{
    applyTexts(BilingualText::Lang::Chinese);
}

// --- preset flows ---

bool tqPageFrame::needCurrentPreset()
{
    if (hasCurrentPreset())
        return true;
    GuiLog::warn(QStringLiteral("%1 page: no current preset (number %2 of %3 slots); refused")
                     .arg(m_model.name)
                     .arg(m_presetNo)
                     .arg(m_presets.size()));
    warning(QStringLiteral("No current preset"));
    return false;
}

void tqPageFrame::recallPreset()
{
    m_dlgPresetTable->showUsedSlots();
    m_dlgPresetTable->run();
    if (!m_dlgPresetTable->selected || m_dlgPresetTable->selectedRow < 0)
        return;
    const int n = m_dlgPresetTable->selectedRow + 1;
    if (!confirmed(QStringLiteral("Switch Preset(%1) ?").arg(n), this))
        return;
    if (n == m_presetNo) {
        warning(QStringLiteral("Preset(%1) is Current Preset").arg(n));
        return;
    }
    emit onsigPresetCall(n);
    m_dlgProgress->start(10000);
}

void tqPageFrame::storePreset()
{
    if (!needCurrentPreset())
        return;
    emit onsigPresetSave(m_presetNo);
    m_dlgProgress->start(1000);
}

void tqPageFrame::saveAsPreset()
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
    if (n > m_presets.size())
        return; // the table shows only the list's slots
    emit onsigPresetSaveas(m_presetNo, n);
    m_presets[n - 1] = m_presets.at(m_presetNo - 1);
    m_dlgPresetTable->setPresets(m_presets);
    setCurrentPreset(n);
    m_dlgProgress->start(1000);
}

void tqPageFrame::renamePreset()
{
    if (!needCurrentPreset())
        return;
    m_dlgPresetRename->setText(m_presets.at(m_presetNo - 1));
    m_dlgPresetRename->run();
    if (!m_dlgPresetRename->confirmed)
        return;
    const QString t = m_dlgPresetRename->text();
    if (t.contains(QStringLiteral("NULL")) || t.contains(QStringLiteral("null")) ||
        t.contains(QStringLiteral("Null"))) {
        critical(QStringLiteral("contain 'NULL' strings !!!"));
        return;
    }
    if (t.contains('_') || t.contains('.') || t.contains('/')) {
        critical(QStringLiteral("contain ( _ . / ) character"));
        return;
    }
    if (t.size() > 20) {
        critical(QStringLiteral("length > 20"));
        return;
    }
    const int no = m_presetNo;
    emit onsigPresetRename(no, t);
    m_dlgProgress->start(1000);
    if (no < 1 || no > m_presets.size())
        return; // the list was replaced while the bar ran
    m_presets[no - 1] = t;
    m_dlgPresetTable->setPresets(m_presets);
    setCurrentPreset(no);
}

void tqPageFrame::deletePreset()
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
    if (n > m_presets.size())
        return;
    m_presets[n - 1] = QStringLiteral("NULL");
    m_dlgPresetTable->setPresets(m_presets);
    emit onsigPresetRemove(n);
    m_dlgProgress->start(500);
}

// --- device rename, files, lock ---

void tqPageFrame::renameDevice()
{
    const std::optional<QString> name = devicePage::askDeviceName(*m_dlgDeviceRename, m_deviceName);
    if (!name)
        return;
    setDeviceName(qstringToStd(*name));
    emit onsigDeviceRename(*name);
}

void tqPageFrame::exportToPc()
{
    const QString path = devicePage::askSavePath();
    if (!path.isEmpty())
        emit onsigSaveToPc(path);
}

void tqPageFrame::importFromPc()
{
    const QString path = devicePage::askOpenPath();
    if (path.isEmpty())
        return;
    // The file is the unit's packed scene record and nothing else: its size tells a foreign file.
    QFile file(path);
    const bool readable = QFileInfo(path).isFile() && file.open(QIODevice::ReadOnly);
    const qint64 size = readable ? file.size() : -1;
    if (size != m_model.sceneBytes) {
        GuiLog::warn(QStringLiteral("%1 page: parameter file %2 refused (%3)")
                         .arg(m_model.name, path,
                              readable ? QStringLiteral("%1 bytes, %2 expected").arg(size).arg(m_model.sceneBytes)
                                       : QStringLiteral("unreadable")));
        critical(QStringLiteral("(%1) is not a %2 parameter file").arg(path, m_model.name));
        return;
    }
    emit onsigLoadFromPc(path);
    m_dlgProgress->start(10000);
}

void tqPageFrame::unlockPanel()
{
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
    if (m_model.modalBypass)
        table->exec();
    else
        table->show();
}

// --- events ---

bool tqPageFrame::eventFilter(QObject* watched, QEvent* event)
{
    auto* button = qobject_cast<QPushButton*>(watched);
    const auto icons = button != nullptr ? m_navIcons.constFind(button) : m_navIcons.constEnd();
    if (icons != m_navIcons.constEnd()) {
        const bool grows = button == m_w.home || button == m_w.fileSave || button == m_w.fileOpen;
        switch (event->type()) {
            case QEvent::Enter: button->setIcon(QIcon(icons->light)); break;
            case QEvent::Leave: button->setIcon(QIcon(icons->rest)); break;
            case QEvent::MouseButtonPress:
                if (grows)
                    button->setIconSize(kIconPressed);
                break;
            case QEvent::MouseButtonRelease:
                if (grows)
                    button->setIconSize(kIconRest);
                if (button == m_w.preset)
                    m_presetMenu->exec(static_cast<QMouseEvent*>(event)->globalPos());
                break;
            default: break;
        }
    } else if (watched == this && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->modifiers().testFlag(Qt::ControlModifier)) {
            if (key->key() == Qt::Key_S)
                m_actStore->trigger();
            else if (key->key() == Qt::Key_Z)
                emit onsigReturn();
            else if (key->key() == Qt::Key_D)
                m_actRename->trigger();
        }
    }
    return QWidget::eventFilter(watched, event);
}
