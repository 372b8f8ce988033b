// Writes a test's picture as <name>.png into $VELMORA_SCREENSHOT_DIR (default <build>/screenshots).
#pragma once

#include <QDir>
#include <QImage>
#include <QString>

#include <gtest/gtest.h>

#include <set>

inline QString screenshotDir()
{
    QString dir = qEnvironmentVariable("VELMORA_SCREENSHOT_DIR");
    if (dir.isEmpty())
        dir = QStringLiteral(VELMORA_BINARY_DIR "/screenshots");
    QDir().mkpath(dir);
    return dir;
}

// Checks that something was drawn (more than a handful of colours) before saving.
inline void saveScreenshot(const QImage& img, const QString& name)
{
    ASSERT_FALSE(img.isNull()) << name.toStdString();
    std::set<QRgb> colours;
    for (int y = 0; y < img.height(); y += 2)
        for (int x = 0; x < img.width(); x += 2)
            colours.insert(img.pixel(x, y));
    EXPECT_GT(colours.size(), 8u) << name.toStdString() << " looks blank";
    const QString path = QDir(screenshotDir()).filePath(name + ".png");
    EXPECT_TRUE(img.save(path)) << path.toStdString();
}
