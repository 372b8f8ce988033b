// Panel lock: the stored hash record, the check with the right and wrong codes, and the keyboard.
#include "common/AppConfig.h"
#include "common/FileLogger.h"
#include "orvikview/app/kit/GuiLog.h"
#include "orvikview/app/kit/MsgBox.h"
#include "orvikview/app/kit/PanelLockCode.h"
#include "orvikview/app/kit/dlgPassword.h"
#include "tests/orvikview/GuiTestApp.h"

#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

namespace {

const QString kSalt = QStringLiteral("9f3c1a0b7d2e4f68");

// Records every box and log line of a test; answers each box with Ok.
struct Recorder {
    std::vector<MsgBox::Request> boxes;
    QStringList logs;
    MsgBox::Override answer{[this](const MsgBox::Request& r) {
        boxes.push_back(r);
        return int(QMessageBox::Ok);
    }};
    GuiLog::Sink previous = GuiLog::setSink([this](int, const QString& t) { logs.append(t); });
    ~Recorder() { GuiLog::setSink(previous); }
};

TEST(PanelLockCode, ParsesOnlyWellFormedRecords)
{
    const QString good = PanelLockCode::make("1234", kSalt);
    EXPECT_TRUE(good.startsWith("sha256:" + kSalt + ":"));
    EXPECT_EQ(good.size(), 7 + kSalt.size() + 1 + 64);

    struct Case {
        QString text;
        bool valid;
    };
    const Case cases[] = {
        {good, true},
        {"  " + good + "\r", true}, // hand-edited file, stray blanks
        {good.left(good.size() - 64) + good.right(64).toUpper(), true},
        {QString(), false},
        {"1234", false}, // a code in the clear is not accepted
        {"sha1:" + kSalt + ":" + good.right(64), false},
        {"SHA256:" + kSalt + ":" + good.right(64), false},
        {"sha256::" + good.right(64), false}, // no salt
        {"sha256:a b:" + good.right(64), false},
        {good.left(good.size() - 1), false}, // short digest
        {good + "0", false},
        {good.left(good.size() - 1) + "g", false},
        {good + ":x", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PanelLockCode::parse(c.text).valid, c.valid) << c.text.toStdString();
}

TEST(PanelLockCode, MatchesTheWholeCodeOnly)
{
    const PanelLockCode::Record r = PanelLockCode::parse(PanelLockCode::make("1234", kSalt));
    ASSERT_TRUE(r.valid);
    struct Case {
        const char* typed;
        bool ok;
    };
    const Case cases[] = {{"1234", true},   {"1234 ", false}, {" 1234", false}, {"123", false},
                          {"12345", false}, {"", false},      {"4321", false}};
    for (const Case& c : cases)
        EXPECT_EQ(PanelLockCode::matches(r, c.typed), c.ok) << c.typed;
    // The same code under another salt gives another record.
    EXPECT_NE(PanelLockCode::make("1234", "other"), PanelLockCode::make("1234", kSalt));
    EXPECT_FALSE(PanelLockCode::matches(PanelLockCode::Record{}, "1234"));
}

// The documented one-line way to make the setting gives a record the dialog accepts.
TEST(PanelLockCode, ShellOneLinerMakesAValidRecord)
{
    guiTestApp();
    QProcess sh;
    sh.start("/bin/sh",
             {"-c", "s=$(head -c8 /dev/urandom | od -An -tx1 | tr -d ' \\n'); "
                    "printf 'sha256:%s:%s\\n' \"$s\" \"$(printf '%s%s' \"$s\" 1234 | sha256sum | cut -d' ' -f1)\""});
    ASSERT_TRUE(sh.waitForFinished(10000));
    const QString record = QString::fromUtf8(sh.readAllStandardOutput());
    const PanelLockCode::Record r = PanelLockCode::parse(record);
    ASSERT_TRUE(r.valid) << record.toStdString();
    EXPECT_EQ(r.salt.size(), 16);
    EXPECT_TRUE(PanelLockCode::matches(r, "1234"));
    EXPECT_FALSE(PanelLockCode::matches(r, "1235"));
}

TEST(dlgPassword, LayoutAndStartState)
{
    guiTestApp();
    dlgPassword dlg(PanelLockCode::make("1234", kSalt), nullptr);
    EXPECT_EQ(dlg.windowTitle(), "unlock view");
    EXPECT_EQ(dlg.size(), QSize(218, 101));
    EXPECT_EQ(dlg.minimumSize(), dlg.maximumSize());
    EXPECT_EQ(dlg.okButton()->text(), "Ok");
    EXPECT_EQ(dlg.lineEdit()->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(dlg.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(dlg.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(dlg.windowFlags() & Qt::WindowContextHelpButtonHint);
    EXPECT_TRUE(dlg.enteredCode.isEmpty());
    EXPECT_FALSE(dlg.unlocked);
    EXPECT_TRUE(dlg.codeConfigured());
}

// One attempt per case: type, press Ok or Return, then (when still open) Escape.
struct Attempt {
    const char* typed;
    const char* key;
    bool unlocks;
};

void runAttempt(dlgPassword& dlg, const Attempt& a, bool& stillOpenAfterCheck, QString& textAfterCheck)
{
    whenModalShown([&](QWidget*) {
        EXPECT_TRUE(dlg.lineEdit()->text().isEmpty()); // each run starts empty
        dlg.lineEdit()->setText(a.typed);
        if (QString(a.key) == "ok")
            QTest::mouseClick(dlg.okButton(), Qt::LeftButton);
        else if (QString(a.key) == "return")
            QTest::keyClick(dlg.lineEdit(), Qt::Key_Return);
        else
            QTest::keyClick(dlg.lineEdit(), Qt::Key_Enter, Qt::KeypadModifier);
        stillOpenAfterCheck = dlg.isVisible();
        textAfterCheck = dlg.lineEdit()->text();
        if (dlg.isVisible())
            QTest::keyClick(&dlg, Qt::Key_Escape);
    });
    dlg.run();
}

TEST(dlgPassword, RightCodeUnlocksWrongCodesAreRefusedOnce)
{
    guiTestApp();
    const Attempt attempts[] = {
        {"1234", "ok", true},   {"1234", "return", true},  {"1234", "enter", true},
        {"1235", "ok", false},  {"1235", "return", false}, // Return runs the check exactly once: one box
        {"1234 ", "ok", false}, {"", "return", false},     {"abcd", "enter", false},
    };
    for (const Attempt& a : attempts) {
        Recorder rec;
        dlgPassword dlg(PanelLockCode::make("1234", kSalt), nullptr);
        bool open = false;
        QString text;
        runAttempt(dlg, a, open, text);
        EXPECT_EQ(dlg.unlocked, a.unlocks) << a.typed << "/" << a.key;
        EXPECT_FALSE(dlg.isVisible());
        if (a.unlocks) {
            EXPECT_FALSE(open);
            EXPECT_TRUE(rec.boxes.empty());
            EXPECT_FALSE(dlg.enteredCode.isEmpty());
            EXPECT_NE(dlg.enteredCode, "1234"); // the clear code is not kept
        } else {
            EXPECT_TRUE(open) << a.typed; // the dialog stays open...
            EXPECT_EQ(text, a.typed);     // ...with the typed text
            ASSERT_EQ(rec.boxes.size(), 1u) << a.typed << "/" << a.key;
            EXPECT_EQ(rec.boxes[0].kind, MsgBox::Kind::Critical);
            EXPECT_EQ(rec.boxes[0].title, "unlock");
            EXPECT_EQ(rec.boxes[0].text, "Password error");
            EXPECT_EQ(rec.boxes[0].parent, nullptr);
            EXPECT_TRUE(dlg.enteredCode.isEmpty());
        }
        EXPECT_TRUE(rec.logs.isEmpty()) << rec.logs.join("|").toStdString();
    }
}

TEST(dlgPassword, UnlockLastsAndEachRunStartsLocked)
{
    guiTestApp();
    Recorder rec;
    QWidget page;
    auto* dlg = new dlgPassword(PanelLockCode::make("0042", kSalt), &page);
    bool open = false;
    QString text;
    runAttempt(*dlg, {"0042", "ok", true}, open, text);
    ASSERT_TRUE(dlg->unlocked);
    const QString entered = dlg->enteredCode;

    // A later run closed with Escape: not unlocked this time, but the page stays unlocked.
    runAttempt(*dlg, {"9999", "ok", false}, open, text);
    EXPECT_FALSE(dlg->unlocked);
    EXPECT_EQ(dlg->enteredCode, entered);
}

TEST(dlgPassword, WithoutACodeEverythingIsRefusedAndLoggedOnce)
{
    guiTestApp();
    const QString settings[] = {QString(), QStringLiteral("1234"), QStringLiteral("sha256:salt:zz")};
    for (const QString& setting : settings) {
        Recorder rec;
        dlgPassword dlg(setting, nullptr);
        EXPECT_FALSE(dlg.codeConfigured());
        const Attempt attempts[] = {{"1234", "ok", false}, {"", "return", false}, {"0000", "ok", false}};
        for (const Attempt& a : attempts) {
            bool open = false;
            QString text;
            runAttempt(dlg, a, open, text);
            EXPECT_FALSE(dlg.unlocked) << setting.toStdString() << " " << a.typed;
            EXPECT_TRUE(open);
        }
        EXPECT_EQ(rec.boxes.size(), 3u);
        for (const MsgBox::Request& b : rec.boxes)
            EXPECT_EQ(b.text, "Password error");
        ASSERT_EQ(rec.logs.size(), 1) << setting.toStdString();
        EXPECT_TRUE(rec.logs[0].contains("[panel_lock_code]"));
        // Neither the typed text nor the stored setting reaches the log.
        EXPECT_FALSE(rec.logs[0].contains("1234"));
        EXPECT_FALSE(rec.logs[0].contains("0000"));
        if (!setting.isEmpty()) {
            EXPECT_FALSE(rec.logs[0].contains(setting));
        }
    }
}

TEST(dlgPassword, DefaultConstructorReadsTheSettingsStore)
{
    guiTestApp();
    auto& values = AppConfig::instance().values();
    ASSERT_EQ(values.count(PanelLockCode::kSettingKey), 0u);
    {
        dlgPassword dlg;
        EXPECT_FALSE(dlg.codeConfigured());
    }
    // Reading an absent code adds no empty key to the settings file.
    EXPECT_EQ(values.count(PanelLockCode::kSettingKey), 0u);

    const QString record = PanelLockCode::make("7777", kSalt);
    AppConfig::instance().value(PanelLockCode::kSettingKey) = record.toStdString();
    {
        Recorder rec;
        dlgPassword dlg;
        EXPECT_EQ(dlg.accessCode, record);
        bool open = false;
        QString text;
        runAttempt(dlg, {"7777", "ok", true}, open, text);
        EXPECT_TRUE(dlg.unlocked);
    }

    // A reader replaces the store (tests of other widgets).
    const auto previous = PanelLockCode::setReader([]() { return QString(); });
    {
        dlgPassword dlg;
        EXPECT_FALSE(dlg.codeConfigured());
    }
    PanelLockCode::setReader(previous);
}

TEST(GuiLog, LinesGoToTheInstalledLogFile)
{
    guiTestApp();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    FileLogger logger(dir.filePath("logs").toStdString());
    logger.setConsole(false);
    ASSERT_TRUE(logger.open("Dornak.Log"));
    GuiLog::setLogger(&logger);
    {
        dlgPassword dlg(QString(), nullptr);
        MsgBox::Override answer([](const MsgBox::Request&) { return int(QMessageBox::Ok); });
        bool open = false;
        QString text;
        runAttempt(dlg, {"1234", "ok", false}, open, text);
    }
    GuiLog::setLogger(nullptr);
    QFile f(QString::fromStdString(logger.filePath()));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString content = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(content.contains("[WARN]"));
    EXPECT_TRUE(content.contains("panel lock: no access code configured"));
    EXPECT_FALSE(content.contains("1234"));
}

} // namespace
