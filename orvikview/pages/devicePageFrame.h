// Frame every device page shares (TQ508RW and TQ61W through tqPageFrame, and the LN page): the
// navigation column with its hover icons and shortcuts, the header of device name and current
// preset, the preset menu and its flows, device rename, the parameter files, the fader strips'
// switches and level, and the texts of both languages. A page derives from it, builds its form,
// then hands the form's widgets to initFrame().
//
// Nothing here talks to a backend: every operator action leaves as one of the signals below,
// device state comes in through the setters, which never emit. GUI thread only.
#pragma once

#include "orvikview/app/kit/BilingualText.h"
#include "orvikview/controls/vwData.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QWidget>

#include <initializer_list>
#include <string>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class QPushButton;
class dlgPresetTable;
class dlgProgress;
class dlgRename;
class viewPeqHlpf;
class viewPushers;

class devicePageFrame : public QWidget
{
    Q_OBJECT

public:
    // A button of the navigation column beyond the five every page has: its caption, its icons
    // at rest and under the mouse (names under :/resource/menuicon/), whether its icon grows while
    // it is pressed and whether its caption takes two lines.
    struct NavButton {
        QPushButton* button = nullptr;
        QLabel* label = nullptr;
        const char* rest = nullptr;
        const char* light = nullptr;
        bool grows = false;
        bool twoLines = false;
    };

    // The form's widgets the frame drives; every pointer must be set.
    struct FrameWidgets {
        QPushButton* home = nullptr;
        QLabel* homeLabel = nullptr;
        QPushButton* fileSave = nullptr;
        QLabel* exportLabel = nullptr;
        QPushButton* fileOpen = nullptr;
        QLabel* importLabel = nullptr;
        QPushButton* preset = nullptr;
        QLabel* presetLabel = nullptr;
        QPushButton* rename = nullptr;
        QLabel* renameLabel = nullptr;
        std::vector<NavButton> moreNav; // the page's own buttons
        QWidget* header = nullptr;
        QLabel* devName = nullptr;
        QLabel* presetId = nullptr;
        QLabel* presetName = nullptr;
        std::vector<QLabel*> moreHeader; // further header labels, which grow with the font too
    };

    ~devicePageFrame() override;

    // Device state set by the main window; none of these emits.
    void setPresetList(const QList<QString>& names);
    void setCurrentPreset(int no);
    void setDeviceName(const std::string& name);
    void showPresetAlarm();
    void clearPresetAlarm();
    void stopProgress();
    void increaseFontSize();
    void setEnglishText();
    void setChineseText();

    // The fader strips; none of these emits. A channel the page did not build is ignored with a
    // log line.
    void setMute(bool v, int chaidx, bool isin);
    void setInverse(bool v, int chaidx, bool isin);
    void setDb(double db, int chaidx, bool isin);

    // The operator's actions behind the buttons and the preset menu.
    void recallPreset();
    void storePreset();
    void saveAsPreset();
    void renamePreset();
    void deletePreset();
    void renameDevice();
    void exportToPc();
    void importFromPc();

    // Accessors
    int presetNo() const { return m_presetNo; }
    const QString& deviceName() const { return m_deviceName; }
    const QList<QString>& presets() const { return m_presets; }
    QMenu* presetMenu() const { return m_presetMenu; }
    QAction* storeAction() const { return m_actStore; }
    QAction* saveAsAction() const { return m_actSaveAs; }
    QAction* deleteAction() const { return m_actDelete; }
    QAction* renameAction() const { return m_actRename; }
    QAction* recallAction() const { return m_actRecall; }
    dlgPresetTable* presetTable() const { return m_dlgPresetTable; }
    dlgProgress* progress() const { return m_dlgProgress; }
    dlgRename* presetRenameDialog() const { return m_dlgPresetRename; }
    dlgRename* deviceRenameDialog() const { return m_dlgDeviceRename; }
    viewPushers* strip(bool isin) const { return isin ? m_inStrip : m_outStrip; }
    viewPeqHlpf* peqView(bool isin) const { return isin ? m_inPeq : m_outPeq; }
    viewPushers* inStrip() const { return m_inStrip; }
    viewPushers* outStrip() const { return m_outStrip; }
    viewPeqHlpf* inPeq() const { return m_inPeq; }
    viewPeqHlpf* outPeq() const { return m_outPeq; }

    // Device address of the shown unit; written by the page builder, read by the hooker.
    std::string composeAddr;

signals:
    void onsigReturn();
    void onsigSaveToPc(QString filepath);
    void onsigLoadFromPc(QString filepath);
    void onsigDeviceRename(QString name);
    void onsigPresetSave(int no);
    void onsigPresetCall(int no);
    void onsigPresetRemove(int no);
    void onsigPresetSaveas(int src, int dest);
    void onsigPresetRename(int no, QString name);

protected:
    // pageName names the page in the log lines ("LN", "TQ508RW").
    devicePageFrame(const QString& pageName, QWidget* parent);

    // Dialogs, preset menu, icons, event filters, connections and texts; call once the form is built.
    void initFrame(const FrameWidgets& w);
    // The common widgets of a page form that uses the frame's object names.
    template <class Form>
    static FrameWidgets frameWidgetsOf(const Form* ui);
    // Fixed sizes of the navigation column: 50 x 50 buttons, one-line captions 55 x 15 and the
    // two-line ones 55 x twoLineHeight; `buttons` and `labels` are the page's own that the frame
    // does not drive.
    void sizeNavColumn(QWidget* column, int twoLineHeight, std::initializer_list<QPushButton*> buttons = {},
                       std::initializer_list<QLabel*> labels = {});
    // The form's fader strips (widget_in, widget_out) and PEQ views (page_in_peq, page_out_peq);
    // bound before any channel setter runs.
    template <class Form>
    void bindChannelViews(const Form* ui);
    // Rows of the common texts, for a frame between this one and the page (the TQ lock and bypass
    // captions); the page keeps its own texts in applyPageTexts.
    BilingualText& frameTexts() { return m_texts; }

    // A channel (and band) the page built; otherwise one log line naming the setter.
    bool builtChannel(const char* what, int chaidx, bool isin) const;
    bool builtBand(const char* what, int eqid, bool isin) const;
    // A meter reading and the dynamics lamp of a strip channel.
    void showMeter(bool drcActive, int level, int chaidx, bool isin);
    void setPeqBand(const vwData::peq& eq, int chaidx, int eqid, bool isin);
    void setHighPass(const vwData::hlpf_pair& v, int chaidx, bool isin);
    void setLowPass(const vwData::hlpf_pair& v, int chaidx, bool isin);
    // Every strip channel 0..count-1 of both sides at rest: lamp off, meter 0, mute and polarity
    // off, 0 dB.
    void restStrips(int count);

    // What the pages differ in.
    // The channels and PEQ bands the page has now.
    virtual int channelCount(bool isin) const = 0;
    virtual int bandCount(bool isin) const = 0;
    // Why a preset name is refused (the text of the box), or an empty text when it is accepted.
    virtual QString presetNameRefusal(const QString& name) const = 0;
    // Whether the picked parameter file may be sent to the unit; a refusal is the page's to show.
    virtual bool acceptParameterFile(const QString& path) = 0;
    // The page's own texts, after the frame's.
    virtual void applyPageTexts(BilingualText::Lang lang) = 0;
    // The Home button; a page with more to switch off before leaving does it here.
    virtual void onHomeButton() { emit onsigReturn(); }
    // After setDb changed a strip's level (the LN page's overlay follows it).
    virtual void levelSet(double db, int chaidx, bool isin);

    bool eventFilter(QObject* watched, QEvent* event) override;

    // Header and presets; m_presetNo 0 means no current preset reported yet
    int m_presetNo = 0;
    QString m_deviceName;
    QAction* m_actStore = nullptr;
    QAction* m_actSaveAs = nullptr;
    QAction* m_actDelete = nullptr;
    QAction* m_actRename = nullptr;
    QAction* m_actRecall = nullptr;
    QMenu* m_presetMenu = nullptr;
    QList<QString> m_presets;

    // Dialogs, children of the page
    dlgPresetTable* m_dlgPresetTable = nullptr;
    dlgProgress* m_dlgProgress = nullptr;
    dlgRename* m_dlgPresetRename = nullptr;
    dlgRename* m_dlgDeviceRename = nullptr;

private:
    struct NavIcons {
        QString rest;
        QString light;
        bool grows = false;
    };

    bool builtIndex(const char* what, const char* kind, int index, int count, bool isin) const;
    bool hasCurrentPreset() const;
    // A refusal when no current preset was reported; true when the flow may go on.
    bool needCurrentPreset();
    QString presetNameOf(int no) const;
    void applyTexts(BilingualText::Lang lang);

    QString m_pageName;
    FrameWidgets m_w;
    viewPushers* m_inStrip = nullptr;
    viewPushers* m_outStrip = nullptr;
    viewPeqHlpf* m_inPeq = nullptr;
    viewPeqHlpf* m_outPeq = nullptr;
    QMap<QPushButton*, NavIcons> m_navIcons;
    BilingualText m_texts;
};

template <class Form>
void devicePageFrame::bindChannelViews(const Form* ui)
{
    m_inStrip = ui->widget_in;
    m_outStrip = ui->widget_out;
    m_inPeq = ui->page_in_peq;
    m_outPeq = ui->page_out_peq;
}

template <class Form>
devicePageFrame::FrameWidgets devicePageFrame::frameWidgetsOf(const Form* ui)
{
    FrameWidgets w;
    w.home = ui->pushButton_return;
    w.homeLabel = ui->label_home;
    w.fileSave = ui->pushButton_file_save;
    w.exportLabel = ui->label_export;
    w.fileOpen = ui->pushButton_file_open;
    w.importLabel = ui->label_import;
    w.preset = ui->pushButton_preset;
    w.presetLabel = ui->label_preset;
    w.rename = ui->pushButton_rename;
    w.renameLabel = ui->label_rename;
    w.header = ui->widget_presetroi;
    w.devName = ui->label_new_devname;
    w.presetId = ui->label_new_presetid;
    w.presetName = ui->label_new_presetname;
    return w;
}
