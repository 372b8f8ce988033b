// The stand-in families: the lists asked for, and which faces the texts are then drawn in.
#include "orvikview/app/kit/FontFallbacks.h"
#include "tests/orvikview/GuiTestApp.h"

#include <QFont>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <set>

namespace {

// The families of the faces a text is drawn in.
std::set<QString> facesOf(const QFont& font, const QString& text)
{
    QTextLayout layout(text, font);
    // Fonts are resolved per character during layout, so a text has to be laid out before its
    // faces can be known. One line without a set width is enough for these short texts.
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    std::set<QString> faces;
    // A text that needs several faces yields several glyph runs; the set reduces them to distinct
    // names. Lower case keeps differences in spelling out of the comparison.
    for (const QGlyphRun& run : layout.glyphRuns())
        faces.insert(run.rawFont().familyName().toLower());
    return faces;
}

TEST(FontFallbacks, FamilyLists)
{
    const QString latin = QString::fromLatin1(g_latinFallbackFamily);
    const QString chinese = QString::fromLatin1(g_chineseFallbackFamily);
    struct Case {
        QString family;
        QStringList families;
        const char* why;
    };
    // Latin comes before Chinese in both extended lists, so Latin letters are taken from the Latin
    // face even if the Chinese one also has them.
    const Case cases[] = {
        {"Segoe UI", {"Segoe UI", latin, chinese}, "asked for first, then the stand-ins"},
        {"Microsoft YaHei", {"Microsoft YaHei", latin, chinese}, "its Latin letters are Segoe UI's"},
        {"Consolas", {"Consolas"}, "no stand-in: fontconfig's own choice"},
        {"", {""}, "nothing to add"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fontFamilies(c.family), c.families) << c.why;
}

TEST(FontFallbacks, MissingFamiliesAreDrawnInTheStandIns)
{
    guiTestApp();
    installFontFallbacks();
    installFontFallbacks(); // a second call adds nothing
    EXPECT_EQ(QFont::substitutes(QStringLiteral("Segoe UI")).size(), 2);
    const QString latin = QString::fromLatin1(g_latinFallbackFamily).toLower();
    const QString chinese = QString::fromLatin1(g_chineseFallbackFamily).toLower();
    for (const char* family : {"Segoe UI", "Microsoft YaHei"}) {
        SCOPED_TRACE(family);
        QFont font{QString::fromLatin1(family)};
        font.setPointSize(9);
        font.setBold(true);
        // If the text is drawn in the requested family itself, no substitution takes place and
        // there is nothing to check. The skip leaves the whole test, not just this round of the
        // loop.
        if (facesOf(font, QStringLiteral("Rename")) == std::set<QString>{QString::fromLatin1(family).toLower()})
            GTEST_SKIP() << family << " itself is installed";
        EXPECT_EQ(facesOf(font, QStringLiteral("Rename")), std::set<QString>{latin});
        EXPECT_EQ(facesOf(font, QStringLiteral("输入限幅器")), std::set<QString>{chinese});
        // One string takes both faces: the Chinese characters come from one and "FIR(512)" from
        // the other.
        EXPECT_EQ(facesOf(font, QStringLiteral("输入FIR(512)")), (std::set<QString>{latin, chinese}));
    }
}

} // namespace
