// The look the program gives its windows, for the picture tests: its font, the delivered colour
// dictionary through the real theme manager, and a main-window page frame to show a view on.
#pragma once

#include "orvikview/app/kit/FontFallbacks.h"
#include "orvikview/app/shell/themeMan.h"
#include "tests/orvikview/GuiTestApp.h"
#include "tests/orvikview/ScreenshotFile.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QFrame>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

// The program's bold 9 pt face, antialiased, with the stand-ins start-up installs.
inline void useProgramFont()
{
    guiTestApp();
    installFontFallbacks();
    QFont font(QStringLiteral("Segoe UI"), 9, QFont::Bold);
    font.setFamilies(fontFamilies(font.family()));
    font.setStyleStrategy(QFont::PreferAntialias);
    QApplication::setFont(font);
}

// The style sheet the theme manager builds from the delivered colour dictionary.
inline void useProgramTheme()
{
    QApplication& app = guiTestApp();
    static QTemporaryDir g_base;
    QDir(g_base.path()).mkpath("backends");
    QFile::copy(QStringLiteral(VELMORA_SOURCE_DIR "/orvikview/resource/themeDict.txt"),
                g_base.filePath("backends/themeDict.txt"));
    themeMan theme(nullptr, g_base.path());
    theme.load();
    app.setStyleSheet(theme.styleSheet());
}

// Shows the view on a page frame of the main window (where the theme colours frames), lets its
// layouts settle over `passes` rounds of events and paints (the overlays and curves are placed at
// paint), then writes <name>.png. The view goes back to the test at its own size.
inline void saveOnPageFrame(QWidget& w, const QString& name, int passes)
{
    const QSize size = w.size();
    QFrame host;
    host.setObjectName(QStringLiteral("MainWnd"));
    auto* lay = new QVBoxLayout(&host);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(&w);
    host.resize(size);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    for (int i = 0; i < passes; ++i) {
        QApplication::processEvents();
        (void)host.grab();
    }
    saveScreenshot(host.grab().toImage(), name);
    lay->removeWidget(&w);
    w.setParent(nullptr);
    w.resize(size);
}
