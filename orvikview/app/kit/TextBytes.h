// The one conversion between the GUI's texts and the bytes that names and paths travel as.
#pragma once

#include <QString>

#include <string>

// Device names, preset names and file paths go to the backends as these bytes. The system's
// local 8-bit encoding is UTF-8 here, so both directions use UTF-8; every caller goes through
// these two so the GUI and the backends always agree.
std::string qstringToStd(const QString& text);    // full length, embedded NULs kept
QString qstringFromStd(const std::string& bytes); // invalid sequences become U+FFFD
