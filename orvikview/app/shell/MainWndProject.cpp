// Main window: the project page's signals and the Array menu.
#include "orvikview/app/shell/MainWnd.h"

#include "ui_MainWnd.h"

#include "common/RtHeader.h"
#include "common/kyv/DeviceKey.h"
#include "orvikview/app/kit/TextBytes.h"
#include "orvikview/project/sViewProject.h"

#include <QAction>

// Connects the project page's signals to the backend server and to this window's own handlers, and
// the two Array menu actions to the page. Mute and light go straight to the server, while opening,
// creating, syncing, saving and loading units pass through window methods.
sViewProject* MainWnd::projectPage() const
{
    return m_ui->page_pro;
}

void MainWnd::setProjectLinks(ProjectSeam* project)
{
    // Null falls back to the real page, so callers of m_project need no null check once this has
    // run.
    m_project = project != nullptr ? project : m_ui->page_pro;
}

void MainWnd::connectProjectPage()
{
    // Signals come from the real page even when m_project holds another object. A second call
    // would double every connection, and each request would then run twice.
    sViewProject* page = m_ui->page_pro;
    connect(page, &sViewProject::onsig_select_dev, this,
            [this](const QString& ty1, const QString& ty2, const QString& addr) {
                openDevicePage(kyv::DeviceKey{qstringToStd(ty1), qstringToStd(ty2), qstringToStd(addr)}.text());
            });
    connect(page, &sViewProject::onsig_create_virdev, this, &MainWnd::createVirtualDevice);
    // A unit's mute is the mute of its device's first input channel.
    connect(page, &sViewProject::onsigMute, this,
            [this](const QString& key, bool on) { m_server.setMute(RtHeader(qstringToStd(key), 0, true, 1), on); });
    connect(page, &sViewProject::onsigLight, this,
            [this](const QString& key, bool on) { m_server.setLed(qstringToStd(key), on); });
    connect(page, &sViewProject::onsig_sync_data_v2, this,
            [this](const std::string& key, const std::set<std::string>& friends) { syncUnitData(key, friends); });
    connect(page, &sViewProject::onsigSaveFile, this, &MainWnd::saveUnitFile);
    connect(page, &sViewProject::onsigLoadFile, this, &MainWnd::loadUnitFile);

    connect(m_ui->actionCreate_Array, &QAction::triggered, this, [this]() {
        // The page is brought to the front before the array call.
        showProjectPage();
        m_ui->page_pro->createArray();
    });
    connect(m_ui->actionLoad_Array, &QAction::triggered, this, [this]() {
        showProjectPage();
        m_ui->page_pro->loadArray();
    });
}
