// Name of a device property together with the type stored under it, so callers never restate it.
#pragma once

namespace qimo {

// inline constexpr Key<int> kHeartbeatMisses{"HBTx"}; then dev.get(kHeartbeatMisses, 0).
template <typename T>
struct Key {
    using Value = T;

    constexpr explicit Key(const char* propertyName) : name(propertyName) {}

    const char* name;
};

} // namespace qimo
