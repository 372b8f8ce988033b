// Reads any bytes as the colour dictionary file and checks what it must always give: only the
// eight variables as keys, colours without line breaks or ">", a written file that reads back
// the same, and no variable left behind where it is applied.
#include "orvikview/app/shell/ThemeDictionary.h"

#include <QBuffer>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

ThemeDictionary::Dict readBytes(const QByteArray& bytes)
{
    QBuffer file;
    file.setData(bytes);
    check(file.open(QIODevice::ReadOnly));
    ThemeDictionary::Dict dict;
    ThemeDictionary::read(file, dict);
    return dict;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
    const ThemeDictionary::Dict dict = readBytes(bytes);
    check(dict.size() <= static_cast<size_t>(ThemeDictionary::variables().size()));
    QString text;
    for (const auto& [key, value] : dict) {
        check(ThemeDictionary::isVariable(key));
        check(!value.contains(QLatin1Char('\r')) && !value.contains(QLatin1Char('\n')) &&
              !value.contains(QLatin1Char('>')));
        text += key;
    }
    check(readBytes(ThemeDictionary::format(dict)) == dict);
    // A template made of the keys alone keeps no "$" once applied, unless a colour brings one.
    bool dollar = false;
    for (const auto& [key, value] : dict)
        dollar = dollar || value.contains(QLatin1Char('$'));
    if (!dollar)
        check(!ThemeDictionary::apply(text, dict).contains(QLatin1Char('$')));
    return 0;
}
