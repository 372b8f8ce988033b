// Stand-in families for the fonts the GUI asks for.
#include "orvikview/app/kit/FontFallbacks.h"

#include <QFont>

const char* const g_latinFallbackFamily = "Liberation Sans";
const char* const g_chineseFallbackFamily = "WenQuanYi Micro Hei";

namespace {

const char* const g_requestedFamilies[] = {"Segoe UI", "Microsoft YaHei"};

QStringList standIns()
{
    return {QString::fromLatin1(g_latinFallbackFamily), QString::fromLatin1(g_chineseFallbackFamily)};
}

} // namespace

QStringList fontFamilies(const QString& family)
{
    QStringList families{family};
    for (const char* requested : g_requestedFamilies) {
        if (family == QLatin1String(requested))
            families += standIns();
    }
    return families;
}

void installFontFallbacks()
{
    for (const char* requested : g_requestedFamilies) {
        const QString family = QString::fromLatin1(requested);
        // Qt adds substitutes without repeats, so a second call changes nothing.
        QFont::insertSubstitutions(family, standIns());
    }
}
