// The one conversion between the GUI's texts and the bytes that names and paths travel as.
#include "orvikview/app/kit/TextBytes.h"

#include <QByteArray>

std::string qstringToStd(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

QString qstringFromStd(const std::string& bytes)
{
    return QString::fromUtf8(bytes.data(), static_cast<int>(bytes.size()));
}
