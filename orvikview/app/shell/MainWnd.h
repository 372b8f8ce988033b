// Main window of the GUI: menus, device-page stack, backend server, backend launch and device search.
#pragma once

#include "orvikview/app/kit/BilingualText.h"
#include "orvikview/app/kit/ProjectSeam.h"
#include "orvikview/app/link/rtSvr.h"
#include "orvikview/app/shell/ColorPicker.h"
#include "orvikview/app/shell/KeyedMenu.h"
#include "orvikview/app/shell/NetCardList.h"
#include "orvikview/app/shell/DevicePageContext.h"
#include "orvikview/app/shell/sevraTQ508RWHooker.h"
#include "orvikview/app/shell/sevraTQ61WHooker.h"
#include "orvikview/app/shell/tovikLnHooker.h"
#include "orvikview/controls/vwData.h"

#include <QMainWindow>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <set>
#include <string>

namespace Ui {
class MainWnd;
}

class AppConfig;
class BackendLauncher;
class CLnView;
struct DeviceFamily;
class DhcpServer;
class QAction;
class QMenu;
class QStackedWidget;
class sSevraTQ508RWView;
class sTovikVrView;
class sSevraTQ61WView;
class sViewProject;
class dlgAbout;
class dlgDevRouteTbl;
class dlgNetWorkCardTable;
class themeMan;

// The definitions are split by concern: MainWnd.cpp (construction, menus, language, fonts,
// theme, help), MainWndDevices.cpp (device reports and heartbeats), MainWndSearch.cpp (backends,
// search, network card, DHCP), MainWndPages.cpp (page opening and reload), MainWndUnits.cpp (the
// project page's unit requests and the speaker LEDs), MainWndProject.cpp (the project page's
// signals and the Array menu).
class MainWnd : public QMainWindow
{
    Q_OBJECT

public:
    // Slots of the page stack.
    enum PageSlot { ProjectSlot = 0, LnSlot = 1, TovikSlot = 2, TQ508RWSlot = 3, TQ61WSlot = 4 };

    // What the window uses of the system. Every member has a default; tests hand in fakes.
    struct Services {
        AppConfig* config = nullptr;              // null: AppConfig::instance()
        BackendLauncher* launcher = nullptr;      // null: detached processes
        DhcpServer* dhcp = nullptr;               // null: DhcpServer::instance()
        NetCardProvider netCards;                 // empty: listIpv4Interfaces
        ColorPicker colorPicker;                  // empty: the standard colour dialog
        std::function<bool(const QUrl&)> openUrl; // empty: QDesktopServices::openUrl
        quint16 serverPort = rtSvr::kDefaultPort; // 0: any free port (tests)
        QString workingDir;                       // empty: the current folder
    };

    // --- construction ---
    explicit MainWnd(QWidget* parent = nullptr);
    MainWnd(QWidget* parent, Services services);
    ~MainWnd() override;

    // Menu entries show their text as it is: "&" is doubled so it is no mnemonic.
    static QString menuText(const QString& text);
    // The help document of a device line, relative to the working folder; empty for none.
    static QString helpDocPath(const QString& name);

    // --- accessors ---
    rtSvr& server() { return m_server; }
    QMenu* docMenu() const { return m_docEntries.menu(); }
    QMenu* uartSearchMenu() const { return m_uartSearchEntries.menu(); }
    QMenu* netSearchMenu() const { return m_netSearchEntries.menu(); }
    dlgAbout* aboutDialog() const { return m_aboutDialog; }
    dlgDevRouteTbl* routeTableDialog() const { return m_routeTableDialog; }
    const QString& selectedIp() const { return m_selectedIp; }
    bool serverStarted() const { return m_serverStarted; }
    AppConfig& config() const { return *m_config; }
    QStackedWidget* stackedWidget() const;
    sSevraTQ508RWView* tq508rwPage() const { return m_tq508rwPage; }
    CLnView* lnPage() const { return m_lnPage; }
    sTovikVrView* tovikPanel() const { return m_tovikPanel; }
    sSevraTQ61WView* tq61wPage() const { return m_tq61wPage; }
    // The hookers that bind the device pages, for the family table.
    sevraTQ508RWHooker& tq508rwHooker() { return m_tq508rwHooker; }
    tovikLnHooker& lnHooker() { return m_lnHooker; }
    sevraTQ61WHooker& tq61wHooker() { return m_tq61wHooker; }
    sViewProject* projectPage() const;
    // What the window and the device pages need of the project page.
    ProjectSeam& projectLinks() const { return *m_project; }
    // Puts another seam in the project page's place (not owned; tests); null goes back to the page.
    void setProjectLinks(ProjectSeam* project);

    // The theme manager that the colour actions edit; owned by the program's start-up.
    void setThemeManager(themeMan* theme) { m_theme = theme; }

    // --- operations ---
    void showMessage(const QString& msg, int show_ms);
    // Application font with that point size (and family, when not empty), on every widget here.
    void applyFont(int pointSize, const QString& family);
    void setEnglishText();
    void setChineseText();
    void addHelpDoc(const QString& name);
    void openHelpDoc(const QString& name);

    void launchBackends();
    void addDeviceType(const std::string& ty1, const std::string& ty2);
    void addNetSearchKey(const std::string& key);
    void addUartSearchKey(const std::string& key);
    void netSearch(const std::string& key);
    void uartSearch(const std::string& key);
    void onPhyHeader(const kyv::devheader_ptr& header);
    void onHeartBeatTimeout(const std::string& name, const std::string& composeAddr);

    // --- pages (entry points the device pages fill; the family table picks the page) ---
    void openDevicePage(const kyv::devheader_ptr& header);
    // Shows the device's page, or a status text when it is unknown, offline or still loading.
    void openDevicePage(const std::string& key);
    void reloadDevicePage(const std::string& composeAddr);
    // Rebuilds the page from the caches only when it shows that device now.
    void reloadShownPage(const std::string& composeAddr);
    void loadTQ508RWPage(const std::string& composeAddr);
    void loadTQ61WPage(const std::string& composeAddr);
    void loadLnPage(int inputCount, int outputCount, const std::string& composeAddr);
    void onVoltage(const std::string& composeAddr, bool isin, int chaidx, bool drcFlag, uint8_t voltage);
    void onPresetInvokeTimeout(const std::string& composeAddr);
    void onPresetInvokeErr(const std::string& composeAddr, const std::string& error);

    // --- the CLnView page's commands, each for the page's own device alone (its hooker's) ---
    void sendLnPeq(int chaidx, bool isin, int band, const vwData::peq& eq);
    void sendLnRoute(int output, const std::vector<float>& row);
    void renameLnPreset(int no, const QString& name);
    void renameLnDevice(const QString& name);
    void exportLnFile(const QString& path);
    void importLnFile(const QString& path);
    // --- unit requests of the project page ---
    void loadUnitFile(const QString& key, const QString& path);
    void saveUnitFile(const QString& key, const QString& path);
    void createVirtualDevice(const QString& ty1, const QString& ty2, const QString& addr);
    // Copies the unit's parameters to the friends, with the progress running per friend.
    void syncUnitData(const std::string& key, const std::set<std::string>& friends);
    void turnOffSpeakerLeds();

signals:
    void onsigMsg(QString msg, int show_ms);
    void onsigMsg(QString msg);
    void onLangChinese();
    void onLangEnglish();
    void onsigNewDoc(QString name);
    void onsigThemeChanged();

private:
    void setupUi();
    void setupTexts();
    void applySettings();
    void connectServer();
    void connectProjectPage();
    void connectActions();
    void connectThemeActions();
    void chooseThemeColor(const QString& title, bool withParent, void (themeMan::*setter)(const QColor&));
    void onServerStartError(const QString& error);
    void onCardChosen(const QString& card, const QString& ip);
    // Fills and runs the card table; true when an address is chosen afterwards.
    bool askForAddress();
    void startDhcpFor(const QString& address);
    void showProjectPage();
    QString configText(int id) const;
    // The family's page is shown now and shows that device.
    bool pageShows(const DeviceFamily& family, const std::string& composeAddr) const;
    // The family whose page is shown now and shows that device, else null.
    const DeviceFamily* shownFamilyOf(const std::string& composeAddr) const;
    void markPresetFailure(const std::string& composeAddr);
    // What the device pages' hookers get of the window.
    DevicePageContext pageContext();
    // The device pages' own texts and header fonts.
    void applyPageTexts(BilingualText::Lang lang);
    void increasePageFonts();
    QString workingDir() const;
    static QString workingDirOf(const Services& services);

    // --- seams ---
    Services m_services;
    std::unique_ptr<BackendLauncher> m_ownLauncher;
    AppConfig* m_config;
    BackendLauncher* m_launcher;
    DhcpServer* m_dhcp;
    ProjectSeam* m_project = nullptr; // the project page once the form is built

    // --- state ---
    Ui::MainWnd* m_ui;
    QString m_selectedIp;
    rtSvr m_server;
    // One entry per key: a backend that links again announces its keys again.
    KeyedMenu m_docEntries;
    KeyedMenu m_uartSearchEntries;
    KeyedMenu m_netSearchEntries;
    dlgNetWorkCardTable* m_netCardDialog = nullptr;
    dlgDevRouteTbl* m_routeTableDialog = nullptr;
    dlgAbout* m_aboutDialog = nullptr;
    themeMan* m_theme = nullptr;
    BilingualText m_texts;
    bool m_serverStarted = false;
    sSevraTQ508RWView* m_tq508rwPage = nullptr;
    CLnView* m_lnPage = nullptr;
    sTovikVrView* m_tovikPanel = nullptr;
    sSevraTQ61WView* m_tq61wPage = nullptr;
    // Members, not statics: a hooker must not outlive the window its context points into.
    sevraTQ508RWHooker m_tq508rwHooker;
    tovikLnHooker m_lnHooker;
    sevraTQ61WHooker m_tq61wHooker;
};
