// Main window of the GUI.
#include "orvikview/app/shell/MainWnd.h"

#include "ui_MainWnd.h"

#include "common/AppConfig.h"
#include "orvikview/app/shell/BackendLauncher.h"
#include "orvikview/app/dhcp/DhcpServer.h"
#include "orvikview/app/kit/GuiLog.h"
#include "orvikview/app/kit/MsgBox.h"
#include "orvikview/app/link/TextBytes.h"
#include "orvikview/app/shell/dlgAbout.h"
#include "orvikview/app/kit/dlgNetWorkCardTable.h"
#include "orvikview/app/shell/themeMan.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QTimer>

namespace {

const QString& projectFontFamily()
{
    static const QString g_family = QStringLiteral("Segoe UI");
    return g_family;
}

const QString& chineseFontFamily()
{
    static const QString g_family = QStringLiteral("Microsoft YaHei");
    return g_family;
}

bool isTqKey(const std::string& key)
{
    return key.find("TQ508RW") != std::string::npos || key.find("TQ61W") != std::string::npos;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// construction

MainWnd::MainWnd(QWidget* parent)
    : MainWnd(parent, Services())
{
}

MainWnd::MainWnd(QWidget* parent, Services services)
    : QMainWindow(parent)
    , m_services(std::move(services))
    , m_config(m_services.config != nullptr ? m_services.config : &AppConfig::instance())
    , m_launcher(m_services.launcher)
    , m_dhcp(m_services.dhcp != nullptr ? m_services.dhcp : &DhcpServer::instance())
    , m_ui(new Ui::MainWnd)
    , m_server(m_services.serverPort, qstringToStd(QDir(workingDirOf(m_services)).filePath(QStringLiteral("logs"))))
{
    GuiLog::setLogger(&m_server.logger());
    if (m_launcher == nullptr) {
        m_ownLauncher = std::make_unique<BackendLauncher>();
        m_launcher = m_ownLauncher.get();
    }
    if (!m_services.netCards)
        m_services.netCards = listIpv4Interfaces;
    if (!m_services.colorPicker)
        m_services.colorPicker = pickColorWithDialog;
    if (!m_services.openUrl)
        m_services.openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };

    setupUi();

    m_docMenu = new QMenu(this);
    m_uartSearchMenu = new QMenu(this);
    m_netSearchMenu = new QMenu(this);
    m_ui->actionDoc->setMenu(m_docMenu);
    m_ui->actionUartSearch_Device->setMenu(m_uartSearchMenu);
    m_ui->actionNetSearch_Device->setMenu(m_netSearchMenu);

    m_netCardDialog = new dlgNetWorkCardTable(this);
    m_netCardDialog->close();
    m_aboutDialog = new dlgAbout(this);
    m_aboutDialog->close();

    // "options" has no handler: the Setting menu is never offered.
    m_ui->menuSetting->menuAction()->setVisible(false);

    connect(m_netCardDialog, &dlgNetWorkCardTable::onsigCard, this,
            [this](const QString& card, const QString& ip) { onCardChosen(card, ip); });

    connectServer();
    connectActions();
    connectThemeActions();

    applySettings();
    m_server.start();
}

MainWnd::~MainWnd()
{
    // The DHCP thread reports into this window: it ends before anything here goes away.
    if (m_dhcp->isRunning())
        m_dhcp->stop();
    delete m_ui;
    m_ui = nullptr;
    GuiLog::setLogger(nullptr);
}

void MainWnd::setupUi()
{
    m_ui->setupUi(this);
}

void MainWnd::connectServer()
{
    connect(&m_server, &rtSvr::onsigStart, this, [this]() {
        m_serverStarted = true;
        launchBackends();
    });
    connect(&m_server, &rtSvr::onsigStartError, this,
            [this](const QString& error) { onServerStartError(error); });
    connect(&m_server, &rtSvr::onsigCfgs, this,
            [this](const std::string& ty1, const std::string& ty2) { addDeviceType(ty1, ty2); });
    connect(&m_server, &rtSvr::onsigSupportNetKey, this,
            [this](const std::string& key) { addNetSearchKey(key); });
    connect(&m_server, &rtSvr::onsigSupportUartKey, this,
            [this](const std::string& key) { addUartSearchKey(key); });
    connect(&m_server, &rtSvr::onsigPhyHeader, this,
            [this](const kyv::devheader_ptr& header) { onPhyHeader(header); });
    connect(&m_server, &rtSvr::onsigDeviceCheckTypeFailed, this, [this](const std::string& name) {
        const std::string_view text = m_config->text(11);
        showMessage(QString::fromUtf8(text.data(), static_cast<int>(text.size())).arg(qstringFromStd(name)), 0);
    });
}

void MainWnd::connectActions()
{
    connect(m_ui->actionEnglish, &QAction::triggered, this, [this]() {
        emit onLangEnglish();
        applyFont(m_config->fontPt(), projectFontFamily());
        m_config->setLang(1);
    });
    connect(m_ui->actionChinese, &QAction::triggered, this, [this]() {
        emit onLangChinese();
        applyFont(m_config->fontPt(), chineseFontFamily());
        m_config->setLang(0);
    });
    const std::pair<QAction*, int> sizes[] = {
        {m_ui->action_font8, 8}, {m_ui->action_font9, 9}, {m_ui->action_font10, 10}, {m_ui->action_font11, 11}};
    for (const auto& [action, pt] : sizes) {
        const int size = pt;
        connect(action, &QAction::triggered, this, [this, size]() { applyFont(size, QString()); });
    }
    connect(m_ui->actionAbout, &QAction::triggered, this, [this]() { m_aboutDialog->exec(); });

    connect(this, &MainWnd::onsigNewDoc, this, &MainWnd::addHelpDoc);
    connect(this, &MainWnd::onLangChinese, this, &MainWnd::setChineseText);
    connect(this, &MainWnd::onLangEnglish, this, &MainWnd::setEnglishText);
}

void MainWnd::connectThemeActions()
{
    struct ThemeAction
    {
        QAction* action;
        const char* title;
        bool withParent;
        void (themeMan::*setter)(const QColor&);
    };
    const ThemeAction actions[] = {
        {m_ui->actionTitle, "Title", true, &themeMan::setTitleColor},
        {m_ui->actionBackGround, "BackGround", false, &themeMan::setBackgroundColor},
        {m_ui->actionBorder, "Border", false, &themeMan::setBorderColor},
        {m_ui->actionFont, "Font", false, &themeMan::setFontColor},
        {m_ui->actionControl, "Contorls", false, &themeMan::setComColor},
        {m_ui->actionControl_Hover, "Contorl Hover", false, &themeMan::setComHoverColor},
        {m_ui->actionControl_Pressed, "Contorl Pressed", false, &themeMan::setComPressedColor},
        {m_ui->actionControl_Checked, "Contorl Checked", false, &themeMan::setComCheckedColor},
    };
    for (const ThemeAction& a : actions) {
        const QString title = QString::fromLatin1(a.title);
        const bool withParent = a.withParent;
        const auto setter = a.setter;
        connect(a.action, &QAction::triggered, this,
                [this, title, withParent, setter]() { chooseThemeColor(title, withParent, setter); });
    }
}

void MainWnd::applySettings()
{
    m_ui->menuDevice->menuAction()->setVisible(m_config->aes67Enable());
    m_ui->menuArray->menuAction()->setVisible(m_config->intValue("[array_enable]") != 0);
    const int lang = m_config->lang();
    if (lang == 1)
        m_ui->actionEnglish->trigger();
    else if (lang == 0)
        m_ui->actionChinese->trigger();
    applyFont(m_config->fontPt(), QString());
}

// ---------------------------------------------------------------------------------------------
// static helpers

std::string MainWnd::composeAddrOf(const kyv::dev_headers& header)
{
    return header.ty1 + "/" + header.ty2 + "/" + header.addr;
}

QString MainWnd::menuText(const QString& text)
{
    QString escaped = text;
    escaped.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return escaped;
}

QString MainWnd::helpDocPath(const QString& name)
{
    if (name == QLatin1String("TQ508RW") || name == QLatin1String("TQ61W"))
        return QStringLiteral("backends/PDF/TQ61W.pdf");
    if (name.contains(QLatin1String("LN")) || name.contains(QLatin1String("00")))
        return QStringLiteral("backends/PDF/LNSeries.pdf");
    return QString();
}

// ---------------------------------------------------------------------------------------------
// messages, fonts, language, theme

void MainWnd::showMessage(const QString& msg, int show_ms)
{
    emit onsigMsg(msg, show_ms);
}

void MainWnd::applyFont(int pointSize, const QString& family)
{
    if (pointSize <= 0) {
        GuiLog::warn(QStringLiteral("font size %1 is no size; using %2 pt")
                         .arg(pointSize)
                         .arg(AppConfig::defaultOf("[font_pt]")));
        pointSize = AppConfig::defaultOf("[font_pt]");
    }
    QFont font = QApplication::font();
    if (!family.isEmpty())
        font.setFamily(family);
    m_config->value("[font_pt]") = std::to_string(pointSize);
    font.setPointSize(pointSize);
    QApplication::setFont(font);
    setFont(font);
    const auto widgets = findChildren<QWidget*>();
    for (QWidget* w : widgets)
        w->setFont(font);
    // The device pages set their header labels one point larger here once they exist.
}

void MainWnd::setEnglishText()
{
    Ui::MainWnd& u = *m_ui;
    u.menuSearch_S->setTitle(QStringLiteral("Search Device"));
    u.actionUartSearch_Device->setText(QStringLiteral("Uart Search"));
    u.actionNetSearch_Device->setText(QStringLiteral("Net Search"));
    u.menuLanguage->setTitle(QStringLiteral("Language"));
    u.actionChinese->setText(QStringLiteral("Chinese"));
    u.actionEnglish->setText(QStringLiteral("English"));
    u.menuHelp->setTitle(QStringLiteral("Help"));
    u.actionDoc->setText(QStringLiteral("Doc"));
    u.actionAbout->setText(QStringLiteral("About"));
    u.menuArray->setTitle(QStringLiteral("Array"));
    u.actionLoad_Array->setText(QStringLiteral("Load Array"));
    u.actionCreate_Array->setText(QStringLiteral("Create Array"));
    u.menuDevice->setTitle(QStringLiteral("Device"));
    u.actionDeviceRoute->setText(QStringLiteral("Device Route"));
    u.actionTurn_off_all_speaker_LEDs->setText(QStringLiteral("Turn off all speaker LEDs"));
    u.menuSetting->setTitle(QStringLiteral("Setting"));
    u.actionOptions->setText(QStringLiteral("options"));
    u.menuFomt->setTitle(QStringLiteral("Font Size"));
    u.menuTheme->setTitle(QStringLiteral("Theme Color"));
    u.actionTitle->setText(QStringLiteral("Title"));
    u.actionBackGround->setText(QStringLiteral("BackGround"));
    u.actionFont->setText(QStringLiteral("Font"));
    u.actionBorder->setText(QStringLiteral("Border"));
    u.actionControl->setText(QStringLiteral("Control"));
    u.actionControl_Hover->setText(QStringLiteral("Control Hover"));
    u.actionControl_Pressed->setText(QStringLiteral("Control Pressed"));
    u.actionControl_Checked->setText(QStringLiteral("Control Checked"));
    // The pages take their English texts here once they exist (project, LN, TQ508RW, TQ61W).
}

void MainWnd::setChineseText()
{
    Ui::MainWnd& u = *m_ui;
    u.menuSearch_S->setTitle(QStringLiteral("搜索设备"));
    u.actionUartSearch_Device->setText(QStringLiteral("通过串口搜索"));
    u.actionNetSearch_Device->setText(QStringLiteral("通过网口搜索"));
    u.menuLanguage->setTitle(QStringLiteral("语言"));
    u.actionChinese->setText(QStringLiteral("中文"));
    u.actionEnglish->setText(QStringLiteral("英文"));
    u.menuHelp->setTitle(QStringLiteral("帮助"));
    u.actionDoc->setText(QStringLiteral("文档"));
    u.actionAbout->setText(QStringLiteral("关于"));
    u.menuArray->setTitle(QStringLiteral("阵列"));
    u.actionLoad_Array->setText(QStringLiteral("加载阵列"));
    u.actionCreate_Array->setText(QStringLiteral("创建阵列"));
    u.menuDevice->setTitle(QStringLiteral("设备"));
    u.actionDeviceRoute->setText(QStringLiteral("设备路由"));
    u.actionTurn_off_all_speaker_LEDs->setText(QStringLiteral("关闭所有音箱LED灯"));
    u.menuSetting->setTitle(QStringLiteral("设置"));
    u.actionOptions->setText(QStringLiteral("选项"));
    u.menuFomt->setTitle(QStringLiteral("字体大小"));
    u.menuTheme->setTitle(QStringLiteral("主题颜色"));
    u.actionTitle->setText(QStringLiteral("标题栏"));
    u.actionBackGround->setText(QStringLiteral("背景"));
    u.actionFont->setText(QStringLiteral("字体"));
    u.actionBorder->setText(QStringLiteral("边框"));
    u.actionControl->setText(QStringLiteral("控件"));
    u.actionControl_Hover->setText(QStringLiteral("控件悬浮"));
    u.actionControl_Pressed->setText(QStringLiteral("控件点击"));
    u.actionControl_Checked->setText(QStringLiteral("控件锁定"));
    // The pages take their Chinese texts here once they exist (project, LN, TQ508RW, TQ61W).
}

void MainWnd::chooseThemeColor(const QString& title, bool withParent, void (themeMan::*setter)(const QColor&))
{
    const QColor colour = m_services.colorPicker(QColor(Qt::gray), withParent ? this : nullptr, title);
    if (!colour.isValid() || m_theme == nullptr)
        return;
    (m_theme->*setter)(colour);
    emit onsigThemeChanged();
}

// ---------------------------------------------------------------------------------------------
// help documents

void MainWnd::addHelpDoc(const QString& name)
{
    const QString text = menuText(name);
    const auto actions = m_docMenu->actions();
    for (const QAction* a : actions) {
        if (a->text() == text)
            return;
    }
    QAction* entry = m_docMenu->addAction(text);
    connect(entry, &QAction::triggered, this, [this, name]() { openHelpDoc(name); });
}

void MainWnd::openHelpDoc(const QString& name)
{
    const QString path = helpDocPath(name);
    if (path.isEmpty())
        return;
    const QString absolute = QDir(workingDir()).absoluteFilePath(path);
    if (!QFileInfo(absolute).isFile() || !m_services.openUrl(QUrl::fromLocalFile(absolute)))
        showMessage(QStringLiteral("Cannot find PDF file: [%1]").arg(path), 0);
}

// ---------------------------------------------------------------------------------------------
// backends and search

QString MainWnd::workingDirOf(const Services& services)
{
    return services.workingDir.isEmpty() ? QDir::currentPath() : services.workingDir;
}

QString MainWnd::workingDir() const
{
    return workingDirOf(m_services);
}

void MainWnd::onServerStartError(const QString& error)
{
    // No backend can reach a GUI without its server: say so and offer nothing that would need one.
    const QString text = QStringLiteral("start rt failed. %1").arg(error);
    menuBar()->setEnabled(false);
    m_ui->centralwidget->setEnabled(false);
    MsgBox::critical(nullptr, QString(), text);
    // The status area is connected once the window is placed in its frame.
    QTimer::singleShot(0, this, [this, text]() { showMessage(text, 0); });
}

void MainWnd::launchBackends()
{
    const QStringList programs = BackendLauncher::backendsToStart(*m_config);
    for (const QString& program : programs) {
        const BackendLauncher::Result r = m_launcher->launch(program, workingDir());
        if (r.started)
            GuiLog::info(QStringLiteral("started backend %1 pid=%2").arg(program).arg(r.pid));
        else
            GuiLog::warn(QStringLiteral("backend %1 skipped: %2").arg(program, r.error));
    }
}

void MainWnd::addDeviceType(const std::string& ty1, const std::string& ty2)
{
    // The project page's device tree takes the type pair here once the page exists.
    (void)ty1;
    (void)ty2;
}

void MainWnd::addNetSearchKey(const std::string& key)
{
    const QString name = qstringFromStd(key);
    emit onsigNewDoc(name);
    QAction* entry = m_netSearchMenu->addAction(menuText(name));
    connect(entry, &QAction::triggered, this, [this, key]() { netSearch(key); });
}

void MainWnd::addUartSearchKey(const std::string& key)
{
    const QString name = qstringFromStd(key);
    emit onsigNewDoc(name);
    QAction* entry = m_uartSearchMenu->addAction(menuText(name));
    connect(entry, &QAction::triggered, this, [this, key]() { uartSearch(key); });
}

void MainWnd::uartSearch(const std::string& key)
{
    showProjectPage();
    m_server.uartSearch(key);
}

void MainWnd::showProjectPage()
{
    m_ui->stackedWidget->setCurrentIndex(0);
}

bool MainWnd::askForAddress()
{
    showMessage(QStringLiteral("The IP address is not selected. Please select an IP address .."), 0);
    m_netCardDialog->setCards(m_services.netCards());
    m_netCardDialog->exec();
    return !m_selectedIp.isEmpty();
}

void MainWnd::onCardChosen(const QString& card, const QString& ip)
{
    (void)card;
    m_selectedIp = ip;
    m_server.useIp(qstringToStd(ip));
    showMessage(QStringLiteral("Select the network port to search for the address (%1)...").arg(ip), 0);
}

void MainWnd::startDhcpFor(const QString& address)
{
    if (m_dhcp->isRunning())
        return;
    // Called on the server's thread: only a signal, which Qt queues to the status area.
    m_dhcp->setCallback([this](const std::string& lease) {
        emit onsigMsg(QStringLiteral("DHCP Message:%1").arg(qstringFromStd(lease)), 0);
    });
    const DhcpStartResult result = m_dhcp->start(qstringToStd(address));
    showMessage(qstringFromStd(result.text), 0);
}

void MainWnd::netSearch(const std::string& key)
{
    const QString apipaText =
        QStringLiteral("APIPA(%1) cannot be used as a DHCP server address, Please change to static IP address!!!");
    if (isTqKey(key)) {
        if (m_selectedIp.isEmpty() && !askForAddress())
            return;
        showProjectPage();
        m_server.netSearch(key);
        return;
    }
    // Other device lines get their addresses from the built-in DHCP server on the chosen card.
    if (isApipaAddress(m_selectedIp)) {
        showMessage(apipaText.arg(m_selectedIp), 0);
        return;
    }
    if (m_selectedIp.isEmpty()) {
        if (!askForAddress())
            return;
        if (isApipaAddress(m_selectedIp)) {
            showMessage(apipaText.arg(m_selectedIp), 0);
            MsgBox::critical(nullptr, QStringLiteral("IP Address Error"),
                             QStringLiteral("Not a static IP\nplease set it in the network adapter!!!"));
            return;
        }
        startDhcpFor(m_selectedIp);
    }
    showProjectPage();
    m_server.netSearch(key);
}

void MainWnd::onPhyHeader(const kyv::devheader_ptr& header)
{
    // The project page and the network-audio route table take the device here once they exist.
    (void)header;
}
