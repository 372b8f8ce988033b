// The main window offscreen: start-up order, settings, language, fonts, theme colours, help documents,
// search menus and searches against fake backends on loopback.
#include "common/AppConfig.h"
#include "common/rtmsg.h"
#include "orvikview/app/dhcp/DhcpServer.h"
#include "orvikview/app/kit/MsgBox.h"
#include "orvikview/app/kit/dlgNetWorkCardTable.h"
#include "orvikview/app/shell/BackendLauncher.h"
#include "orvikview/app/shell/MainWnd.h"
#include "orvikview/app/shell/dlgAbout.h"
#include "orvikview/app/shell/themeMan.h"
#include "orvikview/pages/CLnView.h"
#include "orvikview/pages/sSevraTQ508RWView.h"
#include "orvikview/pages/sSevraTQ61WView.h"
#include "tests/orvikview/GuiTestApp.h"
#include "tests/orvikview/MainWndLookup.h"
#include "tests/orvikview/app/dhcp/DhcpTestRequest.h"
#include "tests/platform/LoopbackUdpPeer.h"
#include "tests/support/FakeBackend.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Searches by object name through all of the window's children; null when there is no such widget.
QStackedWidget* stackOf(MainWnd& w)
{
    return w.findChild<QStackedWidget*>(QStringLiteral("stackedWidget"));
}

// Records what would start, starts nothing.
class RecordingLauncher : public BackendLauncher
{
public:
    struct Call {
        QString program;
        QString workingDir;
    };
    // Answers every start as a success, so the window goes on as if the backend were running, and
    // keeps the program and folder for the test to compare.
    Result launch(const QString& program, const QString& workingDir) override
    {
        calls.push_back({program, workingDir});
        Result r;
        r.started = true;
        r.pid = 4242;
        return r;
    }
    // The programs in the order of their launch, so that a comparison with a list also checks the
    // start order.
    QStringList programs() const
    {
        QStringList list;
        for (const Call& c : calls)
            list << c.program;
        return list;
    }
    std::vector<Call> calls;
};

// The DHCP server as the main window sees it; binds nothing.
class FakeDhcp : public DhcpServer
{
public:
    // Takes its outcome from `result`: a test that sets result.ok to false before the search gets
    // a failed start, after which isRunning() is false too.
    DhcpStartResult start(const std::string& address) override
    {
        starts.push_back(address);
        running = result.ok;
        return result;
    }
    // Counts every call, also one made while nothing runs, so a test can tell whether the window
    // asked for the stop at all.
    void stop() override
    {
        ++stops;
        running = false;
    }
    bool isRunning() const override { return running; }
    // Kept so that a test can report a lease itself, from whatever thread it likes.
    void setCallback(LeaseCallback cb) override { callback = std::move(cb); }

    // The default is a successful start; the text is what the window is expected to show in its
    // status area.
    DhcpStartResult result{true, "dhcp server:192.168.1.10\nmask:255.255.255.0\nrange:192.168.1.2 - 192.168.1.252\n"};
    std::vector<std::string> starts;
    int stops = 0;
    bool running = false;
    LeaseCallback callback;
};

// Builds the main window with its outside services replaced by members of the fixture: settings in
// a temporary folder, launcher, DHCP server, network cards, colour picker, URL opener and message
// boxes. A test sets the settings and the prepared answers, calls make(), works the window and
// then reads the recorded calls.
class MainWndTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        guiTestApp();
        ASSERT_TRUE(m_dir.isValid());
        // The settings file lies in the temporary folder, so each test starts without stored
        // settings and leaves none for the next. The "backends" folder is not created here; tests
        // that need it do so themselves.
        m_config = std::make_unique<AppConfig>(m_dir.filePath("backends/cfg_orvik.ini").toStdString(), "");
        // Message boxes are recorded and answered with Ok at once. A real one would wait for a
        // user and hold up the test.
        m_boxes = std::make_unique<MsgBox::Override>([this](const MsgBox::Request& r) {
            boxes.push_back(r);
            return int(QMessageBox::Ok);
        });
        // The application font belongs to the whole process and the language and size actions
        // change it, so every test begins from the same family and size.
        QApplication::setFont(QFont(QStringLiteral("Segoe UI"), 9, QFont::Bold));
    }

    // Settings must be in place before this call, because the window reads them while it is being
    // built. Port 0 lets the system choose a free port. If a window already exists, the new one is
    // complete before the old one is destroyed, so tests that build several reset m_wnd in
    // between.
    MainWnd& make(quint16 port = 0)
    {
        MainWnd::Services s;
        s.config = m_config.get();
        s.launcher = &launcher;
        // The pointer is read here once, so realDhcp has to be set before the window is made.
        s.dhcp = realDhcp != nullptr ? realDhcp : &dhcp;
        // The card list is read whenever the window asks for it, not when it is built.
        s.netCards = [this]() { return cards; };
        s.colorPicker = [this](const QColor& initial, QWidget* parent, const QString& title) {
            pickerCalls.push_back({initial, parent, title});
            return pickedColour;
        };
        s.openUrl = [this](const QUrl& url) {
            opened.push_back(url);
            return openResult;
        };
        s.serverPort = port;
        s.workingDir = m_dir.path();
        m_wnd = std::make_unique<MainWnd>(nullptr, std::move(s));
        // The spy can only be attached once the window exists, so it does not see messages emitted
        // during construction.
        m_spy = std::make_unique<QSignalSpy>(m_wnd.get(), qOverload<QString, int>(&MainWnd::onsigMsg));
        return *m_wnd;
    }

    // The texts sent to the status area so far, oldest first; the second argument of the signal is
    // dropped.
    QStringList messages() const
    {
        QStringList list;
        for (const auto& args : *m_spy)
            list << args.at(0).toString();
        return list;
    }

    AppConfig& config() { return *m_config; }

    struct PickerCall {
        QColor initial;
        QWidget* parent;
        QString title;
    };

    QTemporaryDir m_dir;
    std::unique_ptr<AppConfig> m_config;
    std::unique_ptr<MsgBox::Override> m_boxes;
    std::vector<MsgBox::Request> boxes;
    RecordingLauncher launcher;
    FakeDhcp dhcp;
    DhcpServer* realDhcp = nullptr; // in the fake's place when set
    NetCardMap cards;
    std::vector<PickerCall> pickerCalls;
    // Invalid until a test sets it, which is what a cancelled colour dialog returns.
    QColor pickedColour;
    std::vector<QUrl> opened;
    bool openResult = true;
    // Declared after the services it points to, so it is destroyed before them; its destructor may
    // still call the DHCP server. The spy follows it and goes first.
    std::unique_ptr<MainWnd> m_wnd;
    std::unique_ptr<QSignalSpy> m_spy;
};

TEST_F(MainWndTest, BackendsStartWhileTheWindowIsBuiltAsTheSettingsSay)
{
    MainWnd& w = make();
    EXPECT_TRUE(w.serverStarted());
    // Compared as a list, so the order tovik, sevra, brael is checked along with the programs.
    EXPECT_EQ(launcher.programs(),
              (QStringList{BackendLauncher::tovikPath(), BackendLauncher::sevraPath(), BackendLauncher::braelPath()}));
    for (const auto& c : launcher.calls)
        EXPECT_EQ(c.workingDir, m_dir.path());
    EXPECT_TRUE(boxes.empty());
}

TEST_F(MainWndTest, DetachedBackendsAreNotStartedButTheServerIs)
{
    // The value has to be set before make(), since the backends are launched during construction.
    config().value("[detach_exe]") = "1";
    MainWnd& w = make();
    EXPECT_TRUE(w.serverStarted());
    EXPECT_TRUE(launcher.calls.empty());
}

TEST_F(MainWndTest, ATakenPortIsReportedAndTheWindowOffersNothing)
{
    // Holds a port that the system picked and keeps listening until the end of the test, so the
    // window's server cannot take it.
    QTcpServer holder;
    ASSERT_TRUE(holder.listen(QHostAddress::LocalHost, 0));
    MainWnd& w = make(holder.serverPort());
    EXPECT_FALSE(w.serverStarted());
    // A backend would have no server to connect to, so none may be launched when listening fails.
    EXPECT_TRUE(launcher.calls.empty());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].kind, MsgBox::Kind::Critical);
    EXPECT_TRUE(boxes[0].text.startsWith("start rt failed. ")) << boxes[0].text.toStdString();
    EXPECT_FALSE(w.menuBar()->isEnabled());
    EXPECT_FALSE(w.centralWidget()->isEnabled());
    // The status area hears it once the window sits in its frame.
    QTRY_VERIFY(messages().contains(boxes[0].text));
}

TEST_F(MainWndTest, MenusFollowTheSettings)
{
    struct Case {
        const char* aes67;
        const char* array;
        bool device;
        bool arrayMenu;
    };
    // Only "0" hides a menu: the array setting "x" in the last case still shows it. The two
    // settings are varied separately to show that neither affects the other's menu.
    const Case cases[] = {
        {"1", "1", true, true}, {"0", "1", false, true}, {"1", "0", true, false}, {"1", "x", true, true}};
    for (const Case& c : cases) {
        config().value("[aes67_enable]") = c.aes67;
        config().value("[array_enable]") = c.array;
        MainWnd& w = make();
        EXPECT_EQ(menuOf(w, "menuDevice")->menuAction()->isVisible(), c.device) << c.aes67;
        EXPECT_EQ(menuOf(w, "menuArray")->menuAction()->isVisible(), c.arrayMenu) << c.array;
        EXPECT_FALSE(menuOf(w, "menuSetting")->menuAction()->isVisible());
        // The old window goes before the settings are changed for the next case, as both windows
        // would use the same AppConfig.
        m_wnd.reset();
    }
}

// Every text that the language switch sets: member, English, Chinese.
struct LangText {
    const char* member;
    const char* english;
    const char* chinese;
};
// The first column is an object name, of a menu or of an action, as shownText looks it up.
const LangText g_langTexts[] = {
    {"menuSearch_S", "Search Device", "搜索设备"},
    {"actionUartSearch_Device", "Uart Search", "通过串口搜索"},
    {"actionNetSearch_Device", "Net Search", "通过网口搜索"},
    {"menuLanguage", "Language", "语言"},
    {"actionChinese", "Chinese", "中文"},
    {"actionEnglish", "English", "英文"},
    {"menuHelp", "Help", "帮助"},
    {"actionDoc", "Doc", "文档"},
    {"actionAbout", "About", "关于"},
    {"menuArray", "Array", "阵列"},
    {"actionLoad_Array", "Load Array", "加载阵列"},
    {"actionCreate_Array", "Create Array", "创建阵列"},
    {"menuDevice", "Device", "设备"},
    {"actionDeviceRoute", "Device Route", "设备路由"},
    {"actionTurn_off_all_speaker_LEDs", "Turn off all speaker LEDs", "关闭所有音箱LED灯"},
    {"menuSetting", "Setting", "设置"},
    {"actionOptions", "options", "选项"},
    {"menuFomt", "Font Size", "字体大小"},
    {"menuTheme", "Theme Color", "主题颜色"},
    {"actionTitle", "Title", "标题栏"},
    {"actionBackGround", "BackGround", "背景"},
    {"actionFont", "Font", "字体"},
    {"actionBorder", "Border", "边框"},
    {"actionControl", "Control", "控件"},
    {"actionControl_Hover", "Control Hover", "控件悬浮"},
    {"actionControl_Pressed", "Control Pressed", "控件点击"},
    {"actionControl_Checked", "Control Checked", "控件锁定"},
};

// Tries menus first and then actions. An unknown name gives a placeholder that matches no table
// text, so the comparison fails and shows the name instead of following a null pointer.
QString shownText(MainWnd& w, const char* member)
{
    if (auto* menu = w.findChild<QMenu*>(member))
        return menu->title();
    if (auto* action = w.findChild<QAction*>(member))
        return action->text();
    return QStringLiteral("<no %1>").arg(member);
}

TEST_F(MainWndTest, LanguageSwitchSetsEveryTextAndIsStored)
{
    MainWnd& w = make();
    // Nothing is stored yet, so this also shows that English is the language without a setting.
    for (const LangText& t : g_langTexts)
        EXPECT_EQ(shownText(w, t.member), QString::fromUtf8(t.english)) << t.member;
    EXPECT_EQ(QApplication::font().family(), "Segoe UI");

    act(w, "actionChinese")->trigger();
    for (const LangText& t : g_langTexts)
        EXPECT_EQ(shownText(w, t.member), QString::fromUtf8(t.chinese)) << t.member;
    // "0" stands for Chinese and "1" for English. Each switch stores its value and brings its own
    // font family with it.
    EXPECT_EQ(config().value("[lang]"), "0");
    EXPECT_EQ(QApplication::font().family(), "Microsoft YaHei");

    act(w, "actionEnglish")->trigger();
    for (const LangText& t : g_langTexts)
        EXPECT_EQ(shownText(w, t.member), QString::fromUtf8(t.english)) << t.member;
    EXPECT_EQ(config().value("[lang]"), "1");
    EXPECT_EQ(QApplication::font().family(), "Segoe UI");
    // The size actions keep their own texts in both languages.
    EXPECT_EQ(act(w, "action_font11")->text(), "11pt");
}

TEST_F(MainWndTest, StoredLanguageAndFontComeBackAtStart)
{
    // Both values are written as strings before the window is built, the form in which the
    // switches above store them.
    config().value("[lang]") = "0";
    config().value("[font_pt]") = "11";
    MainWnd& w = make();
    EXPECT_EQ(shownText(w, "menuSearch_S"), "搜索设备");
    EXPECT_EQ(QApplication::font().family(), "Microsoft YaHei");
    EXPECT_EQ(QApplication::font().pointSize(), 11);
    EXPECT_EQ(stackOf(w)->font().pointSize(), 11);
}

TEST_F(MainWndTest, AnUnknownLanguageTriggersNeitherAndBadFontSizesUseTheDefault)
{
    struct Case {
        const char* lang;
        const char* font;
        const char* title;
        int pt;
    };
    // Language "7" belongs to neither switch, so the menu keeps the text it was built with,
    // "Search", while its font size 10 is still used. The other three sizes, one not a number, one
    // zero and one negative, all fall back to 9.
    const Case cases[] = {{"7", "10", "Search", 10},
                          {"1", "abc", "Search Device", 9},
                          {"1", "0", "Search Device", 9},
                          {"1", "-4", "Search Device", 9}};
    for (const Case& c : cases) {
        config().value("[lang]") = c.lang;
        config().value("[font_pt]") = c.font;
        MainWnd& w = make();
        EXPECT_EQ(shownText(w, "menuSearch_S"), c.title) << c.lang;
        EXPECT_EQ(QApplication::font().pointSize(), c.pt) << c.font;
        // The size in use is written back, so "abc" in the settings has become "9" by now.
        EXPECT_EQ(config().value("[font_pt]"), std::to_string(c.pt));
        m_wnd.reset();
    }
}

TEST_F(MainWndTest, FontSizeReachesEveryWidgetAndKeepsTheLanguagesFamily)
{
    MainWnd& w = make();
    // The language is switched first, so the size change that follows has a family other than the
    // starting one to preserve.
    act(w, "actionChinese")->trigger();
    act(w, "action_font11")->trigger();
    EXPECT_EQ(config().value("[font_pt]"), "11");
    EXPECT_EQ(QApplication::font().pointSize(), 11);
    EXPECT_EQ(QApplication::font().family(), "Microsoft YaHei");
    EXPECT_EQ(w.font().pointSize(), 11);
    // Finds children at every depth, including those on stack pages that are not shown.
    const auto widgets = w.findChildren<QWidget*>();
    ASSERT_FALSE(widgets.isEmpty());
    for (QWidget* child : widgets) {
        // A device page's block views size their own drawing fonts.
        if (w.tq508rwPage()->isAncestorOf(child) || w.tq61wPage()->isAncestorOf(child) ||
            w.lnPage()->isAncestorOf(child))
            continue;
        EXPECT_EQ(child->font().pointSize(), 11) << child->objectName().toStdString();
    }
    // The loop above leaves out the widgets inside the device pages; the pages themselves must
    // still take the size.
    EXPECT_EQ(w.tq508rwPage()->font().pointSize(), 11);
    EXPECT_EQ(w.tq61wPage()->font().pointSize(), 11);

    // A second, smaller size shows that the font can be set again and is not only ever applied
    // once.
    act(w, "action_font8")->trigger();
    EXPECT_EQ(config().value("[font_pt]"), "8");
    EXPECT_EQ(stackOf(w)->font().pointSize(), 8);
}

TEST_F(MainWndTest, ThemeColoursGoThroughThePickerToTheThemeManager)
{
    MainWnd& w = make();
    QDir(m_dir.path()).mkpath("backends");
    themeMan theme(nullptr, m_dir.path());
    theme.load();
    // The window gets the manager only now, so it has to be set before the first colour action is
    // triggered.
    w.setThemeManager(&theme);
    QSignalSpy changed(&w, &MainWnd::onsigThemeChanged);

    struct Case {
        QAction* action;
        const char* title;
        bool parented;
        const char* variable;
    };
    // Each row ties an action to its dialog title and to the one theme variable it may write. Only
    // the title colour's dialog gets the window as its parent; the others are given none.
    const Case cases[] = {
        {act(w, "actionTitle"), "Title", true, "$th_title_color"},
        {act(w, "actionBackGround"), "BackGround", false, "$th_background_color"},
        {act(w, "actionBorder"), "Border", false, "$th_border_color"},
        {act(w, "actionFont"), "Font", false, "$th_font_color"},
        {act(w, "actionControl"), "Contorls", false, "$th_com_color"},
        {act(w, "actionControl_Hover"), "Contorl Hover", false, "$th_com_hover_color"},
        {act(w, "actionControl_Pressed"), "Contorl Pressed", false, "$th_com_pressed_color"},
        {act(w, "actionControl_Checked"), "Contorl Checked", false, "$th_com_checked_color"},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Each row picks a different red value, so a colour written to the wrong variable cannot
        // pass by chance. The first is QColor(10, 20, 30), which the theme stores as the name
        // "#0a141e".
        pickedColour = QColor(10 + n, 20, 30);
        c.action->trigger();
        ++n;
        ASSERT_EQ(pickerCalls.size(), static_cast<size_t>(n));
        EXPECT_EQ(pickerCalls.back().title, c.title);
        EXPECT_EQ(pickerCalls.back().parent, c.parented ? &w : nullptr) << c.title;
        // The dialog starts from grey whatever colour the theme holds.
        EXPECT_EQ(pickerCalls.back().initial, QColor(Qt::gray));
        EXPECT_EQ(theme.dictionary().at(c.variable), pickedColour.name()) << c.variable;
        // One signal for each picked colour: the count has to keep step with the row number.
        EXPECT_EQ(changed.count(), n);
    }

    // A cancelled dialog changes nothing and says nothing.
    const auto before = theme.dictionary();
    // A default QColor is invalid, which is how a colour dialog reports that it was cancelled.
    pickedColour = QColor();
    act(w, "actionBorder")->trigger();
    EXPECT_EQ(theme.dictionary(), before);
    EXPECT_EQ(changed.count(), n);
}

TEST_F(MainWndTest, HelpDocumentsOnePerNameAndTheirFiles)
{
    MainWnd& w = make();
    QDir(m_dir.path()).mkpath("backends/PDF");
    // Opening for writing creates an empty file, and the temporary closes it at the end of the
    // statement. It is the only document made, so the LN document is the missing one further down.
    QFile(m_dir.filePath("backends/PDF/TQ61W.pdf")).open(QIODevice::WriteOnly);

    w.addHelpDoc("TQ508RW");
    // The name added twice must give one entry, hence two entries from three calls.
    w.addHelpDoc("TQ508RW");
    w.addHelpDoc("LN31&57");
    ASSERT_EQ(w.docMenu()->actions().size(), 2);
    // In key order, "&" shown as itself.
    EXPECT_EQ(w.docMenu()->actions()[0]->text(), "LN31&&57");
    EXPECT_EQ(w.docMenu()->actions()[1]->text(), "TQ508RW");

    struct Case {
        const char* name;
        const char* path;
    };
    // Several names share a document: both TQ names lead to one file and the LN names and X3100 to
    // another. The match is exact, so a lower-case name or one with a trailing space gets an empty
    // path.
    const Case cases[] = {
        {"TQ508RW", "backends/PDF/TQ61W.pdf"},
        {"TQ61W", "backends/PDF/TQ61W.pdf"},
        {"LN57", "backends/PDF/LNSeries.pdf"},
        {"X3100", "backends/PDF/LNSeries.pdf"},
        {"tq61w", ""},
        {"TQ61W ", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MainWnd::helpDocPath(c.name), c.path) << c.name;

    // Entry 1 is TQ508RW, whose document is the TQ61W file, the one that exists. The path is
    // resolved against the working folder.
    w.docMenu()->actions()[1]->trigger();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], QUrl::fromLocalFile(m_dir.filePath("backends/PDF/TQ61W.pdf")));
    EXPECT_TRUE(messages().isEmpty());

    // A missing file is said, and the opener is never asked.
    w.docMenu()->actions()[0]->trigger();
    EXPECT_EQ(opened.size(), 1u);
    EXPECT_EQ(messages(), QStringList{"Cannot find PDF file: [backends/PDF/LNSeries.pdf]"});

    // The file exists but the opener now reports failure, and the user gets the same message as
    // for a missing file.
    openResult = false;
    w.openHelpDoc("TQ61W");
    EXPECT_EQ(messages().last(), "Cannot find PDF file: [backends/PDF/TQ61W.pdf]");
    w.openHelpDoc("tq61w");
    // The second call is the failed attempt for TQ61W. For "tq61w" there is no path at all, so the
    // opener is not asked and the count stays at two.
    EXPECT_EQ(opened.size(), 2u);
}

TEST_F(MainWndTest, AboutBoxRunsModally)
{
    MainWnd& w = make();
    EXPECT_EQ(w.aboutDialog()->windowTitle(), "About");
    EXPECT_EQ(w.aboutDialog()->size(), QSize(328, 221));
    EXPECT_EQ(dlgAbout::aboutText(), "Velmora: Windows Control Application\nFor(TQ61W, TQ508RW, LN31, LN57, LN93)\n");
    bool shown = false;
    // The action does not return while the modal box is open, so the box is checked and accepted
    // from within this hook.
    whenModalShown([&](QWidget* modal) {
        shown = modal == w.aboutDialog();
        static_cast<QDialog*>(modal)->accept();
    });
    act(w, "actionAbout")->trigger();
    EXPECT_TRUE(shown);
}

TEST_F(MainWndTest, ClosingStopsARunningDhcpServer)
{
    make();
    // Set directly on the fake, as if an earlier search had started the server.
    dhcp.running = true;
    m_wnd.reset();
    EXPECT_EQ(dhcp.stops, 1);
    // The fake's stop() has set running to false, so the second window closes with no server
    // running and must leave the count at one.
    make();
    m_wnd.reset();
    EXPECT_EQ(dhcp.stops, 1);
}

// --- searches against fake backends on loopback ---

// As a real double-click on a row of the card table.
void doubleClickRow(QTableWidget* table, int row)
{
    // The positions are relative to the viewport, without the header; five pixels in from the
    // corner lie inside the first cell of the row.
    const QPoint p(table->columnViewportPosition(0) + 5, table->rowViewportPosition(row) + 5);
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, p);
    // A real double click is preceded by a single one, so both are sent to the viewport, which is
    // the widget that receives a table's mouse events.
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, p);
}

QStringList texts(QMenu* menu)
{
    QStringList list;
    for (const QAction* a : menu->actions())
        list << a->text();
    return list;
}

// Takes the text as the menu shows it, so a key with "&" has to be given with "&&". When no entry
// matches, the failure names the text and null is returned.
QAction* entry(QMenu* menu, const QString& text)
{
    for (QAction* a : menu->actions()) {
        if (a->text() == text)
            return a;
    }
    ADD_FAILURE() << "no entry " << text.toStdString();
    return nullptr;
}

std::vector<std::string> keysOf(const fakes::FakeBackend& b, RtFid code, const char* member)
{
    std::vector<std::string> keys;
    for (const auto& m : b.receivedWithCode(code))
        keys.push_back(m.json.value(member, std::string("<none>")));
    return keys;
}

// Connects two fake backends to the window's real server, so a search runs from the menu entry
// over the socket to the backend that announced the key.
class MainWndSearchTest : public MainWndTest
{
protected:
    // Two backends as sevra and tovik announce themselves.
    MainWnd& start()
    {
        // Keeps the window from launching its own backends; the two fakes take their place.
        config().value("[detach_exe]") = "1";
        // A test that needs a particular address fills in the cards before calling this, and they
        // are kept.
        if (cards.isEmpty())
            cards["Ethernet"] = {"192.168.1.10"};
        MainWnd& w = make();
        const uint16_t port = w.server().serverPort();
        // The port is known only after the window's server listens, so the fakes are made after
        // the window.
        sevra = std::make_unique<fakes::FakeBackend>(port);
        tovik = std::make_unique<fakes::FakeBackend>(port);
        EXPECT_TRUE(sevra->connect());
        EXPECT_TRUE(tovik->connect());
        sevra->announce("Speaker", "TQ508RW");
        sevra->announceNetKeys({"TQ508RW", "TQ61W"});
        tovik->announce("Processor", "LN31");
        tovik->announceNetKeys({"LN31&57"});
        tovik->announceUartKeys({"LN31&57"});
        // Waits until the announcements have become menu entries: TQ508RW, TQ61W and LN31&57 for
        // the network, and one serial entry. Tests can then trigger an entry straight away.
        EXPECT_TRUE(QTest::qWaitFor(
            [&]() { return w.netSearchMenu()->actions().size() == 3 && w.uartSearchMenu()->actions().size() == 1; },
            5000));
        return w;
    }

    // Runs `search` while the card table is up and picks `row` (or closes the table at -1).
    void choosingCard(int row, const std::function<void()>& search)
    {
        bool asked = false;
        // The search stays inside the card table until a card is chosen or the table is closed, so
        // the choice has to be made from this hook while `search` is still running.
        whenModalShown([&](QWidget* modal) {
            auto* dlg = qobject_cast<dlgNetWorkCardTable*>(modal);
            asked = dlg != nullptr;
            if (dlg != nullptr && row >= 0)
                doubleClickRow(dlg->table(), row);
            else
                static_cast<QDialog*>(modal)->reject();
        });
        search();
        // Fails both when no dialog came up and when a dialog of another type did.
        EXPECT_TRUE(asked);
    }

    // Members of the derived class, so at the end of a test the links close before the base
    // fixture destroys the window.
    std::unique_ptr<fakes::FakeBackend> sevra;
    std::unique_ptr<fakes::FakeBackend> tovik;
};

TEST_F(MainWndSearchTest, AnnouncedKeysFillTheSearchAndHelpMenus)
{
    MainWnd& w = start();
    EXPECT_EQ(texts(w.netSearchMenu()), (QStringList{"LN31&&57", "TQ508RW", "TQ61W"}));
    EXPECT_EQ(texts(w.uartSearchMenu()), (QStringList{"LN31&&57"}));
    EXPECT_EQ(texts(w.docMenu()), (QStringList{"LN31&&57", "TQ508RW", "TQ61W"}));

    // Keys announced again (a backend that reconnects) keep their one entry; a new key is added
    // at its place in key order.
    sevra->announceUartKeys({"LN31&57"});
    // Two of these keys are known and come in the reverse order; only NEW1 is new, which makes
    // four entries.
    sevra->announceNetKeys({"TQ61W", "TQ508RW", "NEW1"});
    // The serial keys were sent first on the same link, so once the fourth network entry is there,
    // they have been handled as well.
    ASSERT_TRUE(QTest::qWaitFor([&]() { return w.netSearchMenu()->actions().size() == 4; }, 5000));
    EXPECT_EQ(texts(w.netSearchMenu()), (QStringList{"LN31&&57", "NEW1", "TQ508RW", "TQ61W"}));
    EXPECT_EQ(texts(w.uartSearchMenu()), (QStringList{"LN31&&57"}));
    EXPECT_EQ(texts(w.docMenu()), (QStringList{"LN31&&57", "NEW1", "TQ508RW", "TQ61W"}));
}

// The backends link in whatever order they come up (sevra's two sessions on two links of their
// own): two starts with the announcements in opposite orders show the same menus.
TEST_F(MainWndSearchTest, MenuOrderIsTheSameWhicheverBackendAnnouncesFirst)
{
    // start() is not used here, because it connects its backends in one fixed order.
    config().value("[detach_exe]") = "1";
    struct Announcer {
        std::vector<std::string> netKeys;
        std::vector<std::string> uartKeys;
    };
    const std::vector<Announcer> backends = {
        {{"TQ508RW"}, {}},                                     // sevra's TQ508RW session
        {{"TQ61W"}, {}},                                       // sevra's TQ61W session
        {{"LN93", "LN31", "LN57"}, {"LN93", "LN31", "LN57"}}, // tovik
    };
    struct Menus {
        QStringList net, uart, doc;
    };
    // Builds a window, links the backends in the given order, copies the three menus' texts and
    // takes everything down again, so that the second run begins with empty menus.
    auto startWith = [&](const std::vector<std::size_t>& order) {
        MainWnd& w = make();
        std::vector<std::unique_ptr<fakes::FakeBackend>> links;
        // The totals expected so far. For the order 0, 1, 2 the network menu grows to 1, 2 and 5
        // entries and the serial menu to 0, 0 and 3; for 2, 1, 0 they are 3, 4, 5 and 3, 3, 3.
        int net = 0;
        int uart = 0;
        for (const std::size_t i : order) {
            links.push_back(std::make_unique<fakes::FakeBackend>(w.server().serverPort()));
            EXPECT_TRUE(links.back()->connect());
            // Each announcement lands before the next goes out, so the order is the one given.
            net += int(backends[i].netKeys.size());
            uart += int(backends[i].uartKeys.size());
            links.back()->announceNetKeys(backends[i].netKeys);
            if (!backends[i].uartKeys.empty())
                links.back()->announceUartKeys(backends[i].uartKeys);
            EXPECT_TRUE(QTest::qWaitFor(
                [&]() {
                    return w.netSearchMenu()->actions().size() == net && w.uartSearchMenu()->actions().size() == uart;
                },
                5000));
        }
        Menus m{texts(w.netSearchMenu()), texts(w.uartSearchMenu()), texts(w.docMenu())};
        // The links refer to this window's server, so they are closed before the window goes.
        links.clear();
        m_wnd.reset();
        return m;
    };
    const Menus first = startWith({0, 1, 2});
    const Menus second = startWith({2, 1, 0});
    // In key order, although LN93 is announced ahead of LN31 and LN57.
    const QStringList all{"LN31", "LN57", "LN93", "TQ508RW", "TQ61W"};
    EXPECT_EQ(first.net, all);
    EXPECT_EQ(second.net, all);
    EXPECT_EQ(first.uart, (QStringList{"LN31", "LN57", "LN93"}));
    EXPECT_EQ(second.uart, first.uart);
    EXPECT_EQ(first.doc, all);
    EXPECT_EQ(second.doc, all);
}

// A link that announces far more keys than a backend has gets its first few and a log line; the
// window goes on answering (a bounded amount of work for the message, not one per key).
TEST_F(MainWndSearchTest, AFloodOfKeysIsCutToTheBoundAndTheNextMessageIsAnswered)
{
    MainWnd& w = start();
    // The expected numbers below are all derived from this constant, so the test still holds if
    // the bound is changed, as long as it stays between 2 and 50000.
    const std::size_t bound = rtSvr::kMaxKeysPerLink;
    // All names have six digits, K100000 to K149999, so they are distinct and key order is the
    // same as the order in which they are sent.
    std::vector<std::string> keys;
    for (int i = 0; i < 50000; ++i)
        keys.push_back("K" + std::to_string(100000 + i));
    fakes::FakeBackend flood(w.server().serverPort());
    ASSERT_TRUE(flood.connect());
    bool answered = false;
    // The announcement of "FLOOD" serves as a marker. Messages of one link are handled in order,
    // so when it is signalled both lists of keys have been dealt with.
    QObject::connect(&w.server(), &rtSvr::onsigCfgs,
                     [&](const std::string&, const std::string& ty2) { answered |= ty2 == "FLOOD"; });
    ASSERT_TRUE(flood.announceNetKeys(keys));
    ASSERT_TRUE(flood.announceUartKeys(keys));
    // The next message of the link is handled behind them, and so is another link's.
    ASSERT_TRUE(flood.announce("Processor", "FLOOD"));
    ASSERT_TRUE(QTest::qWaitFor([&]() { return answered; }, 60000));
    // Uses a link other than the flooding one, to show that the bound of one link takes nothing
    // from another's keys.
    tovik->announceNetKeys({"LN93"});
    ASSERT_TRUE(QTest::qWaitFor([&]() { return texts(w.netSearchMenu()).contains("LN93"); }, 10000));

    // Three entries from start(), LN93, and the part of the flood that was kept.
    EXPECT_EQ(std::size_t(w.netSearchMenu()->actions().size()), 3 + 1 + bound);
    // The serial menu gets a full share too, so network and serial keys are counted separately for
    // a link.
    EXPECT_EQ(std::size_t(w.uartSearchMenu()->actions().size()), 1 + bound);
    // The first keys of the message are the ones kept.
    const QStringList net = texts(w.netSearchMenu());
    EXPECT_TRUE(net.contains("K100000"));
    // Keys are numbered from 100000, so the last one kept is 100000 + bound - 1 and the next is
    // the first refused.
    EXPECT_TRUE(net.contains(QString::fromStdString("K" + std::to_string(100000 + bound - 1))));
    EXPECT_FALSE(net.contains(QString::fromStdString("K" + std::to_string(100000 + bound))));

    // Known keys announced again are no excess; a new one past the bound is refused again.
    ASSERT_TRUE(flood.announceNetKeys({"K100000", "K100001", "NEWKEY"}));
    tovik->announceNetKeys({"LN94"});
    ASSERT_TRUE(QTest::qWaitFor([&]() { return texts(w.netSearchMenu()).contains("LN94"); }, 10000));
    EXPECT_FALSE(texts(w.netSearchMenu()).contains("NEWKEY"));

    QFile log(QString::fromStdString(w.server().logger().filePath()));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    // One line for each message that went over the bound, not one per key: the network list, the
    // serial list and the later message with NEWKEY.
    EXPECT_EQ(text.count(QStringLiteral("search keys refused")), 3) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("%1 search keys refused: a link announces at most %2")
                                  .arg(50000 - bound)
                                  .arg(bound)));
    // That later message held three keys, but K100000 and K100001 were known already, so only
    // NEWKEY is counted.
    EXPECT_TRUE(text.contains(QStringLiteral("1 search keys refused")));
}

TEST_F(MainWndSearchTest, TqSearchAsksForACardTellsEveryBackendAndSearchesAtTheAnnouncer)
{
    MainWnd& w = start();
    // Moves away from the project page first, so that the return to page 0 is caused by the
    // search.
    stackOf(w)->setCurrentIndex(3);
    choosingCard(0, [&]() { entry(w.netSearchMenu(), "TQ61W")->trigger(); });
    EXPECT_EQ(w.selectedIp(), "192.168.1.10");
    EXPECT_EQ(stackOf(w)->currentIndex(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&]() { return sevra->receivedWithCode(RtFid::NetSearch).size() == 1; }, 5000));
    // The address goes to every backend, including tovik, which does not get the search itself.
    // The two links deliver independently, so each is waited for.
    ASSERT_TRUE(QTest::qWaitFor([&]() { return tovik->receivedWithCode(RtFid::UseIp).size() == 1; }, 5000));
    EXPECT_EQ(keysOf(*sevra, RtFid::UseIp, "dt"), std::vector<std::string>{"192.168.1.10"});
    EXPECT_EQ(keysOf(*tovik, RtFid::UseIp, "dt"), std::vector<std::string>{"192.168.1.10"});
    EXPECT_EQ(keysOf(*sevra, RtFid::NetSearch, "key"), std::vector<std::string>{"TQ61W"});
    EXPECT_TRUE(tovik->receivedWithCode(RtFid::NetSearch).empty());
    // A TQ search needs the address only; the DHCP server is left to the other keys.
    EXPECT_TRUE(dhcp.starts.empty());
    EXPECT_EQ(messages(), (QStringList{"The IP address is not selected. Please select an IP address ..",
                                       "Select the network port to search for the address (192.168.1.10)..."}));

    // With the card chosen the next search goes out at once; the DHCP server stays untouched.
    entry(w.netSearchMenu(), "TQ508RW")->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&]() { return sevra->receivedWithCode(RtFid::NetSearch).size() == 2; }, 5000));
    EXPECT_EQ(keysOf(*sevra, RtFid::NetSearch, "key"), (std::vector<std::string>{"TQ61W", "TQ508RW"}));
    // The count is still one: the address is sent when a card is chosen and not again with every
    // search.
    EXPECT_EQ(sevra->receivedWithCode(RtFid::UseIp).size(), 1u);
    EXPECT_TRUE(dhcp.starts.empty());
}

TEST_F(MainWndSearchTest, NoCardChosenMeansNoSearch)
{
    MainWnd& w = start();
    // One key of each kind, because the LN key would also start the DHCP server if the closed
    // table were taken for a choice.
    for (const char* key : {"TQ61W", "LN31&&57"}) {
        choosingCard(-1, [&]() { entry(w.netSearchMenu(), key)->trigger(); });
        EXPECT_TRUE(w.selectedIp().isEmpty());
    }
    // Anything sent would have arrived behind this round trip.
    sevra->clearReceived();
    // useIp reaches the backends without a search. A link keeps its order, so a count of exactly
    // one after clearing means that nothing else was on its way to sevra.
    w.server().useIp("10.9.9.9");
    ASSERT_TRUE(QTest::qWaitFor([&]() { return sevra->receivedCount() == 1; }, 5000));
    EXPECT_TRUE(tovik->receivedWithCode(RtFid::NetSearch).empty());
    EXPECT_TRUE(sevra->receivedWithCode(RtFid::NetSearch).empty());
    EXPECT_TRUE(dhcp.starts.empty());
}

TEST_F(MainWndSearchTest, OtherKeysStartTheDhcpServerOnTheFreshlyChosenCard)
{
    MainWnd& w = start();
    choosingCard(0, [&]() { entry(w.netSearchMenu(), "LN31&&57")->trigger(); });
    // The server is started on the address picked a moment ago, and the text of its result goes to
    // the status area.
    EXPECT_EQ(dhcp.starts, std::vector<std::string>{"192.168.1.10"});
    EXPECT_TRUE(static_cast<bool>(dhcp.callback));
    EXPECT_EQ(messages().last(), QString::fromStdString(dhcp.result.text));
    ASSERT_TRUE(QTest::qWaitFor([&]() { return tovik->receivedWithCode(RtFid::NetSearch).size() == 1; }, 5000));
    // The backend gets the key as it was announced, with a single "&", although the menu shows
    // two.
    EXPECT_EQ(keysOf(*tovik, RtFid::NetSearch, "key"), std::vector<std::string>{"LN31&57"});
    EXPECT_TRUE(sevra->receivedWithCode(RtFid::NetSearch).empty());

    // A later search keeps the running server as it is.
    entry(w.netSearchMenu(), "LN31&&57")->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&]() { return tovik->receivedWithCode(RtFid::NetSearch).size() == 2; }, 5000));
    EXPECT_EQ(dhcp.starts.size(), 1u);

    // Leases are reported from the server's own thread and reach the status area queued.
    const int before = m_spy->count();
    // The thread has ended when join() returns, but its message may still be waiting in the
    // window's event queue; it appears only once the event loop runs.
    std::thread([cb = dhcp.callback]() { cb("192.168.1.7"); }).join();
    ASSERT_TRUE(QTest::qWaitFor([&]() { return m_spy->count() > before; }, 5000));
    EXPECT_EQ(messages().last(), "DHCP Message:192.168.1.7");
}

// The real server on loopback, started by an LN search: what it says of its clients (offers,
// denials) is in the GUI's log, beside its console.
TEST_F(MainWndSearchTest, TheDhcpServersLinesReachTheGuiLog)
{
    using namespace dhcptest;
    LoopbackUdpPeer client;
    std::uint16_t serverPort = 0;
    {
        LoopbackUdpPeer probe; // a port free right now
        serverPort = probe.port();
    }
    DhcpServer::Options o;
    o.bindAddress = "127.0.0.1";
    o.serverPort = serverPort;
    o.clientPort = client.port();
    o.broadcastAddress = "127.0.0.1";
    o.console = [](int, const std::string&) {};
    o.hostName = [] { return std::string("velmora-test-host"); };
    DhcpServer server(o);
    // Has to be set before start(), because make() hands the pointer to the window.
    realDhcp = &server;
    cards["lo"] = {"127.0.0.1"};
    MainWnd& w = start();
    choosingCard(0, [&]() { entry(w.netSearchMenu(), "LN31&&57")->trigger(); });
    // Running is checked first, with the status texts in the message, because a failed start would
    // otherwise show only as a timeout in the exchange below.
    ASSERT_TRUE(server.isRunning()) << messages().join("|").toStdString();

    Request discover(1);
    // Option 12 carries the client's host name, spelled here byte by byte; it is the "cam" in the
    // log line expected below.
    discover.mac(7).option(12, {'c', 'a', 'm'});
    client.sendTo(serverPort, discover.bytes());
    ASSERT_EQ(client.receive(5000).size(), 262u);
    // A client never offered anything asks this server for an address: denied.
    Request request(3);
    request.mac(9).address(50, ip(127, 0, 0, 9)).address(54, ip(127, 0, 0, 1)).option(12, {'d', 'o', 'g'});
    client.sendTo(serverPort, request.bytes());
    ASSERT_EQ(client.receive(5000).size(), 262u);

    const QString logPath = QString::fromStdString(w.server().logger().filePath());
    // Opens the file anew at each call, as it grows while the test waits. When it cannot be opened
    // the text is empty and the wait simply goes on.
    auto logText = [&]() {
        QFile f(logPath);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    };
    // The denial is the last of the expected lines, so when it is there one reading of the file is
    // enough to check them all.
    EXPECT_TRUE(QTest::qWaitFor([&]() { return logText().contains("Denying client"); }, 5000));
    const QString text = logText();
    EXPECT_TRUE(text.contains("Offering client \"cam\" IP address 127.0.0.2")) << text.toStdString();
    EXPECT_TRUE(text.contains("Denying client \"dog\" unoffered IP address.")) << text.toStdString();
    EXPECT_TRUE(text.contains("Server is running...")) << text.toStdString();

    // The window stops the server as it goes; the server outlives it.
    sevra.reset();
    tovik.reset();
    // The window keeps a pointer to the local server, so it must be gone before the server leaves
    // scope at the end of the test.
    m_wnd.reset();
    EXPECT_FALSE(server.isRunning());
}

TEST_F(MainWndSearchTest, AnAddressChosenByAnEarlierTqSearchStartsNoDhcpServer)
{
    MainWnd& w = start();
    choosingCard(0, [&]() { entry(w.netSearchMenu(), "TQ61W")->trigger(); });
    // The address is already set, so no card table comes up and no start is attempted: the DHCP
    // server is started only by a search for which the card has just been chosen.
    entry(w.netSearchMenu(), "LN31&&57")->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&]() { return tovik->receivedWithCode(RtFid::NetSearch).size() == 1; }, 5000));
    EXPECT_TRUE(dhcp.starts.empty());
}

TEST_F(MainWndSearchTest, AFailedDhcpStartIsShownAndTheSearchStillGoesOut)
{
    // The fake returns this when the search starts it, so the text can be followed to the status
    // area and running stays false.
    dhcp.result = {false, "Unable to adjust subnet mask!!!"};
    MainWnd& w = start();
    choosingCard(0, [&]() { entry(w.netSearchMenu(), "LN31&&57")->trigger(); });
    EXPECT_EQ(messages().last(), "Unable to adjust subnet mask!!!");
    EXPECT_FALSE(dhcp.isRunning());
    // The failed start does not hold the search back, so the backend is still asked.
    ASSERT_TRUE(QTest::qWaitFor([&]() { return tovik->receivedWithCode(RtFid::NetSearch).size() == 1; }, 5000));
}

TEST_F(MainWndSearchTest, ApipaCannotServeDhcpButTqSearchesUseIt)
{
    struct Case {
        const char* ip;
        bool refused;
    };
    // Refusal depends on the address beginning with 169.254, the link-local range that a card
    // gives itself. The second address has 254 in another place and must be accepted.
    const Case cases[] = {{"169.254.3.4", true}, {"192.168.254.20", false}};
    for (const Case& c : cases) {
        // start() adds its default card only when the list is empty, so each case puts in its own
        // address as the only one.
        cards.clear();
        cards["Ethernet"] = {c.ip};
        boxes.clear();
        dhcp.starts.clear();
        MainWnd& w = start();
        choosingCard(0, [&]() { entry(w.netSearchMenu(), "LN31&&57")->trigger(); });
        const QString apipa = QStringLiteral("APIPA(%1) cannot be used as a DHCP server address, Please change to "
                                             "static IP address!!!")
                                  .arg(c.ip);
        if (c.refused) {
            // Checked with contains() and not as the last text, since other status texts may be
            // sent in the same search.
            EXPECT_TRUE(messages().contains(apipa)) << c.ip;
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].kind, MsgBox::Kind::Critical);
            EXPECT_EQ(boxes[0].title, "IP Address Error");
            EXPECT_EQ(boxes[0].text, "Not a static IP\nplease set it in the network adapter!!!");
            // Refused before the server is touched: the fake records even a failed start, and
            // there is none.
            EXPECT_TRUE(dhcp.starts.empty());
            // Asked again with the address kept: the status only, no box.
            entry(w.netSearchMenu(), "LN31&&57")->trigger();
            EXPECT_EQ(messages().last(), apipa);
            EXPECT_EQ(boxes.size(), 1u);
        } else {
            EXPECT_FALSE(messages().contains(apipa)) << c.ip;
            EXPECT_EQ(dhcp.starts, std::vector<std::string>{c.ip});
            EXPECT_TRUE(QTest::qWaitFor([&]() { return tovik->receivedWithCode(RtFid::NetSearch).size() == 1; }, 5000));
        }
        // The TQ lines search on whatever address was chosen.
        entry(w.netSearchMenu(), "TQ61W")->trigger();
        ASSERT_TRUE(QTest::qWaitFor([&]() { return sevra->receivedWithCode(RtFid::NetSearch).size() == 1; }, 5000));
        if (c.refused) {
            // Two LN searches were triggered in this case and neither may have reached the
            // backend.
            EXPECT_TRUE(tovik->receivedWithCode(RtFid::NetSearch).empty());
        }
        // The links are closed before their server goes with the window; the next round of start()
        // makes all three again.
        sevra.reset();
        tovik.reset();
        m_wnd.reset();
    }
}

TEST_F(MainWndSearchTest, SerialSearchShowsTheProjectPageAndAsksTheAnnouncer)
{
    MainWnd& w = start();
    // Starts on another page, so the change to page 0 can be seen.
    stackOf(w)->setCurrentIndex(4);
    // No card table is handled here, because a serial search needs no network address.
    entry(w.uartSearchMenu(), "LN31&&57")->trigger();
    EXPECT_EQ(stackOf(w)->currentIndex(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&]() { return tovik->receivedWithCode(RtFid::UartSearch).size() == 1; }, 5000));
    EXPECT_EQ(keysOf(*tovik, RtFid::UartSearch, "key"), std::vector<std::string>{"LN31&57"});
    EXPECT_TRUE(sevra->receivedWithCode(RtFid::UartSearch).empty());
}

TEST_F(MainWndSearchTest, DeviceTypeCheckFailureIsShownInTheCurrentLanguage)
{
    MainWnd& w = start();
    sevra->sendRaw(rtmsg::buildDeviceCheckTypeFailed(RtHeader(), "Stage Left"));
    ASSERT_TRUE(QTest::qWaitFor([&]() { return messages().contains("(Stage Left) Check DeviceType Error!!!"); }, 5000));
    // The same message is sent once more after the switch: its text is chosen when it arrives, not
    // when the window is built.
    act(w, "actionChinese")->trigger();
    sevra->sendRaw(rtmsg::buildDeviceCheckTypeFailed(RtHeader(), "Stage Left"));
    // The English text from the first message is still in the list, so the wait looks for the
    // Chinese one in particular.
    ASSERT_TRUE(QTest::qWaitFor(
        [&]() { return messages().contains(QString::fromUtf8("(Stage Left) 检查设备类型出错!!!")); }, 5000));
}

} // namespace
