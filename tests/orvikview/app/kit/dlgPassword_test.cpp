// Panel lock: the stored hash record, the check with the right and wrong codes, and the keyboard.
#include "common/AppConfig.h"
#include "common/FileLogger.h"
#include "orvikview/app/kit/GuiLog.h"
#include "orvikview/app/kit/MsgBox.h"
#include "orvikview/app/kit/PanelLockCode.h"
#include "orvikview/app/kit/dlgPassword.h"
#include "tests/orvikview/GuiTestApp.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

namespace {

// A fixed salt makes the records repeatable, so tests can compare whole strings.
const QString kSalt = QStringLiteral("9f3c1a0b7d2e4f68");

// Records every box and log line of a test; answers each box with Ok.
struct Recorder {
    std::vector<MsgBox::Request> boxes;
    QStringList logs;
    // Boxes are answered at once for as long as the Recorder lives, so no real message box waits
    // for a click. The hooks capture this, so a Recorder must stay where it was built. They are
    // declared after boxes and logs, which therefore exist before anything can be written to them.
    MsgBox::Override answer{[this](const MsgBox::Request& r) {
        boxes.push_back(r);
        return int(QMessageBox::Ok);
    }};
    // setSink() hands back the sink it replaces. It is kept here so that the destructor can put it
    // back, and one test's log lines do not end up in the next test.
    GuiLog::Sink previous = GuiLog::setSink([this](int, const QString& t) { logs.append(t); });
    ~Recorder() { GuiLog::setSink(previous); }
};

TEST(PanelLockCode, ParsesOnlyWellFormedRecords)
{
    const QString good = PanelLockCode::make("1234", kSalt);
    EXPECT_TRUE(good.startsWith("sha256:" + kSalt + ":"));
    // The parts are "sha256:" with 7 characters, the salt with 16, a colon, and 64 hex digits for
    // the digest: 88 in all.
    EXPECT_EQ(good.size(), 7 + kSalt.size() + 1 + 64);

    struct Case {
        QString text;
        bool valid;
    };
    // Each text differs from a good record in one respect where possible. The digest may be in
    // upper case, but the "sha256" prefix may not. Blanks around the whole record are dropped,
    // while a blank inside the salt makes it invalid.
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
    // The typed code is compared exactly as entered. Unlike a stored record it is not trimmed, so
    // "1234 " and " 1234" are both wrong.
    const Case cases[] = {{"1234", true},   {"1234 ", false}, {" 1234", false}, {"123", false},
                          {"12345", false}, {"", false},      {"4321", false}};
    for (const Case& c : cases)
        EXPECT_EQ(PanelLockCode::matches(r, c.typed), c.ok) << c.typed;
    // The same code under another salt gives another record.
    EXPECT_NE(PanelLockCode::make("1234", "other"), PanelLockCode::make("1234", kSalt));
    // A default-built record matches nothing, so a caller that forgets to look at valid gets a
    // refusal and not an unlock.
    EXPECT_FALSE(PanelLockCode::matches(PanelLockCode::Record{}, "1234"));
}

// The documented one-line way to make the setting gives a record the dialog accepts.
TEST(PanelLockCode, ShellOneLinerMakesAValidRecord)
{
    guiTestApp();
    QProcess sh;
    // Eight random bytes become sixteen hex digits of salt. The digest is taken over the salt text
    // followed directly by the code. The inner printf matters: echo would add a newline, which
    // would be hashed too and give a record that no typed code matches. cut keeps the digest and
    // drops the file name column that sha256sum prints.
    sh.start("/bin/sh",
             {"-c", "s=$(head -c8 /dev/urandom | od -An -tx1 | tr -d ' \\n'); "
                    "printf 'sha256:%s:%s\\n' \"$s\" \"$(printf '%s%s' \"$s\" 1234 | sha256sum | cut -d' ' -f1)\""});
    ASSERT_TRUE(sh.waitForFinished(10000));
    // The output ends with a newline, which parse() has to tolerate, since the text is passed on
    // untrimmed.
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
    // This constructor is given the record directly; the one without a record gets it from the
    // settings store.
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
    // "ok" clicks the button and "return" presses the main key; any other value presses Enter on
    // the keypad, which Qt reports as a different key.
    const char* key;
    bool unlocks;
};

// Runs the dialog once and always leaves it closed. The two reference parameters are filled from
// inside the modal loop, so they are ready when run() returns.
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
        // Both values are read before Escape is sent, because afterwards a refused dialog is
        // closed too and looks the same as an accepted one. QTest delivers the events directly, so
        // the check and its message box are already over here.
        stillOpenAfterCheck = dlg.isVisible();
        textAfterCheck = dlg.lineEdit()->text();
        // A refusal leaves the dialog open, and run() would not return without this Escape.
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
        // A new Recorder and dialog for each attempt, so the expected single box belongs to this
        // attempt alone. The Recorder is declared first and so outlives the dialog, catching what
        // the dialog might log while it is destroyed.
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
        // An ordinary wrong code leaves no log line; only the message box tells of it.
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
    // The two members last differently: unlocked is the result of the latest run, while
    // enteredCode stays from the last successful one. The copy shows that the refused run below
    // neither clears nor changes it.
    const QString entered = dlg->enteredCode;

    // A later run closed with Escape: not unlocked this time, but the page stays unlocked.
    runAttempt(*dlg, {"9999", "ok", false}, open, text);
    EXPECT_FALSE(dlg->unlocked);
    EXPECT_EQ(dlg->enteredCode, entered);
}

TEST(dlgPassword, AMalformedCodeRefusesEverythingAndIsLoggedOnce)
{
    guiTestApp();
    // Someone wrote these: they are refused, never replaced by a set-up.
    const QString settings[] = {QStringLiteral("1234"), QStringLiteral("sha256:salt:zz")};
    // Both settings are present but do not parse: the first is a bare code, the second has "zz"
    // where 64 hex digits belong.
    for (const QString& setting : settings) {
        Recorder rec;
        dlgPassword dlg(setting, nullptr);
        EXPECT_FALSE(dlg.codeConfigured());
        // The first attempt types the very text of the first setting, so a code stored in the
        // clear must not work as a password either.
        const Attempt attempts[] = {{"1234", "ok", false}, {"", "return", false}, {"0000", "ok", false}};
        for (const Attempt& a : attempts) {
            bool open = false;
            QString text;
            runAttempt(dlg, a, open, text);
            // The step stays at Unlock although codeConfigured() is false. That flag alone
            // therefore does not tell whether a set-up will be offered: a malformed setting and a
            // missing one both give false.
            EXPECT_EQ(dlg.step(), dlgPassword::Step::Unlock);
            EXPECT_FALSE(dlg.unlocked) << setting.toStdString() << " " << a.typed;
            EXPECT_TRUE(open);
        }
        EXPECT_EQ(rec.boxes.size(), 3u);
        for (const MsgBox::Request& b : rec.boxes)
            EXPECT_EQ(b.text, "Password error");
        // Three refused runs produce three boxes but one log line, so the warning is tied to the
        // dialog and not to the attempt.
        ASSERT_EQ(rec.logs.size(), 1) << setting.toStdString();
        EXPECT_TRUE(rec.logs[0].contains("[panel_lock_code]"));
        // Neither the typed text nor the stored setting reaches the log.
        EXPECT_FALSE(rec.logs[0].contains("1234"));
        EXPECT_FALSE(rec.logs[0].contains("0000"));
        EXPECT_FALSE(rec.logs[0].contains(setting));
    }
}

// The settings store as the dialogs of a run see it: what store() wrote, configured() reads.
struct FakeStore {
    // Stands in for the settings file: the writer fills it and the reader returns it, so a dialog
    // built or run later sees what an earlier one stored.
    QString record;
    // What the writer reports back. The record is kept even when this is false, which models a
    // code that is set for this run of the program but did not reach the file.
    bool saves = true;
    int writes = 0;
    // setReader() and setWriter() return the hook they replace, and the destructor reinstalls
    // both. The hooks use the members above, so the store has to be declared before the dialogs
    // that read through it and outlive them.
    PanelLockCode::Reader previousReader = PanelLockCode::setReader([this]() { return record; });
    PanelLockCode::Writer previousWriter = PanelLockCode::setWriter([this](const QString& r) {
        ++writes;
        record = r;
        return saves;
    });
    ~FakeStore()
    {
        PanelLockCode::setReader(previousReader);
        PanelLockCode::setWriter(previousWriter);
    }
};

// Types each text in turn into the running dialog (Ok after each), noting the step it was typed
// in, and presses Escape when the dialog is still open after the last.
std::vector<dlgPassword::Step> typeInto(dlgPassword& dlg, const QStringList& entries)
{
    std::vector<dlgPassword::Step> steps;
    whenModalShown([&](QWidget*) {
        for (const QString& e : entries) {
            // An accepted repeat closes the dialog, so entries left over after that are not typed.
            if (!dlg.isVisible())
                break;
            // Taken before typing, so the list holds the step each entry met and not the one it
            // led to. Its length also tells how many entries were used.
            steps.push_back(dlg.step());
            EXPECT_TRUE(dlg.lineEdit()->text().isEmpty()) << "each step starts empty";
            dlg.lineEdit()->setText(e);
            QTest::mouseClick(dlg.okButton(), Qt::LeftButton);
        }
        if (dlg.isVisible())
            QTest::keyClick(&dlg, Qt::Key_Escape);
    });
    dlg.run();
    return steps;
}

TEST(dlgPassword, FirstUseSetsUpACodeWhichThenUnlocksEveryPage)
{
    guiTestApp();
    FakeStore store;
    // Both TQ pages build their dialogs before any code exists.
    QWidget page508;
    QWidget page61;
    // Both dialogs are children of their pages, which delete them. The pages were declared after
    // the store, so the dialogs are gone before its hooks are removed.
    auto* first = new dlgPassword(&page508);
    auto* other = new dlgPassword(&page61);
    EXPECT_FALSE(first->codeConfigured());

    Recorder rec;
    using Step = dlgPassword::Step;
    // The first entry meets NewCode and the second RepeatCode; the matching repeat then stores the
    // code and unlocks within the same run, with no third entry.
    const auto steps = typeInto(*first, {"4821", "4821"});
    EXPECT_EQ(steps, (std::vector<Step>{Step::NewCode, Step::RepeatCode}));
    EXPECT_TRUE(first->unlocked);
    EXPECT_TRUE(rec.boxes.empty());
    ASSERT_EQ(store.writes, 1);
    // Stored as the salted hash, in the documented form; the dialog keeps only that record.
    const PanelLockCode::Record r = PanelLockCode::parse(store.record);
    ASSERT_TRUE(r.valid) << store.record.toStdString();
    // The salt is random, so no fixed record can be expected. Building the record again from the
    // known code and the salt just read back has to give the same text, which proves the digest as
    // well.
    EXPECT_EQ(store.record, PanelLockCode::make("4821", r.salt));
    EXPECT_EQ(r.salt.size(), 16);
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{16}$").match(r.salt).hasMatch()) << r.salt.toStdString();
    // Both members hold the full record after a set-up: accessCode as what to check against,
    // enteredCode as what was entered.
    EXPECT_EQ(first->accessCode, store.record);
    EXPECT_EQ(first->enteredCode, store.record);
    ASSERT_EQ(rec.logs.size(), 1);
    EXPECT_TRUE(rec.logs[0].contains("new access code was stored in [panel_lock_code]"));
    EXPECT_FALSE(rec.logs[0].contains("4821"));

    // The other page's dialog now asks for that code: a wrong one is refused, the right one unlocks.
    bool open = false;
    QString text;
    // This dialog was built when there was no code, so it has to look at the store again when it
    // runs. With only the state from its constructor it would offer a second set-up and overwrite
    // the first code.
    runAttempt(*other, {"4822", "ok", false}, open, text);
    EXPECT_EQ(other->step(), Step::Unlock);
    EXPECT_EQ(other->label()->text(), "Password:");
    EXPECT_EQ(other->windowTitle(), "unlock view");
    EXPECT_FALSE(other->unlocked);
    EXPECT_TRUE(open);
    // The Recorder covers the whole test. The set-up raised no box, so this one comes from the
    // wrong code just typed.
    ASSERT_EQ(rec.boxes.size(), 1u);
    EXPECT_EQ(rec.boxes[0].text, "Password error");
    runAttempt(*other, {"4821", "return", true}, open, text);
    EXPECT_TRUE(other->unlocked);
    EXPECT_EQ(other->enteredCode, store.record);

    // And so does a dialog built afterwards, from the stored record alone.
    dlgPassword later;
    EXPECT_TRUE(later.codeConfigured());
    runAttempt(later, {"4821", "ok", true}, open, text);
    EXPECT_TRUE(later.unlocked);
    // Still the single write from the set-up: unlocking only reads the store.
    EXPECT_EQ(store.writes, 1);
}

TEST(dlgPassword, SetUpTakesOnlyFourDigitsTypedTwiceTheSame)
{
    guiTestApp();
    using Step = dlgPassword::Step;
    struct Case {
        QStringList entries;
        std::vector<Step> steps;
        // Texts of the error boxes in the order they appear, empty when nothing is refused.
        QStringList boxes;
        bool stored;
        // Names the case in a failure message and has no effect on the test.
        const char* why;
    };
    const QString notFour = "The code must be four digits";
    const QString differ = "The two codes differ";
    // Only the digits 0 to 9 count; full-width and Arabic-Indic ones are refused although Unicode
    // classes them as digits too. A refused first entry stays at NewCode: "12" is followed by
    // "0042" in the same step. A wrong repeat goes back to NewCode, so "1111", "2222" gives one
    // box and "3333" twice then succeeds. The code is text, not a number, so "0042" keeps its
    // zeros.
    const std::vector<Case> cases = {
        {{"123"}, {Step::NewCode}, {notFour}, false, "too short"},
        {{"12345"}, {Step::NewCode}, {notFour}, false, "too long"},
        {{""}, {Step::NewCode}, {notFour}, false, "empty"},
        {{"12a4"}, {Step::NewCode}, {notFour}, false, "a letter"},
        {{"123 "}, {Step::NewCode}, {notFour}, false, "a blank"},
        {{QString::fromUtf8("１２３４")}, {Step::NewCode}, {notFour}, false, "full-width digits"},
        {{QString::fromUtf8("١٢٣٤")}, {Step::NewCode}, {notFour}, false, "digits of another script"},
        {{"1111", "2222"}, {Step::NewCode, Step::RepeatCode}, {differ}, false, "the repeat differs"},
        {{"1111", "2222", "3333", "3333"},
         {Step::NewCode, Step::RepeatCode, Step::NewCode, Step::RepeatCode},
         {differ},
         true,
         "a mismatch starts over with a new code"},
        {{"12", "0042", "0042"}, {Step::NewCode, Step::NewCode, Step::RepeatCode}, {notFour}, true, "leading zeros"},
        {{"5555"}, {Step::NewCode}, {}, false, "closed before the repeat"},
    };
    for (const Case& c : cases) {
        FakeStore store;
        Recorder rec;
        dlgPassword dlg(QString(), nullptr);
        EXPECT_EQ(typeInto(dlg, c.entries), c.steps) << c.why;
        QStringList boxes;
        for (const MsgBox::Request& b : rec.boxes) {
            boxes << b.text;
            EXPECT_EQ(b.title, "unlock") << c.why;
            EXPECT_EQ(b.kind, MsgBox::Kind::Critical) << c.why;
        }
        EXPECT_EQ(boxes, c.boxes) << c.why;
        // The writer is called once for a finished set-up and not at all otherwise; refused
        // entries never reach it.
        EXPECT_EQ(store.writes, c.stored ? 1 : 0) << c.why;
        EXPECT_EQ(dlg.unlocked, c.stored) << c.why;
        EXPECT_FALSE(dlg.isVisible()) << c.why;
        if (c.stored) {
            // The last entry is the accepted repeat, so the stored record must match it and not an
            // earlier, refused entry.
            EXPECT_TRUE(PanelLockCode::matches(PanelLockCode::parse(store.record), c.entries.last())) << c.why;
        } else {
            // The same dialog is run again after this. A first code left over from a run closed at
            // the repeat, like "5555", would make the next run begin at RepeatCode or compare with
            // the wrong text.
            EXPECT_TRUE(dlg.enteredCode.isEmpty()) << c.why;
            // Nothing was set up: the next run starts the set-up again.
            EXPECT_EQ(typeInto(dlg, {"9876", "9876"}), (std::vector<Step>{Step::NewCode, Step::RepeatCode}))
                << c.why;
            EXPECT_TRUE(dlg.unlocked) << c.why;
        }
    }
}

TEST(dlgPassword, EachSetUpHasItsOwnSaltAndAFailedSaveStillSetsTheCode)
{
    guiTestApp();
    QStringList records;
    for (int i = 0; i < 2; ++i) {
        FakeStore store;
        // The first round saves normally and the second reports a failure. FakeStore keeps the
        // record in both, so the salts can be compared at the end.
        store.saves = i == 0;
        Recorder rec;
        dlgPassword dlg;
        typeInto(dlg, {"2468", "2468"});
        // Holds for both rounds: a failed save does not undo the set-up, and the operator gets in.
        // The log line is where the failure shows.
        EXPECT_TRUE(dlg.unlocked);
        records << store.record;
        ASSERT_EQ(rec.logs.size(), 1);
        if (i == 1) {
            EXPECT_TRUE(rec.logs[0].contains("could not be written")) << rec.logs[0].toStdString();
        }
        EXPECT_FALSE(rec.logs[0].contains("2468"));
    }
    // Both rounds use the code "2468", so a difference cannot come from the code: each set-up has
    // to draw a salt of its own.
    EXPECT_NE(PanelLockCode::parse(records[0]).salt, PanelLockCode::parse(records[1]).salt);
}

// Set-up texts follow the language the operator chose.
TEST(dlgPassword, SetUpSpeaksTheChosenLanguage)
{
    guiTestApp();
    struct Case {
        int lang;
        const char* title;
        const char* newCode;
        const char* repeat;
        const char* differ;
    };
    const Case cases[] = {
        {1, "set unlock code", "New code:", "Repeat:", "The two codes differ"},
        {0, "设置解锁密码", "新密码:", "再次输入:", "两次输入的密码不一致"},
    };
    // The language belongs to the process-wide AppConfig, so it is remembered here and put back
    // after the loop for the tests that expect the texts of the earlier language.
    const int saved = AppConfig::instance().lang();
    for (const Case& c : cases) {
        // Set before the dialog is built, so that it holds for texts taken in the constructor as
        // well as for those set during the run.
        AppConfig::instance().setLang(c.lang);
        FakeStore store;
        Recorder rec;
        dlgPassword dlg(QString(), nullptr);
        QStringList seen;
        // The title and label are read at the first step and the label again after Ok has moved on
        // to the repeat. "1358" against "1357" then raises the box with the text under test, and
        // Escape leaves the dialog, which a mismatch keeps open.
        whenModalShown([&](QWidget*) {
            seen << dlg.windowTitle() << dlg.label()->text();
            dlg.lineEdit()->setText("1357");
            QTest::mouseClick(dlg.okButton(), Qt::LeftButton);
            seen << dlg.label()->text();
            dlg.lineEdit()->setText("1358");
            QTest::mouseClick(dlg.okButton(), Qt::LeftButton);
            QTest::keyClick(&dlg, Qt::Key_Escape);
        });
        dlg.run();
        EXPECT_EQ(seen, (QStringList{QString::fromUtf8(c.title), QString::fromUtf8(c.newCode),
                                     QString::fromUtf8(c.repeat)}));
        ASSERT_EQ(rec.boxes.size(), 1u);
        EXPECT_EQ(rec.boxes[0].text, QString::fromUtf8(c.differ));
    }
    AppConfig::instance().setLang(saved);
}

TEST(dlgPassword, DefaultConstructorReadsTheSettingsStore)
{
    guiTestApp();
    auto& values = AppConfig::instance().values();
    // The test needs a store without a code, so it stops here if an earlier test has left one
    // behind. This is why the suite that writes a record runs last.
    ASSERT_EQ(values.count(PanelLockCode::kSettingKey), 0u);
    {
        dlgPassword dlg;
        EXPECT_FALSE(dlg.codeConfigured());
    }
    // Reading an absent code adds no empty key to the settings file.
    EXPECT_EQ(values.count(PanelLockCode::kSettingKey), 0u);

    const QString record = PanelLockCode::make("7777", kSalt);
    // Sets the value in memory only; no file is written. The default constructor below has to find
    // it there and take it over unchanged.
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
        // The record for "7777" is still in AppConfig at this point, so false shows that the
        // installed reader is asked in place of the settings.
        EXPECT_FALSE(dlg.codeConfigured());
    }
    // The reader is process-wide; left in place, it would hide the real settings from the tests
    // that follow.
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
    // GuiLog gets a pointer to a logger on the stack, so it has to be taken out again with nullptr
    // before the logger goes out of scope.
    GuiLog::setLogger(&logger);
    {
        // A malformed record is used because it is the case that writes a log line; a plain wrong
        // code writes none.
        dlgPassword dlg(QStringLiteral("sha256:salt:zz"), nullptr);
        // Only the boxes are answered here. A Recorder would also install a log sink of its own,
        // while this test is about the way to the logger's file.
        MsgBox::Override answer([](const MsgBox::Request&) { return int(QMessageBox::Ok); });
        bool open = false;
        QString text;
        runAttempt(dlg, {"1234", "ok", false}, open, text);
    }
    GuiLog::setLogger(nullptr);
    // The logger is still open when its file is read, so the line must have been written out by
    // then and not wait in a buffer until closing.
    QFile f(QString::fromStdString(logger.filePath()));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString content = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(content.contains("[WARN]"));
    EXPECT_TRUE(content.contains("panel lock: access code setting [panel_lock_code] is malformed"));
    EXPECT_FALSE(content.contains("1234"));
}

// Last in the file, a suite of its own (suites run in file order): it leaves a record in the
// process's settings store.
TEST(PanelLockCodeStore, WritesTheRecordIntoTheSettingsFile)
{
    guiTestApp();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The working folder belongs to the whole process, so it is remembered and restored below.
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path())); // the store's file is relative to the working folder
    const QString record = PanelLockCode::make("8642", PanelLockCode::newSalt());
    EXPECT_TRUE(PanelLockCode::store(record));
    // No reader is installed in this test, so configured() answers from the real settings that
    // store() has just changed.
    EXPECT_EQ(PanelLockCode::configured(), record);
    // The path is built from the temporary folder and does not depend on the working folder, which
    // changes back before the checks.
    QFile f(dir.filePath(AppConfig::kDefaultPath));
    // The result is kept and asserted later: an ASSERT here would leave the test at once, with the
    // process still in a folder that is about to be deleted.
    const bool opened = f.open(QIODevice::ReadOnly);
    const QString content = QString::fromUtf8(f.readAll());
    QDir::setCurrent(before);
    ASSERT_TRUE(opened) << f.fileName().toStdString();
    // The setting is a section of its own, with the record as the whole line below the header. The
    // newline on each side makes sure that nothing is added to it.
    EXPECT_TRUE(content.contains("[panel_lock_code]\n" + record + "\n")) << content.toStdString();
}

} // namespace
