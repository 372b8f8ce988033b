// Process-wide settings store: bracketed keys with text values in a small file, and the status texts.
#include "common/AppConfig.h"

#include "platform/AtomicFile.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <system_error>
#include <utility>

namespace {

// One row pairs a bracketed key, spelled exactly as in the file, with its number; the text form is
// made only when the row is copied into the store.
struct KeyDefault {
    const char* key;
    int value;
};

// Both setDefaults() and defaultOf() read this table, so one row gives a key its starting value
// and its fallback for unreadable text. A key without a row falls back to 0.
constexpr KeyDefault g_defaults[] = {
    {"[app_w]", 800},
    {"[app_h]", 600},
    {"[font_pt]", 9},
    {"[lang]", 1},
    {"[select_ip_with_dhcp]", 1},
    {"[array_enable]", 1},
    {"[aes67_enable]", 1},
    {"[detach_exe]", 0},
    {"[backend_sevra_tq]", 1},
    {"[backend_zelmar_ln]", 1},
    {"[backend_zelmar_ln_lang_idx]", 1},
    {"[backend_zelmar_ln_vol_start]", 1},
    {"[backend_zelmar_ln_vol_ms]", 300},
};

struct StatusText {
    int number;
    std::string_view english;
    std::string_view chinese;
};

// The views point at string literals, which live as long as the process, so m_texts can hold them
// without copying. Placeholders such as %1 are handed out unfilled by text().
constexpr StatusText g_statusTexts[] = {
    {0, "Export To (%1)", "导出到 (%1)"},
    {1, "Import From (%1)", "从 (%1) 导入"},
    {2, "Device Rename to (%1)", "设备改名为 (%1)"},
    {3, "Saved Preset (%1)", "保存预设(%1)号"},
    {4, "Save as Preset (%1)->(%2)", "预设另存(%1)号->(%2)号"},
    {5, "Delete Preset (%1)", "删除预设(%1)号"},
    {6, "Recall Preset (%1)", "调用预设(%1)号"},
    {7, "Preset (%1) Rename (%2)", "预设(%1)号改名为(%2)"},
    {8, "Recall Timeout!!!", "调用超时!!!"},
    {9, "Recall Error: (%1)!!!", "调用出错: (%1)!!!"},
    {10, "(%1) Timeout!!!", "(%1) 超时断开!!!"},
    {11, "(%1) Check DeviceType Error!!!", "(%1) 检查设备类型出错!!!"},
    {12, "(%1) is offline, please search again!!!", "(%1)已离线, 请重新搜索!!!"},
    {13, "(%1) Getting data!!!", "(%1)正在获取数据!!!"},
};

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool fileExists(const std::string& path)
{
    // The error_code overload makes a path that cannot be queried count as absent instead of
    // throwing.
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

} // namespace

AppConfig& AppConfig::instance()
{
    // Initialisation of a local static is thread-safe, so concurrent first calls still load the
    // file once.
    static AppConfig g_config;
    return g_config;
}

AppConfig::AppConfig(std::string path, std::string fallbackPath)
    : m_path(std::move(path)), m_fallbackPath(std::move(fallbackPath))
{
    buildTexts();
    // Defaults must go in before load(), because the file's values overwrite them and keys absent
    // from the file keep them.
    setDefaults();
    load();
}

void AppConfig::buildTexts()
{
    for (const auto& t : g_statusTexts) {
        // The outer index is the number stored under "[lang]": 1 selects English, 0 Chinese.
        m_texts[1][t.number] = t.english;
        m_texts[0][t.number] = t.chinese;
    }
}

void AppConfig::setDefaults()
{
    for (const auto& d : g_defaults)
        m_values[d.key] = std::to_string(d.value);
}

int AppConfig::defaultOf(const std::string& key)
{
    for (const auto& d : g_defaults)
        if (key == d.key)
            return d.value;
    return 0;
}

void AppConfig::load()
{
    if (fileExists(m_path)) {
        std::cout << "exits........" << std::endl;
        readFile(m_path);
    } else if (!m_fallbackPath.empty() && fileExists(m_fallbackPath)) {
        std::cout << "backends........" << std::endl;
        readFile(m_fallbackPath);
    }
}

void AppConfig::readFile(const std::string& file)
{
    // If the file cannot be opened the text is empty, and the values already held stay unchanged.
    std::ifstream in(file, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    readText(text);
}

void AppConfig::readText(std::string_view text)
{
    // The key carries over from line to line: "[lang]\r\n0\r\n\r\n" first sets key to "[lang]",
    // then stores "0" under it. A second value line under the same key replaces the first.
    std::string key;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        // For a last line without a line feed this is one past the size, which ends the loop.
        pos = end + 1;
        // A file edited on Windows keeps its CR before each line feed (two, written in text mode);
        // a CR at the end is never part of a value, so every value reads back as it was saved.
        while (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty())
            continue;
        if (line.front() == '[') {
            key = std::string(line);
            m_values.try_emplace(key); // a key without a value line keeps its default
        } else {
            m_values[key] = std::string(line);
        }
    }
}

std::string AppConfig::formatText() const
{
    std::string text;
    for (const auto& [key, value] : m_values) {
        text += key;
        text += '\n';
        text += value;
        text += "\n\n";
    }
    return text;
}

bool AppConfig::save()
{
    const std::string text = formatText();

    const std::filesystem::path parent = std::filesystem::path(m_path).parent_path();
    if (!parent.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(parent, ec);
        // The error code decides, not the return value, which is also false when the folder
        // already exists.
        if (ec) {
            std::cerr << parent.string() << ": " << ec.message() << std::endl;
            return false;
        }
    }

    std::string error;
    if (!platform::replaceFile(m_path, text, error)) {
        std::cerr << m_path << ", not open !!! " << error << std::endl;
        return false;
    }
    std::cout << m_path << " flush......" << std::endl;
    return true;
}

std::string& AppConfig::value(const std::string& key)
{
    // References into a std::map survive later insertions, so the caller's reference stays usable
    // while other keys are added.
    return m_values[key];
}

int AppConfig::intValue(const std::string& key) const
{
    const int fallback = defaultOf(key);
    const auto it = m_values.find(key);
    if (it == m_values.end())
        return fallback;
    const std::string& s = it->second;
    // from_chars skips no blanks itself, so they are passed over here: " +42x" starts at "4" and
    // gives 42.
    size_t i = 0;
    while (i < s.size() && isBlank(s[i]))
        ++i;
    if (i < s.size() && s[i] == '+') {
        ++i; // from_chars takes "-" but not "+"
        // Without this check "+-5" would be read as -5; it gives the default instead.
        if (i < s.size() && s[i] == '-')
            return fallback;
    }
    int result = 0;
    const auto [end, ec] = std::from_chars(s.data() + i, s.data() + s.size(), result);
    // Empty text or "abc" fails with no digits and "99999999999" fails as out of range; each
    // yields the default.
    if (ec != std::errc() || end == s.data() + i)
        return fallback;
    return result;
}

void AppConfig::setLang(int lang)
{
    // Only memory changes here; the next text() call already uses the new language, while the file
    // waits for save().
    m_values["[lang]"] = std::to_string(lang);
}

std::string_view AppConfig::text(int number) const
{
    const auto lang = m_texts.find(this->lang());
    if (lang == m_texts.end())
        return "";
    const auto t = lang->second.find(number);
    return t == lang->second.end() ? std::string_view("") : t->second;
}
