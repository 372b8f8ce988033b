// Renders the window shell and every small dialog, themed, to PNG files for a person to look at.
// Files go to $VELMORA_SCREENSHOT_DIR (default <build>/screenshots); tests/screenshots.sh runs
// this under Xvfb. The checks here only make sure each picture was drawn and is not blank.
#include "common/AppConfig.h"
#include "orvikview/app/kit/MsgBox.h"
#include "orvikview/app/kit/PanelLockCode.h"
#include "orvikview/app/kit/askConfirm.h"
#include "orvikview/app/kit/dlgNetWorkCardTable.h"
#include "orvikview/app/kit/dlgPassword.h"
#include "orvikview/app/kit/dlgPresetTable.h"
#include "orvikview/app/kit/dlgProgress.h"
#include "orvikview/app/kit/dlgRename.h"
#include "orvikview/app/shell/frameless.h"
#include "orvikview/app/shell/themeMan.h"
#include "tests/orvikview/ProgramLook.h"
#include "tests/orvikview/ScreenshotFile.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>
#include <utility>

namespace {

// Font and theme are set once for the suite, then each test builds its widgets and passes them to
// save(), which shows, grabs and stores them. A modal dialog blocks its caller, so the test
// registers a whenModalShown callback before opening it, and the callback takes the picture and
// closes the dialog.
class screenshots : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        useProgramFont();
        useProgramTheme();
    }

    // Grabs a shown widget, writes <name>.png and checks that something was drawn.
    static void save(QWidget* w, const QString& name)
    {
        // A window that is already up, such as a modal box, is not shown a second time. A failed
        // ASSERT_TRUE leaves only save(), so the calling test carries on with its next step.
        if (!w->isVisible()) {
            w->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
        }
        // Pending layout and paint events run before the grab, so a text set just before the call
        // is in the picture.
        QApplication::processEvents();
        saveScreenshot(w->grab().toImage(), name);
    }
};

TEST_F(screenshots, FramelessWindow)
{
    auto* content = new QFrame;
    content->setObjectName("MainWnd");
    auto* lay = new QVBoxLayout(content);
    auto* label = new QLabel("Main window content");
    label->setAlignment(Qt::AlignCenter);
    lay->addWidget(label);
    lay->addWidget(new QPushButton("A button"));
    lay->addWidget(new QLineEdit("A line edit"));
    frameless win(nullptr, content);
    win.resize(800, 600);
    win.setTitle("Velmora");
    win.setIcon(":resource/icon/logo_drak.png");
    win.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&win));
    win.slot_set_message_inmid("Recall Timeout!!!", 60000);
    save(&win, "frameless");
    // The middle message is not cleared in between, so the second picture is taken with both
    // messages set.
    win.slot_set_message_inleft("Select the network port to search for the address (192.168.1.20)...", 0);
    save(&win, "frameless_message");
}

TEST_F(screenshots, Dialogs)
{
    {
        dlgPresetTable dlg;
        QList<QString> names;
        // Indexes 1, 4, 7, 10 and 13 get the text NULL and the others their number plus one, so
        // the table starts Preset 1, NULL, Preset 3.
        for (int i = 0; i < 16; ++i)
            names << (i % 3 == 1 ? QString("NULL") : QString("Preset %1").arg(i + 1));
        dlg.setPresets(names);
        dlg.showUsedSlots();
        save(&dlg, "dlgPresetTable");
    }
    {
        dlgProgress dlg;
        dlg.bar()->setValue(42);
        save(&dlg, "dlgProgress");
    }
    {
        dlgRename dlg;
        dlg.setText("Stage Left Top");
        save(&dlg, "dlgRename");
    }
    {
        dlgNetWorkCardTable dlg;
        // The second card has two addresses, so the picture also covers a card with more than one.
        dlg.setCards({{"eth0", {"192.168.1.20"}}, {"eth1", {"10.0.0.7", "192.168.10.2"}}, {"wlan0", {"172.16.4.9"}}});
        save(&dlg, "dlgNetWorkCardTable");
    }
    {
        dlgPassword dlg(PanelLockCode::make("1234", "00"), nullptr);
        dlg.lineEdit()->setText("12");
        save(&dlg, "dlgPassword");
    }
}

// The panel lock's first use, in both languages: the new code, its repeat, and the box when the
// two differ. Nothing is stored (the store is replaced).
TEST_F(screenshots, PanelLockSetUp)
{
    // setReader and setWriter return the functions they replace. These and the language are kept
    // and put back at the end, because they outlive this test. The body has no ASSERT of its own,
    // so a failed check does not skip the restoring lines.
    const auto reader = PanelLockCode::setReader([]() { return QString(); });
    const auto writer = PanelLockCode::setWriter([](const QString&) { return true; });
    const int lang = AppConfig::instance().lang();
    const std::pair<int, const char*> languages[] = {{1, "en"}, {0, "cn"}};
    for (const auto& [code, suffix] : languages) {
        AppConfig::instance().setLang(code);
        const QString tag = QString::fromLatin1(suffix);
        dlgPassword dlg;
        // Registered before run(), which returns only once the dialog is closed. The callback
        // plays the whole exchange: 48 is only pictured, 4821 is confirmed as the new code, and
        // 482 is then given as a repeat that differs.
        whenModalShown([&, tag](QWidget*) {
            dlg.lineEdit()->setText("48");
            save(&dlg, "dlgPassword_newCode_" + tag);
            dlg.lineEdit()->setText("4821");
            QTest::mouseClick(dlg.okButton(), Qt::LeftButton);
            dlg.lineEdit()->setText("482");
            save(&dlg, "dlgPassword_repeat_" + tag);
            // The second OK click opens the box and waits inside it, so the callback that closes
            // the box has to be in place before that click.
            whenModalShown([tag](QWidget* box) {
                save(box, "dlgPassword_codesDiffer_" + tag);
                qobject_cast<QMessageBox*>(box)->button(QMessageBox::Ok)->click();
            });
            QTest::mouseClick(dlg.okButton(), Qt::LeftButton);
            // After the mismatch the dialog asks for a new code again. Escape then ends run() with
            // the dialog still locked.
            EXPECT_EQ(dlg.step(), dlgPassword::Step::NewCode);
            QTest::keyClick(&dlg, Qt::Key_Escape);
        });
        dlg.run();
        EXPECT_FALSE(dlg.unlocked);
    }
    AppConfig::instance().setLang(lang);
    PanelLockCode::setReader(reader);
    PanelLockCode::setWriter(writer);
}

// The two real message boxes the shell shows: the question and the lock's refusal.
TEST_F(screenshots, MessageBoxes)
{
    // The click on Cancel is what lets askConfirm return, and the same button is expected as its
    // result.
    whenModalShown([](QWidget* w) {
        save(w, "askConfirm");
        qobject_cast<QMessageBox*>(w)->button(QMessageBox::Cancel)->click();
    });
    EXPECT_EQ(askConfirm("Switch Preset(3) ?", nullptr), QMessageBox::Cancel);

    whenModalShown([](QWidget* w) {
        save(w, "passwordError");
        qobject_cast<QMessageBox*>(w)->button(QMessageBox::Ok)->click();
    });
    EXPECT_EQ(MsgBox::critical(nullptr, "unlock", "Password error"), QMessageBox::Ok);
}

} // namespace
