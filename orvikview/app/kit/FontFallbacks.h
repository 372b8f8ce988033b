// The families the GUI falls back on where the fonts it asks for ("Segoe UI", "Microsoft YaHei")
// are missing, as on Debian, so its fixed layouts still hold their texts.
#pragma once

#include <QString>
#include <QStringList>

// Latin stand-in of close width: Liberation Sans is 2.6 % narrower than Segoe UI on the average
// English letter (903 against 927 of 2048 units), where fontconfig's own pick, DejaVu Sans, is
// 12 % wider (1037), and 19 % wider in bold. Installed by scripts/deps (fonts-liberation2).
extern const char* const g_latinFallbackFamily;
// Chinese glyphs: WenQuanYi Micro Hei (fonts-wqy-microhei).
extern const char* const g_chineseFallbackFamily;

// The family asked for, then its stand-ins: for "Segoe UI" and "Microsoft YaHei" the Latin
// stand-in (whose letters are the nearest to both families' Latin letters) and then the Chinese
// one; any other family alone.
QStringList fontFamilies(const QString& family);

// Makes every font of the process that names "Segoe UI" or "Microsoft YaHei" (widget fonts,
// style sheets, painted texts) fall back on the stand-ins above. Safe to call again.
void installFontFallbacks();
