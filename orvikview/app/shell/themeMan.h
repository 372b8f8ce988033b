// Theme manager: the application style sheet from the built-in template and the colour dictionary.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <map>

class QColor;

class themeMan : public QObject
{
    Q_OBJECT

public:
    // baseDir: folder that holds backends/themeDict.txt; empty means the working folder.
    explicit themeMan(QObject* parent = nullptr, const QString& baseDir = QString());
    // Writes the dictionary back (only after load(), so a never-loaded manager cannot wipe it).
    ~themeMan() override;

    // Reads the style template and the dictionary file; a missing file leaves the dictionary empty.
    void load();
    // The template with every dictionary variable replaced by its colour.
    QString styleSheet() const;

    void setTitleColor(const QColor& c);
    void setBackgroundColor(const QColor& c);
    void setBorderColor(const QColor& c);
    void setFontColor(const QColor& c);
    void setComColor(const QColor& c);
    void setComHoverColor(const QColor& c);
    void setComPressedColor(const QColor& c);
    void setComCheckedColor(const QColor& c);

    // Accessors
    const QString& styleTemplate() const { return m_template; }
    const std::map<QString, QString>& dictionary() const { return m_dictionary; }
    QString dictionaryPath() const;

    // Pure helpers of the file format and the replacement.
    static const QStringList& variables();
    static bool isVariable(const QString& key);
    // Applies one line of the file to dict; returns false when the line is ignored.
    static bool parseLine(const QString& line, std::map<QString, QString>& dict);
    static QByteArray formatDictionary(const std::map<QString, QString>& dict);
    static QString applyDictionary(QString text, const std::map<QString, QString>& dict);

private:
    void setColor(const QString& key, const QColor& c);
    // Replaces the dictionary file as a whole; false (with a critical log line, the old file kept)
    // when it cannot.
    bool save() const;

    QString m_baseDir;
    QString m_template;
    std::map<QString, QString> m_dictionary;
    bool m_loaded = false;
};
