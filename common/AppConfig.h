// Process-wide settings store: bracketed keys with text values in a small file, and the status texts.
#pragma once

#include <map>
#include <string>
#include <string_view>

class AppConfig
{
public:
    static constexpr const char* kDefaultPath = "backends/cfg_orvik.ini";
    // Where a backend started from its own folder finds the file.
    static constexpr const char* kFallbackPath = "../cfg_orvik.ini";

    // --- construction ---
    // The one store of the process, created (and loaded) on first use.
    static AppConfig& instance();
    // Sets the path, the texts and the defaults, then loads. Tests pass their own paths; writing
    // always goes to path, reading falls back to fallbackPath when path does not exist.
    explicit AppConfig(std::string path = kDefaultPath, std::string fallbackPath = kFallbackPath);
    AppConfig(const AppConfig&) = delete;
    AppConfig& operator=(const AppConfig&) = delete;

    // --- file ---
    void setDefaults();
    void load();
    // Writes every key and value; the old file is replaced only once the new one is complete.
    // Returns whether the file was written; failures are reported on the error output.
    bool save();
    const std::string& path() const { return m_path; }
    // Applies settings text as load() reads the file: a "[" line names the key, the next
    // non-empty line is its value; a key without a value line keeps what it holds.
    void readText(std::string_view text);
    // The text save() writes: each key, its value and an empty line, keys in byte order.
    std::string formatText() const;

    // --- values ---
    // The stored text of a key ("[lang]"); a missing key is added with an empty value.
    std::string& value(const std::string& key);
    const std::map<std::string, std::string>& values() const { return m_values; }
    // The stored text read as a signed decimal (leading blanks skipped, text after the digits
    // ignored); a value that is not a number or does not fit an int gives the key's default.
    int intValue(const std::string& key) const;
    // Default of one of the known keys, 0 for any other key.
    static int defaultOf(const std::string& key);

    // Status text of that number in the language of "[lang]"; empty (and NUL-terminated) when
    // the dictionary lacks the language or the number.
    std::string_view text(int number) const;

    int lang() const { return intValue("[lang]"); }
    void setLang(int lang);
    int fontPt() const { return intValue("[font_pt]"); }
    int detachExe() const { return intValue("[detach_exe]"); }
    bool aes67Enable() const { return intValue("[aes67_enable]") != 0; }

private:
    void buildTexts();
    void readFile(const std::string& file);

    // --- state ---
    std::string m_path;
    std::string m_fallbackPath;
    std::map<std::string, std::string> m_values;
    std::map<int, std::map<int, std::string_view>> m_texts;
};
