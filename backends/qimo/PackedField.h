// A number inside a packed record, reached through its bytes (the sevra scenes and the LN images).
#pragma once

#include <cstring>
#include <type_traits>

namespace qimo {

// A number inside a packed record, reached through its bytes: it may sit at any address, where a
// float& or int32_t* to it would be a misaligned access. T is const for a read-only field.
template <typename T>
class PackedField
{
public:
    using Value = std::remove_const_t<T>;
    using Byte = std::conditional_t<std::is_const_v<T>, const unsigned char, unsigned char>;
    static_assert(std::is_arithmetic_v<Value>);

    PackedField() = default;
    // Take the address in the call (PackedField(&rec.field)) so that no typed reference is formed.
    explicit PackedField(T* at) : m_at(reinterpret_cast<Byte*>(at)) {}

    explicit operator bool() const { return m_at != nullptr; }
    Value get() const
    {
        Value v;
        std::memcpy(&v, m_at, sizeof v);
        return v;
    }
    operator Value() const { return get(); }
    void set(Value v) const
    {
        static_assert(!std::is_const_v<T>, "read-only field");
        std::memcpy(m_at, &v, sizeof v);
    }

private:
    Byte* m_at = nullptr;
};

template <typename T>
PackedField<T> packedField(T* at)
{
    return PackedField<T>(at);
}

} // namespace qimo
