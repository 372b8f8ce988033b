// The link's device address: parse and text.
#include "common/kyv/DeviceKey.h"

namespace kyv {

// Splits slash-separated device keys and joins them again. parse is strict and gives a key only
// for a complete three-part text, while typeOf, modelOf and addressOf work on partial or overlong
// text and do not validate it.
std::optional<DeviceKey> DeviceKey::parse(std::string_view key)
{
    const auto first = key.find('/');
    if (first == std::string_view::npos)
        return std::nullopt;
    const auto second = key.find('/', first + 1);
    // A third slash is refused, so a parsed address never contains one and text() gives back the
    // same key.
    if (second == std::string_view::npos || key.find('/', second + 1) != std::string_view::npos)
        return std::nullopt;
    DeviceKey k;
    k.type = std::string(key.substr(0, first));
    k.model = std::string(key.substr(first + 1, second - first - 1));
    k.address = std::string(key.substr(second + 1));
    // Only the type may be empty: "/b/c" is accepted with model "b" and address "c".
    if (k.model.empty() || k.address.empty())
        return std::nullopt;
    return k;
}

std::string DeviceKey::text() const
{
    return type + "/" + model + "/" + address;
}

std::string DeviceKey::typeOf(std::string_view key)
{
    return std::string(key.substr(0, key.find('/')));
}

std::string DeviceKey::modelOf(std::string_view key)
{
    const auto first = key.find('/');
    if (first == std::string_view::npos)
        return std::string();
    const auto second = key.find('/', first + 1);
    // For "a/bc/d" first is 1 and second is 4, so 4 - 1 - 1 = 2 characters are taken from position
    // 2.
    return std::string(key.substr(first + 1, second == std::string_view::npos ? std::string_view::npos : second - first - 1));
}

std::string DeviceKey::addressOf(std::string_view key)
{
    const auto first = key.find('/');
    if (first == std::string_view::npos)
        return std::string();
    const auto second = key.find('/', first + 1);
    if (second == std::string_view::npos)
        return std::string();
    const auto third = key.find('/', second + 1);
    return std::string(key.substr(second + 1, third == std::string_view::npos ? std::string_view::npos : third - second - 1));
}

} // namespace kyv
