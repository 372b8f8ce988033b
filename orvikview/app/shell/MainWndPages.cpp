// Main window: the page stack, page opening and reload. The device pages fill the entry points.
#include "orvikview/app/shell/MainWnd.h"

#include "ui_MainWnd.h"

void MainWnd::showProjectPage()
{
    m_ui->stackedWidget->setCurrentIndex(0);
}

void MainWnd::openDevicePage(const kyv::devheader_ptr& header)
{
    // The page builders of the device lines open their page here once the pages exist.
    (void)header;
}

void MainWnd::reloadDevicePage(const std::string& composeAddr)
{
    // The page shown for the device reads its values from the server again here.
    (void)composeAddr;
}
