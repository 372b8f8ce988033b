// Binds the CLnView page's signals to the backend server: every signal becomes one command for
// the page's own device (never its group or array friends), with its status line.
#pragma once

#include "orvikview/app/shell/DevicePageContext.h"
#include "orvikview/controls/vwData.h"

#include <QObject>
#include <QString>

#include <vector>

class CLnView;

class tovikLnHooker : public QObject
{
    Q_OBJECT

public:
    tovikLnHooker() = default;
    tovikLnHooker(const tovikLnHooker&) = delete;
    tovikLnHooker& operator=(const tovikLnHooker&) = delete;

    // Keeps the context and connects the page's signals in the window's order. Called once.
    void bind(const DevicePageContext& ctx, CLnView* page);

    // --- the page's commands, each for the page's own device alone ---
    void sendLnPeq(int chaidx, bool isin, int band, const vwData::peq& eq);
    void sendLnRoute(int output, const std::vector<float>& row);
    void renameLnPreset(int no, const QString& name);
    void renameLnDevice(const QString& name);
    void exportLnFile(const QString& path);
    void importLnFile(const QString& path);

private:
    QString configText(int id) const;
    // A success line, or text 12 when no backend link serves the page's device.
    QString offlineOr(const QString& text) const;

    DevicePageContext m_ctx;
    CLnView* m_page = nullptr;
};
