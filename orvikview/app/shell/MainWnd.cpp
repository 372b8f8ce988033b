// Main window of the GUI: construction, menus, language, fonts, theme and help documents.
// Device reports are in MainWndDevices.cpp, backends and search in MainWndSearch.cpp, pages in
// MainWndPages.cpp.
#include "orvikview/app/shell/MainWnd.h"

#include "ui_MainWnd.h"

#include "common/AppConfig.h"
#include "orvikview/app/dhcp/DhcpServer.h"
#include "orvikview/app/kit/FamilyLookup.h"
#include "orvikview/app/kit/FontFallbacks.h"
#include "orvikview/app/kit/GuiLog.h"
#include "orvikview/app/kit/TextBytes.h"
#include "orvikview/app/kit/dlgNetWorkCardTable.h"
#include "orvikview/app/shell/BackendLauncher.h"
#include "orvikview/app/shell/DeviceFamilies.h"
#include "orvikview/app/shell/dlgAbout.h"
#include "orvikview/app/shell/themeMan.h"
#include "orvikview/pages/CLnView.h"
#include "orvikview/pages/sSevraTQ508RWView.h"
#include "orvikview/pages/sTovikVrView.h"
#include "orvikview/pages/sSevraTQ61WView.h"
#include "orvikview/project/adb.h"
#include "orvikview/project/sViewProject.h"
#include "orvikview/views/dlgDevRouteTbl.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMenu>

namespace {

// The face applied with the English texts; chineseFontFamily() is its counterpart for the Chinese
// ones.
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

} // namespace

// ---------------------------------------------------------------------------------------------
// construction

MainWnd::MainWnd(QWidget* parent) : MainWnd(parent, Services()) {}

// Every service left null or empty gets the program's own, so a test can replace just the ones it
// needs. The initialisers read m_services, because the parameter has been moved from by then. The
// body runs in a fixed order: widgets, texts and menus, dialogs, connections, settings, and the
// server last.
MainWnd::MainWnd(QWidget* parent, Services services)
    : QMainWindow(parent), m_services(std::move(services)),
      m_config(m_services.config != nullptr ? m_services.config : &AppConfig::instance()),
      m_launcher(m_services.launcher), m_dhcp(m_services.dhcp != nullptr ? m_services.dhcp : &DhcpServer::instance()),
      m_ui(new Ui::MainWnd),
      m_server(m_services.serverPort, qstringToStd(QDir(workingDirOf(m_services)).filePath(QStringLiteral("logs"))))
{
    // Set before anything else, so that the steps below can already log, such as the font size
    // warning of applyFont().
    GuiLog::setLogger(&m_server.logger());
    // m_launcher only borrows; a launcher made here is owned by m_ownLauncher, one handed in stays
    // with the caller.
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

    // The project page asks the family table from its first report on.
    FamilyLookup::install(&DeviceFamilies::lookup());
    setupUi();
    // Needs the widgets made by setupUi(), for the table stores pointers to them.
    setupTexts();

    // The menus belong to the window as their parent; KeyedMenu holds bare pointers and frees
    // nothing. The three maps start empty and fill as entries are reported.
    m_docEntries = KeyedMenu(new QMenu(this));
    m_uartSearchEntries = KeyedMenu(new QMenu(this));
    m_netSearchEntries = KeyedMenu(new QMenu(this));
    m_ui->actionDoc->setMenu(m_docEntries.menu());
    m_ui->actionUartSearch_Device->setMenu(m_uartSearchEntries.menu());
    m_ui->actionNetSearch_Device->setMenu(m_netSearchEntries.menu());

    // The dialogs are made once and kept as children of the window, so that they hold their state
    // between openings and go away with it.
    m_netCardDialog = new dlgNetWorkCardTable(this);
    m_netCardDialog->close();
    m_routeTableDialog = new dlgDevRouteTbl(this);
    m_routeTableDialog->close();
    m_aboutDialog = new dlgAbout(this);
    m_aboutDialog->close();

    // "options" has no handler: the Setting menu is never offered.
    m_ui->menuSetting->menuAction()->setVisible(false);

    connect(m_netCardDialog, &dlgNetWorkCardTable::onsigCard, this,
            [this](const QString& card, const QString& ip) { onCardChosen(card, ip); });
    connect(m_routeTableDialog, &dlgDevRouteTbl::onsig_linkbox_changed, this,
            [this](const std::string& sender, const std::string& receiver, int sCh, int rCh, bool on) {
                m_server.setAES67Route(sender, receiver, sCh, rCh, on);
            });

    connectServer();
    connectProjectPage();
    connectActions();
    connectThemeActions();
    // The context is local to this constructor: a binder that needs it later has to keep a copy,
    // not a reference. The pages it binds exist since setupUi().
    const DevicePageContext pages = pageContext();
    for (const DeviceFamily& family : DeviceFamilies::rows())
        family.bind(*this, pages);

    // Has to follow connectActions(): it triggers the language actions, which would change nothing
    // while they have no handler.
    applySettings();
    // Comes last, when the signals are connected and the settings applied, so nothing the server
    // reports finds the window half built.
    m_server.start();
}

MainWnd::~MainWnd()
{
    // The DHCP thread reports into this window: it ends before anything here goes away.
    if (m_dhcp->isRunning())
        m_dhcp->stop();
    // The server outlives this window; the log it was given goes with the window's rtSvr.
    m_dhcp->setLogger(nullptr);
    // Frees only the struct of widget pointers. The widgets are children of the window and are
    // deleted by the base class destructor, after this body.
    delete m_ui;
    m_ui = nullptr;
    // The logger belongs to m_server, a member destroyed once this body ends, so the GUI log has
    // to let go of it here.
    GuiLog::setLogger(nullptr);
}

void MainWnd::setupUi()
{
    // The project page loads the line-array store of the working folder as it is built.
    adb::setRoot(qstringToStd(QDir(workingDir()).filePath(QStringLiteral("adb"))));
    m_ui->setupUi(this);
    // Borrowed pointers to widgets the form made and the window owns.
    m_project = m_ui->page_pro;
    m_lnPage = m_ui->page_toviklnview;
    m_tovikPanel = m_ui->page_tovikvrView;
    // The form holds a placeholder in the device pages' slots.
    m_tq508rwPage = new sSevraTQ508RWView(m_ui->stackedWidget);
    // Takes out the placeholder and puts the page in at the same index, so the slots of the other
    // pages do not shift. Having the stack as its parent does not make a page part of it;
    // insertWidget() does.
    QWidget* placeholder = m_ui->stackedWidget->widget(TQ508RWSlot);
    m_ui->stackedWidget->removeWidget(placeholder);
    m_ui->stackedWidget->insertWidget(TQ508RWSlot, m_tq508rwPage);
    // The form's pointer would otherwise still name the placeholder deleted on the next line.
    m_ui->page_tq508rw = m_tq508rwPage;
    delete placeholder;
    m_tq61wPage = new sSevraTQ61WView(m_ui->stackedWidget);
    placeholder = m_ui->stackedWidget->widget(TQ61WSlot);
    m_ui->stackedWidget->removeWidget(placeholder);
    m_ui->stackedWidget->insertWidget(TQ61WSlot, m_tq61wPage);
    m_ui->page_tq61w = m_tq61wPage;
    // removeWidget() only takes a widget out of the stack and does not delete it.
    delete placeholder;
}

QStackedWidget* MainWnd::stackedWidget() const
{
    return m_ui->stackedWidget;
}

// Lends pointers and callbacks that all refer to this window, so the context and its copies must
// not be used after the window is gone.
DevicePageContext MainWnd::pageContext()
{
    DevicePageContext c;
    c.server = &m_server;
    c.config = m_config;
    // Reads m_project at each call rather than now, so a seam put in later is the one the pages
    // get.
    c.project = [this]() -> ProjectSeam& { return *m_project; };
    c.status = [this](const QString& text) { showMessage(text, 0); };
    c.home = [this]() { showProjectPage(); };
    return c;
}

void MainWnd::connectActions()
{
    connect(m_ui->actionEnglish, &QAction::triggered, this, [this]() {
        // The texts change first, through the connection made at the end of this function, then
        // the font. The stored number is the one applySettings() reads back at the next start: 1
        // for English, 0 for Chinese.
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
        // A structured binding cannot be captured by a lambda in C++17, hence the plain copy.
        const int size = pt;
        // The empty family keeps the face of the current language and changes the size alone.
        connect(action, &QAction::triggered, this, [this, size]() { applyFont(size, QString()); });
    }
    connect(m_ui->actionDeviceRoute, &QAction::triggered, this, [this]() { m_routeTableDialog->exec(); });
    connect(m_ui->actionTurn_off_all_speaker_LEDs, &QAction::triggered, this, [this]() { turnOffSpeakerLeds(); });
    connect(m_ui->actionAbout, &QAction::triggered, this, [this]() { m_aboutDialog->exec(); });

    connect(this, &MainWnd::onsigNewDoc, this, &MainWnd::addHelpDoc);
    connect(this, &MainWnd::onLangChinese, this, &MainWnd::setChineseText);
    connect(this, &MainWnd::onLangEnglish, this, &MainWnd::setEnglishText);
}

void MainWnd::connectThemeActions()
{
    // One table row per colour: the action, the dialog title, whether the dialog gets this window
    // as its parent, and the themeMan setter that takes the colour.
    struct ThemeAction {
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
        // The handler runs long after this table is gone, so it captures copies of the fields and
        // not the row.
        const QString title = QString::fromLatin1(a.title);
        const bool withParent = a.withParent;
        const auto setter = a.setter;
        connect(a.action, &QAction::triggered, this,
                [this, title, withParent, setter]() { chooseThemeColor(title, withParent, setter); });
    }
}

// Puts the stored settings into effect. The Device and Array menus are only hidden or shown here,
// their actions stay connected either way.
void MainWnd::applySettings()
{
    m_ui->menuDevice->menuAction()->setVisible(m_config->aes67Enable());
    m_ui->menuArray->menuAction()->setVisible(m_config->intValue("[array_enable]") != 0);
    const int lang = m_config->lang();
    // Triggering the action runs the same handler as a click: texts, font and stored language
    // together. Any number other than 0 and 1 leaves the language untouched.
    if (lang == 1)
        m_ui->actionEnglish->trigger();
    else if (lang == 0)
        m_ui->actionChinese->trigger();
    // Needed for the case where neither language action ran. After one that did, it sets the same
    // size again and keeps the family.
    applyFont(m_config->fontPt(), QString());
}

// ---------------------------------------------------------------------------------------------
// static helpers

QString MainWnd::menuText(const QString& text)
{
    return KeyedMenu::menuText(text);
}

QString MainWnd::helpDocPath(const QString& name)
{
    return DeviceFamilies::helpDocOf(name);
}

// ---------------------------------------------------------------------------------------------
// messages, fonts, language, theme

void MainWnd::showMessage(const QString& msg, int show_ms)
{
    emit onsigMsg(msg, show_ms);
}

// Sets one font for the whole program and stores its size in the settings. An empty family means
// that the current one stays.
void MainWnd::applyFont(int pointSize, const QString& family)
{
    // Zero and negative sizes, which a font cannot have, are replaced by the default of the
    // setting and logged.
    if (pointSize <= 0) {
        const int fallback = AppConfig::defaultOf("[font_pt]");
        GUI_LOG_WARN(QStringLiteral("font size %1 is no size; using %2 pt").arg(pointSize).arg(fallback));
        pointSize = AppConfig::defaultOf("[font_pt]");
    }
    // Starts from the font now in force, so its other properties, and without a new family its
    // face, carry over.
    QFont font = QApplication::font();
    if (!family.isEmpty()) {
        font.setFamily(family);
        font.setFamilies(fontFamilies(family)); // the list, not the single family, picks the face
    }
    // Stored after the check above, so a useless size is overwritten by the one really used.
    m_config->value("[font_pt]") = std::to_string(pointSize);
    font.setPointSize(pointSize);
    QApplication::setFont(font);
    setFont(font);
    // A font set on a widget itself wins over the application's and the parent's, so each one is
    // set in turn. The search goes through all levels and reaches the pages and the dialogs too.
    const auto widgets = findChildren<QWidget*>();
    for (QWidget* w : widgets)
        w->setFont(font);
    // Has to come after the loop, which would overwrite the larger fonts that the pages give
    // themselves.
    increasePageFonts();
}

void MainWnd::setupTexts()
{
    Ui::MainWnd& u = *m_ui;
    // Each entry joins a widget and its setter with the English text, then the Chinese one. A text
    // left out here does not follow the language switch.
    m_texts.add(u.menuSearch_S, &QMenu::setTitle, "Search Device", "搜索设备")
        .add(u.actionUartSearch_Device, &QAction::setText, "Uart Search", "通过串口搜索")
        .add(u.actionNetSearch_Device, &QAction::setText, "Net Search", "通过网口搜索")
        .add(u.menuLanguage, &QMenu::setTitle, "Language", "语言")
        .add(u.actionChinese, &QAction::setText, "Chinese", "中文")
        .add(u.actionEnglish, &QAction::setText, "English", "英文")
        .add(u.menuHelp, &QMenu::setTitle, "Help", "帮助")
        .add(u.actionDoc, &QAction::setText, "Doc", "文档")
        .add(u.actionAbout, &QAction::setText, "About", "关于")
        .add(u.menuArray, &QMenu::setTitle, "Array", "阵列")
        .add(u.actionLoad_Array, &QAction::setText, "Load Array", "加载阵列")
        .add(u.actionCreate_Array, &QAction::setText, "Create Array", "创建阵列")
        .add(u.menuDevice, &QMenu::setTitle, "Device", "设备")
        .add(u.actionDeviceRoute, &QAction::setText, "Device Route", "设备路由")
        .add(u.actionTurn_off_all_speaker_LEDs, &QAction::setText, "Turn off all speaker LEDs", "关闭所有音箱LED灯")
        .add(u.menuSetting, &QMenu::setTitle, "Setting", "设置")
        .add(u.actionOptions, &QAction::setText, "options", "选项")
        .add(u.menuFomt, &QMenu::setTitle, "Font Size", "字体大小")
        .add(u.menuTheme, &QMenu::setTitle, "Theme Color", "主题颜色")
        .add(u.actionTitle, &QAction::setText, "Title", "标题栏")
        .add(u.actionBackGround, &QAction::setText, "BackGround", "背景")
        .add(u.actionFont, &QAction::setText, "Font", "字体")
        .add(u.actionBorder, &QAction::setText, "Border", "边框")
        .add(u.actionControl, &QAction::setText, "Control", "控件")
        .add(u.actionControl_Hover, &QAction::setText, "Control Hover", "控件悬浮")
        .add(u.actionControl_Pressed, &QAction::setText, "Control Pressed", "控件点击")
        .add(u.actionControl_Checked, &QAction::setText, "Control Checked", "控件锁定");
}

// Runs on onLangEnglish: first the window's own menus, then the texts of the pages.
void MainWnd::setEnglishText()
{
    m_texts.apply(BilingualText::Lang::English);
    applyPageTexts(BilingualText::Lang::English);
}

void MainWnd::setChineseText()
{
    m_texts.apply(BilingualText::Lang::Chinese);
    applyPageTexts(BilingualText::Lang::Chinese);
}

// Every colour of the theme menu comes through here; only the title, the parent and the setter
// differ.
void MainWnd::chooseThemeColor(const QString& title, bool withParent, void (themeMan::*setter)(const QColor&))
{
    const QColor colour = m_services.colorPicker(QColor(Qt::gray), withParent ? this : nullptr, title);
    // An invalid colour means that the operator cancelled. Without a theme there is nothing to
    // set, and no change is announced.
    if (!colour.isValid() || m_theme == nullptr)
        return;
    (m_theme->*setter)(colour);
    // Sent after the setter, so whoever listens reads the new colour.
    emit onsigThemeChanged();
}

// ---------------------------------------------------------------------------------------------
// help documents

void MainWnd::addHelpDoc(const QString& name)
{
    // The menu returns null for a name it already has, so a name reported twice gets neither a
    // second entry nor a second connection.
    if (QAction* entry = m_docEntries.add(name))
        connect(entry, &QAction::triggered, this, [this, name]() { openHelpDoc(name); });
}

// For "TQ61W" the table gives "backends/PDF/TQ61W.pdf", which is opened from the working folder. A
// name that no family claims does nothing, without a message.
void MainWnd::openHelpDoc(const QString& name)
{
    const QString path = helpDocPath(name);
    if (path.isEmpty())
        return;
    const QString absolute = QDir(workingDir()).absoluteFilePath(path);
    // The file is checked first, so nothing is handed to the opener when it is absent. A missing
    // file and an opener that reports failure show the same text, with the relative path.
    if (!QFileInfo(absolute).isFile() || !m_services.openUrl(QUrl::fromLocalFile(absolute)))
        showMessage(QStringLiteral("Cannot find PDF file: [%1]").arg(path), 0);
}

// ---------------------------------------------------------------------------------------------
// working folder

QString MainWnd::workingDirOf(const Services& services)
{
    // Static and given the services, so that the constructor's initialiser list can use it for the
    // log folder. With no folder set, the current one is asked for at each call and a later change
    // of it shows.
    return services.workingDir.isEmpty() ? QDir::currentPath() : services.workingDir;
}

QString MainWnd::workingDir() const
{
    return workingDirOf(m_services);
}
