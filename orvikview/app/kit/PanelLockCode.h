// Panel lock access code: kept in the settings only as a salted SHA-256, never in the clear.
//
// Setting "[panel_lock_code]" in backends/cfg_orvik.ini holds "sha256:<salt>:<hex digest>",
// the digest being SHA-256 of the salt text followed by the code. While it is empty the panel
// lock dialog asks for a new code and stores its record (store()). Make one for code 1234 with:
//   s=$(openssl rand -hex 8); printf 'sha256:%s:%s\n' "$s" "$(printf '%s%s' "$s" 1234 | sha256sum | cut -d' ' -f1)"
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

class PanelLockCode
{
public:
    static constexpr const char* kSettingKey = "[panel_lock_code]";

    // A parsed setting; valid is false for an empty or malformed text.
    struct Record {
        bool valid = false;
        QString salt;
        QByteArray digest; // 32 bytes
    };

    // "sha256:<salt>:<hex digest>"; blanks around the text are ignored.
    static Record parse(const QString& text);
    // Builds the setting text for a code; salt: non-empty, without ':' or blanks.
    static QString make(const QString& code, const QString& salt);
    // Whether typed is the code of the record (whole text, case-sensitive), compared in constant time.
    static bool matches(const Record& record, const QString& typed);
    // A code the lock accepts as a new one: four decimal digits (ASCII).
    static bool isNewCode(const QString& code);
    // 16 hex digits from the system's secure random source.
    static QString newSalt();

    // The setting's text in the settings store (AppConfig); empty when none is configured.
    static QString configured();
    // Replaces where configured() reads from (tests); an empty reader means the settings store.
    // Returns the previous reader.
    using Reader = std::function<QString()>;
    static Reader setReader(Reader reader);
    // Puts a record into the settings store and saves the settings file; false when the file
    // could not be written (the store keeps the record, saved again at exit).
    static bool store(const QString& record);
    // Replaces where store() writes to (tests); an empty writer means the settings store.
    using Writer = std::function<bool(const QString& record)>;
    static Writer setWriter(Writer writer);

private:
    static QByteArray digestOf(const QString& salt, const QString& code);
    static Reader& reader();
    static Writer& writer();
};
