// Theme manager: the application style sheet from the built-in template and the colour dictionary.
#include "orvikview/app/shell/themeMan.h"

#include "orvikview/app/kit/ShellResources.h"
#include "orvikview/app/shell/ThemeDictionary.h"
#include "platform/AtomicFile.h"

#include <QColor>
#include <QDebug>
#include <QDir>
#include <QFile>

#include <string>
#include <utility>

namespace {
// Turns a style template and a set of named colours into the application's style sheet. load()
// fills both from the built-in resource and the dictionary file, the setters change colours in
// memory, and styleSheet() merges the two afresh on each call. A new colour therefore shows only
// once the caller applies a newly fetched sheet. The dictionary is written back in the destructor,
// so colours set during a run reach the disk when the object is destroyed. Parsing, formatting and
// replacing are left to ThemeDictionary.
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
    return ThemeDictionary::variables();
}

bool themeMan::isVariable(const QString& key)
{
    return ThemeDictionary::isVariable(key);
}

// With an empty base folder the path is relative and depends on the current folder at the time of
// the call. load() and save() both ask anew, so a change of folder in between would make them use
// different files.
QString themeMan::dictionaryPath() const
{
    if (m_baseDir.isEmpty())
        return QString::fromLatin1(kDictionaryFile);
    return QDir(m_baseDir).filePath(QString::fromLatin1(kDictionaryFile));
}

bool themeMan::parseLine(const QString& line, std::map<QString, QString>& dict)
{
    return ThemeDictionary::parseLine(line, dict);
}

void themeMan::load()
{
    initShellResources();
    // Set before either file is opened, so a first run without a dictionary file still tries to
    // write one at the end.
    m_loaded = true;

    QFile tpl(QString::fromLatin1(kTemplatePath));
    if (tpl.open(QIODevice::ReadOnly))
        m_template = QString::fromUtf8(tpl.readAll());
    else
        qCritical().noquote() << "themeMan::load: no style template" << tpl.errorString();

    QFile file(dictionaryPath());
    // A missing dictionary is no error: the colours stay as they are and nothing is logged, unlike
    // a missing template.
    if (!file.open(QIODevice::ReadOnly))
        return;
    ThemeDictionary::read(file, m_dictionary);
}

QString themeMan::applyDictionary(QString text, const std::map<QString, QString>& dict)
{
    return ThemeDictionary::apply(std::move(text), dict);
}

QString themeMan::styleSheet() const
{
    return applyDictionary(m_template, m_dictionary);
}

QByteArray themeMan::formatDictionary(const std::map<QString, QString>& dict)
{
    return ThemeDictionary::format(dict);
}

bool themeMan::save() const
{
    // Written beside the target, synced and renamed over it only when every byte is on disk: a
    // full disk or a failed write keeps the old colours. (A buffered QSaveFile loses the error of
    // its final flush and commits an empty file.)
    std::string error;
    if (!platform::replaceFile(QFile::encodeName(dictionaryPath()).toStdString(),
                               formatDictionary(m_dictionary).toStdString(), error)) {
        qCritical().noquote() << "themeMan::~themeMan" << QString::fromStdString(error);
        return false;
    }
    return true;
}

// Stores the colour as "#rrggbb", replacing an earlier entry: red 255, green 128, blue 0 becomes
// "#ff8000". name() leaves out the alpha value, so transparency is not kept.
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
