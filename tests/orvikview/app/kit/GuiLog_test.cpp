// GUI log lines name the line of their caller, through the macros and the plain helpers alike.
#include "common/FileLogger.h"
#include "orvikview/app/kit/GuiLog.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

// Reads the whole file at once; a file that cannot be opened gives an empty string, which then
// fails the searches.
std::string fileText(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(GuiLog, LinesCarryTheCallersLine)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    FileLogger logger(dir.filePath("logs").toStdString());
    logger.setConsole(false);
    ASSERT_TRUE(logger.open("Dornak.Log"));
    GuiLog::setLogger(&logger);
    // The + 1 names the line directly below, so each of these constants must stay right above its
    // log call.
    const int macroLine = __LINE__ + 1;
    GUI_LOG_WARN(QStringLiteral("through the macro"));
    const int plainLine = __LINE__ + 1;
    GuiLog::info(QStringLiteral("through the helper"));
    const int levelLine = __LINE__ + 1;
    GUI_LOG(GuiLog::Error, QStringLiteral("with a level"));
    // GuiLog keeps a pointer to the local logger, so it is cleared before the logger goes out of
    // scope.
    GuiLog::setLogger(nullptr);

    const std::string text = fileText(logger.filePath());
    // The brackets make the match exact: "[L:75]" is not found inside "[L:751]".
    EXPECT_NE(text.find("[L:" + std::to_string(macroLine) + "]"), std::string::npos) << text;
    EXPECT_NE(text.find("[L:" + std::to_string(plainLine) + "]"), std::string::npos) << text;
    EXPECT_NE(text.find("[L:" + std::to_string(levelLine) + "]"), std::string::npos) << text;
    EXPECT_NE(text.find("through the macro"), std::string::npos);
}

} // namespace
