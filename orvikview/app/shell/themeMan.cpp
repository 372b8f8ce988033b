// Theme manager: the application style sheet from the built-in template and the colour dictionary.
#include "orvikview/app/shell/themeMan.h"

#include "orvikview/app/kit/ShellResources.h"

#include <QColor>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace {
const char* const kTemplatePath = ":resource/style/theme.css";
const char* const kDictionaryFile = "backends/themeDict.txt";
} // namespace

themeMan::themeMan(QObject* parent, const QString& baseDir) : QObject(parent), m_baseDir(baseDir) {}

themeMan::~themeMan()
{
    if (m_loaded)
        save();
}

const QStringList& themeMan::variables()
{
    static const QStringList g_vars = {
        QStringLiteral("$th_title_color"),       QStringLiteral("$th_background_color"),
        QStringLiteral("$th_border_color"),      QStringLiteral("$th_font_color"),
        QStringLiteral("$th_com_color"),         QStringLiteral("$th_com_hover_color"),
        QStringLiteral("$th_com_pressed_color"), QStringLiteral("$th_com_checked_color"),
    };
    return g_vars;
}

bool themeMan::isVariable(const QString& key)
{
    return variables().contains(key);
}

QString themeMan::dictionaryPath() const
{
    if (m_baseDir.isEmpty())
        return QString::fromLatin1(kDictionaryFile);
    return QDir(m_baseDir).filePath(QString::fromLatin1(kDictionaryFile));
}

bool themeMan::parseLine(const QString& line, std::map<QString, QString>& dict)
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

void themeMan::load()
{
    initShellResources();
    m_loaded = true;

    QFile tpl(QString::fromLatin1(kTemplatePath));
    if (tpl.open(QIODevice::ReadOnly))
        m_template = QString::fromUtf8(tpl.readAll());
    else
        qCritical().noquote() << "themeMan::load: no style template" << tpl.errorString();

    QFile file(dictionaryPath());
    if (!file.open(QIODevice::ReadOnly))
        return;
    while (!file.atEnd())
        parseLine(QString::fromUtf8(file.readLine()), m_dictionary);
}

QString themeMan::applyDictionary(QString text, const std::map<QString, QString>& dict)
{
    for (const auto& [key, value] : dict) {
        if (!key.isEmpty())
            text.replace(key, value, Qt::CaseSensitive);
    }
    return text;
}

QString themeMan::styleSheet() const
{
    return applyDictionary(m_template, m_dictionary);
}

QByteArray themeMan::formatDictionary(const std::map<QString, QString>& dict)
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

bool themeMan::save() const
{
    // Written beside the target and renamed over it, so a failed write keeps the old colours.
    QSaveFile file(dictionaryPath());
    if (!file.open(QIODevice::WriteOnly)) {
        qCritical().noquote() << "themeMan::~themeMan" << file.errorString();
        return false;
    }
    file.write(formatDictionary(m_dictionary));
    if (!file.commit()) {
        qCritical().noquote() << "themeMan::~themeMan" << file.errorString();
        return false;
    }
    return true;
}

void themeMan::setColor(const QString& key, const QColor& c)
{
    m_dictionary[key] = c.name();
}

void themeMan::setTitleColor(const QColor& c)
{
    setColor(QStringLiteral("$th_title_color"), c);
}
void themeMan::setBackgroundColor(const QColor& c)
{
    setColor(QStringLiteral("$th_background_color"), c);
}
void themeMan::setBorderColor(const QColor& c)
{
    setColor(QStringLiteral("$th_border_color"), c);
}
void themeMan::setFontColor(const QColor& c)
{
    setColor(QStringLiteral("$th_font_color"), c);
}
void themeMan::setComColor(const QColor& c)
{
    setColor(QStringLiteral("$th_com_color"), c);
}
void themeMan::setComHoverColor(const QColor& c)
{
    setColor(QStringLiteral("$th_com_hover_color"), c);
}
void themeMan::setComPressedColor(const QColor& c)
{
    setColor(QStringLiteral("$th_com_pressed_color"), c);
}
void themeMan::setComCheckedColor(const QColor& c)
{
    setColor(QStringLiteral("$th_com_checked_color"), c);
}
