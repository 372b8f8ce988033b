// Panel lock access code: kept in the settings only as a salted SHA-256.
#include "orvikview/app/kit/PanelLockCode.h"

#include "common/AppConfig.h"

#include <QCryptographicHash>
#include <QStringList>

#include <utility>

namespace {
const char* const kScheme = "sha256";
}

QByteArray PanelLockCode::digestOf(const QString& salt, const QString& code)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(salt.toUtf8());
    hash.addData(code.toUtf8());
    return hash.result();
}

PanelLockCode::Record PanelLockCode::parse(const QString& text)
{
    Record r;
    const QStringList parts = text.trimmed().split(QLatin1Char(':'), Qt::KeepEmptyParts);
    if (parts.size() != 3 || parts[0] != QLatin1String(kScheme) || parts[1].isEmpty())
        return r;
    for (const QChar c : parts[1]) {
        if (c.isSpace())
            return r;
    }
    const QString& hex = parts[2];
    if (hex.size() != 64)
        return r;
    for (const QChar c : hex) {
        const bool isHex = (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
                           (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
                           (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
        if (!isHex)
            return r;
    }
    r.salt = parts[1];
    r.digest = QByteArray::fromHex(hex.toLatin1());
    r.valid = r.digest.size() == 32;
    return r;
}

QString PanelLockCode::make(const QString& code, const QString& salt)
{
    return QString::fromLatin1(kScheme) + QLatin1Char(':') + salt + QLatin1Char(':') +
           QString::fromLatin1(digestOf(salt, code).toHex());
}

bool PanelLockCode::matches(const Record& record, const QString& typed)
{
    if (!record.valid)
        return false;
    const QByteArray got = digestOf(record.salt, typed);
    if (got.size() != record.digest.size())
        return false;
    unsigned char diff = 0;
    for (int i = 0; i < got.size(); ++i)
        diff |= static_cast<unsigned char>(got[i] ^ record.digest[i]);
    return diff == 0;
}

PanelLockCode::Reader& PanelLockCode::reader()
{
    static Reader g_reader;
    return g_reader;
}

PanelLockCode::Reader PanelLockCode::setReader(Reader r)
{
    return std::exchange(reader(), std::move(r));
}

QString PanelLockCode::configured()
{
    const Reader& r = reader();
    if (r)
        return r();
    // Looked up without AppConfig::value, which would add an empty key to the settings file.
    const auto& values = AppConfig::instance().values();
    const auto it = values.find(kSettingKey);
    return it == values.end() ? QString() : QString::fromStdString(it->second);
}
