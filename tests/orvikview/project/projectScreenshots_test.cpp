// Renders the project page to PNG files for a person to look at: an LN, a TQ508RW and a TQ61W
// device with red, yellow and green LEDs, a line array with two grouped bound units, the property
// table for a device and for an array, and the Chinese texts. Files go to $VELMORA_SCREENSHOT_DIR
// (default <build>/screenshots); tests/project_screenshots.sh runs this under Xvfb.
#include "orvikview/app/shell/themeMan.h"
#include "orvikview/project/LedDelegate.h"
#include "orvikview/project/dlgLineArraySetting.h"
#include "tests/orvikview/ScreenshotFile.h"
#include "tests/orvikview/project/ProjectPageFixture.h"

#include <QDir>
#include <QFile>
#include <QFrame>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

using namespace projectpage;

class projectScreenshots : public ProjectPageTest
{
protected:
    projectScreenshots() : ProjectPageTest("project_shots") {}

    static void SetUpTestSuite()
    {
        QApplication& app = guiTestApp();
        QFont font(QStringLiteral("Segoe UI"), 9, QFont::Bold);
        font.setStyleStrategy(QFont::PreferAntialias);
        QApplication::setFont(font);
        static QTemporaryDir g_base;
        QDir(g_base.path()).mkpath("backends");
        QFile::copy(QStringLiteral(VELMORA_SOURCE_DIR "/orvikview/resource/themeDict.txt"),
                    g_base.filePath("backends/themeDict.txt"));
        themeMan theme(nullptr, g_base.path());
        theme.load();
        app.setStyleSheet(theme.styleSheet());
    }

    void SetUp() override
    {
        ProjectPageTest::SetUp();
        // In the window the page sits on the themed body frame, which gives it its dark ground.
        m_host = std::make_unique<QFrame>();
        m_host->setObjectName("app_bodyFrame");
        auto* layout = new QVBoxLayout(m_host.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(page.get());
        m_host->resize(1240, 680);
        m_host->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_host.get()));
        page->blinkTimer()->stop(); // the pictures show the bright phase
        if (!page->ledDelegate()->blinkPhase())
            page->blinkTick();
    }

    void TearDown() override
    {
        page->setParent(nullptr);
        m_host.reset();
        ProjectPageTest::TearDown();
    }

    void save(const QString& name)
    {
        QApplication::processEvents();
        saveScreenshot(m_host->grab().toImage(), name);
    }

    // Three devices, one of each state, and an array of three units with two grouped bound ones.
    xSpeakerLineArrayItem* fill()
    {
        page->add_dev_type("Digital Processor", "LN57");
        page->add_dev_type("Speaker", "TQ508RW");
        page->add_dev_type("Speaker", "TQ61W");
        report(device("Digital Processor", "LN57", "0001", "LN57 Rack", 0));
        report(device("Speaker", "TQ508RW", "10.0.0.21", "Sub left", 1));
        report(speaker61("10.0.0.31", "Hall left", 2));
        report(speaker61("10.0.0.32", "Hall right", 2));
        xSpeakerLineArrayItem* array = createArray("Hall", 3);
        if (array == nullptr)
            return nullptr;
        dropOnUnit(page->iconOf("Speaker/TQ61W/10.0.0.31"), array, 0);
        dropOnUnit(page->iconOf("Speaker/TQ61W/10.0.0.32"), array, 1);
        adb::slotOf(page->store(), "Hall", 1)->gid = 0;
        adb::slotOf(page->store(), "Hall", 0)->flink = adb::slotFilePath("Hall", 0);
        array->groupDialog()->setGroup(0, {0, 1});
        array->setUnitLight(1, true);
        return array;
    }

    std::unique_ptr<QFrame> m_host;
};

TEST_F(projectScreenshots, Page)
{
    xSpeakerLineArrayItem* array = fill();
    ASSERT_NE(array, nullptr);
    click(centreOf(page->iconOf("Speaker/TQ508RW/10.0.0.21")));
    save("project_page_device");
    click(array->mapToScene(array->headerRect().center() + QPointF(0, 10)));
    save("project_page_array");
    page->setChineseText();
    save("project_page_chinese");
    page->setEnglishText();
}

} // namespace
