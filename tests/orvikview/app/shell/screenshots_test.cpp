// Renders the window shell and every small dialog, themed, to PNG files for a person to look at.
// Files go to $VELMORA_SCREENSHOT_DIR (default <build>/screenshots); tests/screenshots.sh runs
// this under Xvfb. The checks here only make sure each picture was drawn and is not blank.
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

namespace {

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
        if (!w->isVisible()) {
            w->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
        }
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
    win.slot_set_message_inleft("Select the network port to search for the address (192.168.1.20)...", 0);
    save(&win, "frameless_message");
}

TEST_F(screenshots, Dialogs)
{
    {
        dlgPresetTable dlg;
        QList<QString> names;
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
        dlg.setCards({{"eth0", {"192.168.1.20"}}, {"eth1", {"10.0.0.7", "192.168.10.2"}}, {"wlan0", {"172.16.4.9"}}});
        save(&dlg, "dlgNetWorkCardTable");
    }
    {
        dlgPassword dlg(PanelLockCode::make("1234", "00"), nullptr);
        dlg.lineEdit()->setText("12");
        save(&dlg, "dlgPassword");
    }
}

// The two real message boxes the shell shows: the question and the lock's refusal.
TEST_F(screenshots, MessageBoxes)
{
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
