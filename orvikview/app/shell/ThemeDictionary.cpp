// The colour dictionary file of the theme: its variables, line reader, writer and replacement.
#include "orvikview/app/shell/ThemeDictionary.h"

#include <QIODevice>

namespace ThemeDictionary {

const QStringList& variables()
{
    static const QStringList g_vars = {
        QStringLiteral("$th_title_color"),       QStringLiteral("$th_background_color"),
        QStringLiteral("$th_border_color"),      QStringLiteral("$th_font_color"),
        QStringLiteral("$th_com_color"),         QStringLiteral("$th_com_hover_color"),
        QStringLiteral("$th_com_pressed_color"), QStringLiteral("$th_com_checked_color"),
    };
    return g_vars;
}

bool isVariable(const QString& key)
{
    return variables().contains(key);
}

bool parseLine(const QString& line, Dict& dict)
{
    if (line == QLatin1String("\r\n") || line == QLatin1String("\r") || line == QLatin1String("\n"))
        return false;
    QString clean = line;
    clean.remove(QLatin1Char('\r'));
    clean.remove(QLatin1Char('\n'));
    const QStringList parts = clean.split(QLatin1Char('>'), Qt::KeepEmptyParts);
    if (parts.size() != 2)
        return false;
    // Only the eight variables may become replacement patterns; an empty or stray key would
    // otherwise rewrite arbitrary text of the template.
    if (!isVariable(parts[1]))
        return false;
    dict[parts[1]] = parts[0];
    return true;
}

void read(QIODevice& file, Dict& dict)
{
    while (!file.atEnd())
        parseLine(QString::fromUtf8(file.readLine()), dict);
}

QByteArray format(const Dict& dict)
{
    QByteArray out;
    for (const auto& [key, value] : dict) {
        out += value.toUtf8();
        out += '>';
        out += key.toUtf8();
        out += "\r\n";
    }
    return out;
}

QString apply(QString text, const Dict& dict)
{
    for (const auto& [key, value] : dict) {
        if (!key.isEmpty())
            text.replace(key, value, Qt::CaseSensitive);
    }
    return text;
}

} // namespace ThemeDictionary
