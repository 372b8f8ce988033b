// A scene record as the bytes of a parameter file, and back (exactly the record, nothing else).
#pragma once

#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace sevra {

// The files are little-endian images of the packed records.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "scene files are little-endian images");

template <typename Scene>
std::string sceneToBytes(const Scene& scene)
{
    static_assert(std::is_trivially_copyable_v<Scene> && alignof(Scene) == 1);
    std::string out(sizeof(Scene), '\0');
    std::memcpy(out.data(), &scene, sizeof(Scene));
    return out;
}

// nullopt unless the bytes are exactly one record: a short or long file is not a scene.
template <typename Scene>
std::optional<Scene> sceneFromBytes(std::string_view bytes)
{
    static_assert(std::is_trivially_copyable_v<Scene> && alignof(Scene) == 1);
    if (bytes.size() != sizeof(Scene))
        return std::nullopt;
    Scene scene;
    std::memcpy(&scene, bytes.data(), sizeof(Scene));
    return scene;
}

} // namespace sevra
