// Panel lock access code: kept in the settings only as a salted SHA-256.
#include "orvikview/app/kit/PanelLockCode.h"

#include "common/AppConfig.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QStringList>

#include <utility>

namespace {
const char* const kScheme = "sha256";
}

// Used by both make() and matches(), so the two agree. The salt goes first with no separator;
// changing the order or the UTF-8 encoding would make every stored record stop matching.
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
    // Empty parts are kept so that "sha256::<hex>" still splits into three and fails on its empty
    // salt. A ':' inside the salt yields four parts and fails on the count.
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
    // Each character is checked because QByteArray::fromHex skips invalid ones instead of
    // reporting them. 64 digits then decode to exactly 32 bytes.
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
    // An empty or malformed setting matches no typed code, not even an empty one.
    if (!record.valid)
        return false;
    const QByteArray got = digestOf(record.salt, typed);
    if (got.size() != record.digest.size())
        return false;
    // Collects the differing bits of all bytes without leaving early: 0x5a against 0x5b sets bit
    // 0, and later equal bytes cannot clear it.
    unsigned char diff = 0;
    for (int i = 0; i < got.size(); ++i)
        diff |= static_cast<unsigned char>(got[i] ^ record.digest[i]);
    return diff == 0;
}

bool PanelLockCode::isNewCode(const QString& code)
{
    if (code.size() != 4)
        return false;
    // Compared against '0' to '9' because QChar::isDigit also accepts digits of other scripts. The
    // code stays text, so "0042" and "42" differ and only the first passes.
    for (const QChar c : code) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

QString PanelLockCode::newSalt()
{
    quint32 words[2];
    QRandomGenerator::system()->fillRange(words);
    QByteArray bytes;
    for (const quint32 w : words) {
        // Takes the high byte first, so 0x01020304 becomes "01020304". Two words give 8 bytes, and
        // hex digits meet make()'s rule of no ':' or blanks in the salt.
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.append(char((w >> shift) & 0xff));
    }
    return QString::fromLatin1(bytes.toHex());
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

PanelLockCode::Writer& PanelLockCode::writer()
{
    static Writer g_writer;
    return g_writer;
}

PanelLockCode::Writer PanelLockCode::setWriter(Writer w)
{
    return std::exchange(writer(), std::move(w));
}

// The text is stored unchecked, so callers must pass the result of make(), never the bare code,
// which would land in the settings readable.
bool PanelLockCode::store(const QString& record)
{
    const Writer& w = writer();
    if (w)
        return w(record);
    AppConfig& config = AppConfig::instance();
    config.value(kSettingKey) = record.toStdString();
    // Saved at once: a code set up is not lost to a crash before the settings are saved at exit.
    return config.save();
}
