// The colour dictionary file of the theme: its eight variables, line reader, writer and the
// replacement in the style template. Qt Core only, so the reader can be fuzzed without a GUI.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <map>

class QIODevice;

namespace ThemeDictionary {

using Dict = std::map<QString, QString>;

// The variables of the template, the only keys a dictionary takes.
const QStringList& variables();
bool isVariable(const QString& key);
// Applies one line of the file ("<colour>><variable>") to dict; false when the line is ignored.
bool parseLine(const QString& line, Dict& dict);
// Reads the file line by line (each decoded as UTF-8) into dict; later entries replace earlier ones.
void read(QIODevice& file, Dict& dict);
// The file's text: "<colour>><variable>\r\n" per entry, in key order.
QByteArray format(const Dict& dict);
// The text with every variable of dict replaced by its colour.
QString apply(QString text, const Dict& dict);

} // namespace ThemeDictionary
